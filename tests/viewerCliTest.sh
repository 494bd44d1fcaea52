#!/bin/bash
# What the viewer says, and how it exits, for a file it cannot open. Run
# from a terminal it says so on standard error alone and opens no window;
# with standard error going elsewhere, as for a program the desktop started,
# it shows the message in a window too, where there is a display.
set -u
viewer="$1" version="$2" makeSubdatasets="$3"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
status=0

expect() {  # expect EXIT-CODE EXPECTED-STDERR ARGS...
  local code="$1" message="$2"; shift 2
  local err actual
  # Standard error is script's terminal, and standard output goes nowhere,
  # so what the terminal shows is standard error. A viewer that waits for
  # ever (for a window that nobody closes) is stopped, and fails.
  SHELL=/bin/bash timeout 20 script -qec "$(printf '%q ' "$viewer" "$@") >/dev/null" \
    /dev/null </dev/null >"$dir/terminal"
  actual=$?
  err=$(tr -d '\r' <"$dir/terminal")
  if [ "$actual" != "$code" ] || ! grep -qF -- "$message" <<<"$err"; then
    echo "bivhist-viewer $*: exit $actual, stderr '$err'; wanted exit $code and '$message'"
    status=1
  fi
}

printf 'not an image at all' >"$dir/notes.png"
: >"$dir/empty.ppm"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$dir/cut.png"
mkfifo "$dir/pipe"
expect 1 "bivhist-viewer: cannot open '$dir/notes.png': not a TIFF, PNG, JPEG, BMP, GIF or PNM image, nor any format GDAL reads" "$dir/notes.png"
expect 1 "bivhist-viewer: cannot open '$dir/empty.ppm': the file is empty" "$dir/empty.ppm"
# -s reaches the loader: a subdataset it opened has one channel, which -x 1 exceeds.
nc=$("$makeSubdatasets" "$dir")
expect 1 "cannot open '$nc': the file holds 2 subdatasets; choose one with -s NAME: temperature, salinity" "$nc"
expect 1 "cannot open '$nc': the file has no subdataset 'pressure'; it holds temperature, salinity" -s pressure "$nc"
expect 2 "-x 1: the image has channels 0 to 0" -s salinity -x 1 "$nc"
expect 1 "bivhist-viewer: cannot open '$dir/cut.png': the PNG data is corrupt or truncated" "$dir/cut.png"
expect 1 "bivhist-viewer: cannot open '$dir/none.png': No such file or directory" "$dir/none.png"
expect 1 "bivhist-viewer: cannot open '$dir/pipe': is not a regular file" "$dir/pipe"
expect 1 "bivhist-viewer: cannot open '$dir': is a directory" "$dir"
expect 1 "bivhist-viewer: cannot open 2 files as one image: $dir/none.png: No such file or directory" "$dir/none.png" "$dir/cut.png"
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
# four_pixel_tiff PATH WIDTH HEIGHT: a grey TIFF of four 8-bit samples, in
# one uncompressed strip, 2 x 2 or 4 x 1.
four_pixel_tiff() {
  python3 - "$@" <<'PY'
import struct, sys
w, h = int(sys.argv[2]), int(sys.argv[3])
entries = [(256, 3, w), (257, 3, h), (258, 3, 8), (259, 3, 1), (262, 3, 1),
           (273, 4, 8 + 2 + 12 * 8 + 4), (278, 3, h), (279, 4, 4)]
ifd = struct.pack("<H", len(entries))
for tag, kind, value in entries:
    ifd += struct.pack("<HHII", tag, kind, 1, value)
open(sys.argv[1], "wb").write(b"II*\0" + struct.pack("<I", 8) + ifd + b"\0" * 4 + b"\1\2\3\4")
PY
}
four_pixel_tiff "$dir/small.tif" 2 2
cp "$dir/notes.png" "$dir/notes.tif"
expect 2 "bivhist-viewer: --marks needs the mask to open" --marks
expect 2 "bivhist-viewer: --marks needs the mask to open" "$dir/small.tif" --marks
# Several images are one image of their channels, -x and -y counting over them all.
cp "$dir/small.tif" "$dir/small2.tif"
expect 2 "bivhist-viewer: -x 2: the image has channels 0 to 1" "$dir/small.tif" "$dir/small2.tif" -x 2
expect 1 "bivhist-viewer: cannot open 2 files as one image: $dir/small.tif is given twice" "$dir/small.tif" --marks "$dir/none.tif" "$dir/small.tif"
expect 1 "bivhist-viewer: cannot open 3 files as one image: $dir/cut.png: the PNG data is corrupt or truncated" "$dir/small.tif" "$dir/small2.tif" "$dir/cut.png"
four_pixel_tiff "$dir/row.tif" 4 1
expect 1 "bivhist-viewer: cannot open 2 files as one image: $dir/row.tif is 4 x 1, $dir/small.tif is 2 x 2" "$dir/small.tif" "$dir/row.tif"
expect 1 "bivhist-viewer: cannot open the marks '$dir/none.tif': No such file or directory" --marks "$dir/none.tif"
expect 1 "bivhist-viewer: cannot open the marks '$dir/small.tif': the marks are 2 x 2 pixels; the image is 380 x 280" --marks "$dir/small.tif"
expect 1 "bivhist-viewer: cannot open the marks '$dir/notes.tif': not a TIFF mask" --marks "$dir/notes.tif"
expect 1 "bivhist-viewer: cannot open the marks '$dir/pipe': is not a regular file" --marks "$dir/pipe"
expect 1 "bivhist-viewer: cannot open the marks '$dir': is a directory" "$dir/small.tif" --marks "$dir"
expect 1 "bivhist-viewer: cannot open '$dir/none.png': No such file or directory" "$dir/none.png" --marks "$dir/small.tif"

