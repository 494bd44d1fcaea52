#!/bin/bash
# What the viewer says, and how it exits, for a file it cannot open. It fails
# before opening any window, so no display is needed.
set -u
viewer="$1"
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
expect 2 "usage: bivhist-viewer [IMAGE]" a b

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
expect 2 "usage: bivhist-viewer [IMAGE] [--marks MASK]" a --marks "$dir/small.tif" b
expect 1 "bivhist-viewer: cannot open the marks '$dir/none.tif': No such file or directory" --marks "$dir/none.tif"
expect 1 "bivhist-viewer: cannot open the marks '$dir/small.tif': the marks are 2 x 2 pixels; the image is 380 x 280" --marks "$dir/small.tif"
expect 1 "bivhist-viewer: cannot open the marks '$dir/notes.tif': not a TIFF mask" --marks "$dir/notes.tif"
expect 1 "bivhist-viewer: cannot open the marks '$dir/pipe': is not a regular file" --marks "$dir/pipe"
expect 1 "bivhist-viewer: cannot open the marks '$dir': is a directory" "$dir/small.tif" --marks "$dir"
expect 1 "bivhist-viewer: cannot open '$dir/none.png': No such file or directory" "$dir/none.png" --marks "$dir/small.tif"
exit $status
