#!/bin/bash
# Installs the module from BUILD-DIR into a fresh prefix, builds a small
# application against the installed tree alone, and runs it.
set -eu
build="$1" source="$2" flags="${3:-}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cmake --install "$build" --prefix "$dir/prefix" >/dev/null
# The viewer installs beside the module, as a desktop program.
for f in bin/bivhist-viewer share/applications/bivhist-viewer.desktop \
  share/icons/hicolor/scalable/apps/bivhist-viewer.svg share/man/man1/bivhist-viewer.1.gz; do
  [ -f "$dir/prefix/$f" ] || { echo "cmake --install did not install $f"; exit 1; }
done
cmake -S "$source" -B "$dir/build" -DCMAKE_PREFIX_PATH="$dir/prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$dir/build" >/dev/null
out=$("$dir/build/consumer")
expected="3 points, first (2, 0)
a move over the plot is taken: 1"
[ "$out" = "$expected" ] || { echo "consumer printed '$out'"; exit 1; }
