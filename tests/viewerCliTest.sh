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
exit $status
