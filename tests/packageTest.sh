#!/bin/bash
# Builds the Debian package from BUILD-DIR, checks what it holds and what
# Debian's tools say of it, unpacks it into a root of its own and runs the
# programs from there: the viewer's version, and the demo image opened with a
# plot computed from the command line, then closed; bivhist-apply's version,
# and a selection and signatures applied to an image by it.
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
printf '%s\n' ./usr/bin/bivhist-viewer ./usr/bin/bivhist-apply \
  ./usr/share/applications/bivhist-viewer.desktop \
  ./usr/share/doc/bivhist-viewer/changelog.gz \
  ./usr/share/doc/bivhist-viewer/copyright \
  ./usr/share/icons/hicolor/scalable/apps/bivhist-viewer.svg \
  ./usr/share/man/man1/bivhist-viewer.1.gz ./usr/share/man/man1/bivhist-apply.1.gz |
  sort >"$dir/wanted"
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
for page in bivhist-viewer bivhist-apply; do
  warnings=$(zcat "$dir/root/usr/share/man/man1/$page.1.gz" | groff -t -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "the manual page of $page: $warnings"
done
out=$("$dir/root/usr/bin/bivhist-apply" --version 2>&1) ||
  fail "the installed bivhist-apply's --version exited with $?"
[ "$out" = "bivhist-apply $version" ] || fail "the installed bivhist-apply says '$out'"
# A 2 x 1 grey PGM, marked and classified by the installed program.
printf 'P5\n2 1\n255\n\000\377' > "$dir/two.pgm"
printf 'bivhist-selection 1\npair 0 0\nstroke 2 1\ndisc 255 255 1 1\nend\n' > "$dir/bright.sel"
printf 'bivhist-signatures 1\nmethod minimum-distance\nreject none\nchannels 1\nchannel 0\nclasses 2\nclass 1\nmean 0\nrow 1\nclass 4\nmean 255\nrow 1\nend\n' > "$dir/two.sig"
out=$("$dir/root/usr/bin/bivhist-apply" "$dir/bright.sel" "$dir/two.pgm" --classify "$dir/two.sig" 2>"$dir/apply.log") ||
  { fail "the installed bivhist-apply failed:"; cat "$dir/apply.log"; }
[ "$out" = "$dir/two.pgm	ok	0:1 2:1	1:1 4:1" ] || fail "the installed bivhist-apply said '$out'"
[ -s "$dir/two-marks.tif" ] && [ -s "$dir/two-classes.tif" ] || fail "the installed bivhist-apply wrote no outputs"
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
