#!/bin/bash
# Installs the module from BUILD-DIR into a fresh prefix, builds a small
# application against the installed tree alone, and runs it.
set -eu
build="$1" source="$2" flags="${3:-}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cmake --install "$build" --prefix "$dir/prefix" >/dev/null
cmake -S "$source" -B "$dir/build" -DCMAKE_PREFIX_PATH="$dir/prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$dir/build" >/dev/null
out=$("$dir/build/consumer")
[ "$out" = "3 points, first (2, 0)" ] || { echo "consumer printed '$out'"; exit 1; }
