#!/bin/bash
# Builds the Debian package from BUILD-DIR, checks what it holds and what
# Debian's tools say of it, unpacks it into a root of its own and runs the
# program from there: its version, and the demo image opened with a plot
# computed from the command line, then closed.
set -u
build="$1" version="$2" lint="${3:-lint}"
dir=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
pid=
status=0
fail() { echo "$*"; status=1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$dir/out" >"$dir/cpack.log" 2>&1 ||
  { cat "$dir/cpack.log"; exit 1; }
deb=$(ls "$dir"/out/bivhist-viewer_"$version"_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "no bivhist-viewer_${version}_*.deb in:"; ls "$dir/out"; exit 1; }

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$dir/files"
printf '%s\n' ./usr/bin/bivhist-viewer \
  ./usr/share/applications/bivhist-viewer.desktop \
  ./usr/share/doc/bivhist-viewer/changelog.gz \
  ./usr/share/doc/bivhist-viewer/copyright \
  ./usr/share/icons/hicolor/scalable/apps/bivhist-viewer.svg \
  ./usr/share/man/man1/bivhist-viewer.1.gz | sort >"$dir/wanted"
cmp -s "$dir/files" "$dir/wanted" || { fail "the package holds:"; diff "$dir/wanted" "$dir/files"; }
[ "$(dpkg-deb -f "$deb" Package)" = bivhist-viewer ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libfltk1.3 libtiff6 libpng16-16 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: '$depends'"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer field"

dpkg -x "$deb" "$dir/root"
out=$("$dir/root/usr/bin/bivhist-viewer" --version 2>&1) ||
  fail "the installed viewer's --version exited with $?"
[ "$out" = "bivhist-viewer $version" ] || fail "the installed viewer says '$out'"
desktop-file-validate "$dir/root/usr/share/applications/bivhist-viewer.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
warnings=$(zcat "$dir/root/usr/share/man/man1/bivhist-viewer.1.gz" | groff -t -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "the manual page: $warnings"
if [ "$lint" = lint ]; then
  lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" >"$dir/lintian" 2>&1 ||
    { fail "lintian:"; cat "$dir/lintian"; }
fi

# The installed program on the demo image, its plot computed at once.
BIVHIST_DEBUG=1 "$dir/root/usr/bin/bivhist-viewer" -x 2 -y 0 2>"$dir/trace" &
pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^bivhist-viewer: demo image$' | head -1)
[ -n "$main" ] || { fail "the installed viewer showed no window"; exit 1; }
for _ in $(seq 50); do grep -q "^Data is integer" "$dir/trace" && break; sleep 0.1; done
xdotool windowfocus --sync "$main" key ctrl+q
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid || fail "the installed viewer exited with $?"
pid=
grep -q "^Computing a new 2-D histogram$" "$dir/trace" &&
  grep -q "^Collected 106400 points, minX = " "$dir/trace" ||
  { fail "no plot computed from -x 2 -y 0; trace:"; head "$dir/trace"; }
exit $status