# Standard error that is not a terminal and no display: the message there
# alone, at once.
for args in "$dir/notes.png" "--bogus"; do
  code=2; [ "$args" = "$dir/notes.png" ] && code=1
  env -u DISPLAY timeout 20 "$viewer" "$args" 2>"$dir/stderr" >/dev/null; actual=$?
  grep -qF "bivhist-viewer: " "$dir/stderr" && [ "$actual" = "$code" ] ||
    { echo "$args without a display or a terminal: exit $actual, '$(cat "$dir/stderr")'"; status=1; }
done

# Standard error that is not a terminal and a display: the message in a
# window as well, which holds the viewer until it is closed; then the same
# exit status.
windowed() {  # windowed EXIT-CODE MESSAGE ARGS...
  local code="$1" message="$2"; shift 2
  "$viewer" "$@" 2>"$dir/stderr" >/dev/null &
  pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^bivhist-viewer$' | head -1)
  if [ -z "$window" ]; then
    echo "bivhist-viewer $* with standard error in a file: no window shows the message"
    status=1
  else
    grep -qF -- "$message" "$dir/stderr" ||
      { echo "bivhist-viewer $*: stderr '$(cat "$dir/stderr")' while its window shows"; status=1; }
    kill -0 $pid 2>/dev/null ||
      { echo "bivhist-viewer $*: ended before its window was closed"; status=1; }
    # Its Close button, at the bottom right whatever the message's length:
    # a click needs no keyboard focus, which a window manager may give late.
    # The click ends the program, whose window is gone by the button's
    # release: xdotool's complaint of that is no failure.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" $((WIDTH - 45)) $((HEIGHT - 23)) click 1 2>/dev/null
  fi
  local waited=0
  while kill -0 $pid 2>/dev/null && [ $waited -lt 200 ]; do sleep 0.1; waited=$((waited + 1)); done
  kill $pid 2>/dev/null
  wait $pid; local actual=$?
  pid=
  [ "$actual" = "$code" ] ||
    { echo "bivhist-viewer $* with its window closed: exit $actual, wanted $code"; status=1; }
}
if [ -n "${DISPLAY:-}" ]; then
  windowed 1 "bivhist-viewer: cannot open '$dir/empty.ppm': the file is empty" "$dir/empty.ppm"
  windowed 2 "bivhist-viewer: -x 3: the image has channels 0 to 2" -x 3
  windowed 1 "bivhist-viewer: cannot open the marks '$dir/pipe': is not a regular file" --marks "$dir/pipe"
  # Started so, the viewer can be given no -s: a file of several subdatasets
  # lists them to choose from. Escape cancels, and nothing opens; Return
  # opens the one selected, the first.
  chosen() {  # chosen KEY EXIT-CODE WANTED-WINDOW
    "$viewer" "$nc" 2>"$dir/stderr" >/dev/null &
    pid=$!
    local list
    list=$(timeout 20 xdotool search --sync --onlyvisible --name '^Open a subdataset$' | head -1)
    if [ -z "$list" ]; then
      echo "bivhist-viewer $nc with standard error in a file: no list of subdatasets shows"
      status=1
    else
      xdotool windowfocus --sync "$list" key "$1" 2>/dev/null
      if [ -n "$3" ]; then
        local main
        main=$(timeout 20 xdotool search --sync --onlyvisible --name "^$3\$" | head -1)
        [ -n "$main" ] || { echo "bivhist-viewer $nc, $1 in the list: no window '$3'"; status=1; }
        kill $pid 2>/dev/null
      fi
    fi
    wait $pid; local actual=$?
    pid=
    [ "$actual" = "$2" ] || { echo "bivhist-viewer $nc, $1 in the list: exit $actual, wanted $2"; status=1; }
  }
  chosen Escape 1 ""
  grep -qF "bivhist-viewer: '$nc': no subdataset chosen" "$dir/stderr" ||
    { echo "Escape in the list of subdatasets: stderr '$(cat "$dir/stderr")'"; status=1; }
  chosen Return 143 "bivhist-viewer: $nc: temperature"
else
  echo "no display: the message window is not tried"
fi
exit $status
