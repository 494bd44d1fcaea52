#!/bin/bash
# What the viewer says, and how it exits, for a file it cannot open. It fails
# before opening any window, so no display is needed.
set -u
viewer="$1" version="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0

expect() {  # expect EXIT-CODE EXPECTED-STDERR ARGS...
  local code="$1" message="$2"; shift 2
  local err actual
  # A viewer that waits for ever is stopped, and fails.
  err=$(timeout 20 "$viewer" "$@" 2>&1 >/dev/null)
  actual=$?
  if [ "$actual" != "$code" ] || ! grep -qF -- "$message" <<<"$err"; then
    echo "bivhist-viewer $*: exit $actual, stderr '$err'; wanted exit $code and '$message'"
    status=1
  fi
}

printf 'not an image at all' >"$dir/notes.png"
: >"$dir/empty.ppm"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$dir/cut.png"
mkfifo "$dir/pipe"
expect 1 "bivhist-viewer: cannot open '$dir/notes.png': not a TIFF, PNG, JPEG, BMP, GIF or PNM image" "$dir/notes.png"
expect 1 "bivhist-viewer: cannot open '$dir/empty.ppm': the file is empty" "$dir/empty.ppm"
expect 1 "bivhist-viewer: cannot open '$dir/cut.png': the PNG data is corrupt or truncated" "$dir/cut.png"
expect 1 "bivhist-viewer: cannot open '$dir/none.png': No such file or directory" "$dir/none.png"
expect 1 "bivhist-viewer: cannot open '$dir/pipe': is not a regular file" "$dir/pipe"
expect 1 "bivhist-viewer: cannot open '$dir': is a directory" "$dir"
expect 2 "bivhist-viewer: one image at a time: 'a' and 'b' given" a b
expect 2 "bivhist-viewer: unknown option '--bogus'" --bogus
expect 2 "Try 'bivhist-viewer --help' for more." -q
expect 2 "bivhist-viewer: -x needs a channel number" -x
expect 2 "bivhist-viewer: -y takes a channel number (0, 1, ...), not 'two'" -y two
# A channel the image lacks is known only once it is open, and is still the
# command line's mistake.
expect 2 "bivhist-viewer: -x 3: the image has channels 0 to 2" -x 3
expect 2 "bivhist-viewer: -y 9: the image has channels 0 to 2" -y 9 -x 1
expect 1 "bivhist-viewer: cannot open '$dir/none.png': No such file or directory" -x 3 "$dir/none.png"
out=$(timeout 20 "$viewer" --version 2>&1); code=$?
[ "$code" = 0 ] && [ "$out" = "bivhist-viewer $version" ] ||
  { echo "--version: exit $code, '$out'; wanted 'bivhist-viewer $version'"; status=1; }
out=$(timeout 20 "$viewer" --help 2>&1); code=$?
[ "$code" = 0 ] && grep -qF "usage: bivhist-viewer [OPTION]... [IMAGE]" <<<"$out" &&
  grep -qF -- "--marks MASK" <<<"$out" && grep -qF "Ctrl+Z undo stroke" <<<"$out" ||
  { echo "--help: exit $code, '$out'"; status=1; }

# Marks that cannot be opened are said as an image is, and end the viewer the same way.
python3 - "$dir/small.tif" <<'PY'
import struct, sys
# A 2 x 2 grey TIFF of 8-bit samples, in one uncompressed strip.
entries = [(256, 3, 2), (257, 3, 2), (258, 3, 8), (259, 3, 1), (262, 3, 1),
           (273, 4, 8 + 2 + 12 * 8 + 4), (278, 3, 2), (279, 4, 4)]
ifd = struct.pack("<H", len(entries))
for tag, kind, value in entries:
    ifd += struct.pack("<HHII", tag, kind, 1, value)
open(sys.argv[1], "wb").write(b"II*\0" + struct.pack("<I", 8) + ifd + b"\0" * 4 + b"\1\2\3\4")
PY
cp "$dir/notes.png" "$dir/notes.tif"
expect 2 "bivhist-viewer: --marks needs the mask to open" --marks
expect 2 "bivhist-viewer: --marks needs the mask to open" "$dir/small.tif" --marks
expect 2 "bivhist-viewer: one image at a time: 'a' and 'b' given" a --marks "$dir/small.tif" b
expect 1 "bivhist-viewer: cannot open the marks '$dir/none.tif': No such file or directory" --marks "$dir/none.tif"
expect 1 "bivhist-viewer: cannot open the marks '$dir/small.tif': the marks are 2 x 2 pixels; the image is 380 x 280" --marks "$dir/small.tif"
expect 1 "bivhist-viewer: cannot open the marks '$dir/notes.tif': not a TIFF mask" --marks "$dir/notes.tif"
expect 1 "bivhist-viewer: cannot open the marks '$dir/pipe': is not a regular file" --marks "$dir/pipe"
expect 1 "bivhist-viewer: cannot open the marks '$dir': is a directory" "$dir/small.tif" --marks "$dir"
expect 1 "bivhist-viewer: cannot open '$dir/none.png': No such file or directory" "$dir/none.png" --marks "$dir/small.tif"
exit $status
