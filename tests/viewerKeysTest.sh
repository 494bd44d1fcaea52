#!/bin/bash
# The image window's shortcuts typed in the dialog, end to end: a stroke
# over the red disc's cluster, Ctrl+Z with the keys in the plot takes it
# back, Ctrl+Z in the X channel field undoes the typing there and leaves the
# next one; Ctrl++ and Ctrl+0 zoom and fit the image; Ctrl+S saves the
# marks through its chooser, Ctrl+O opens one, Ctrl+Q ends the viewer.
# VIEWER fltk|gtk: the file chooser, FLTK's own or GTK's.
set -u
viewer=$(realpath "$1")
. "$(dirname "$0")/chooser.sh"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
use_chooser "$2" "$dir/home"

# Started in the test's folder, where the chooser proposes the demo's marks.
(cd "$dir" && HOME="$dir/home" exec "$viewer" 2>"$dir/stderr") &
pid=$!
dialog=$(xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
main=$(xdotool search --sync --onlyvisible --name '^bivhist-viewer: demo image$' | head -1)
# The keys go to the dialog, as a window manager gives them to the window
# clicked last, wherever the pointer goes.
xdotool windowfocus --sync "$dialog"
click() { xdotool mousemove --window "$dialog" "$1" "$2" click 1; }
keys() { xdotool key --delay 50 "$@"; settled "$main" || status=1; }

click 330 22                      # Compute: channels 0 and 1
xdotool mousemove --window "$dialog" 620 155 click 1 key End BackSpace BackSpace BackSpace type --delay 20 "50"

# One stroke across the disc's cluster, where the paint test finds it: the
# plot's view is 416 pixels square at (77, 47) on channels 11..232, 17..223.
stroke() {
  local y; y=$(awk 'BEGIN { printf "%d", 47 + 416 - (60 - 17) * (416 - 416 / 206) / 206 + 0.5 }')
  local from; from=$(awk 'BEGIN { printf "%d", 77 + (180 - 11) * (416 - 416 / 221) / 221 + 0.5 }')
  xdotool mousemove --window "$dialog" "$from" "$y" mousedown 1
  for dx in $(seq 5 5 60); do xdotool mousemove --window "$dialog" $((from + dx)) "$y"; sleep 0.02; done
  xdotool mouseup 1
  settled "$main" || status=1
}

# The image pixels that show the red mark (the demo is drawn 1:1 at 50, 45).
marked() {
  import -window "$main" -crop 380x280+50+45 -depth 8 "rgb:$dir/main.rgb"
  python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
print(sum(1 for i in range(0, len(d), 3) if d[i] > 220 and d[i + 1] < 35 and d[i + 2] < 35))' "$dir/main.rgb"
}

status=0
check() {  # check WHAT CONDITION...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; status=1; fi
}

stroke
painted=$(marked)
check "a stroke marks the disc ($painted pixels)" [ "$painted" -gt 1000 ]
keys ctrl+z
check "Ctrl+Z in the plot takes the stroke back ($(marked) left)" [ "$(marked)" = 0 ]

stroke
click 110 22                      # the X channel field takes the keys
xdotool key End type 2
keys ctrl+z                       # and undoes its own typing
check "Ctrl+Z in a text field leaves the stroke ($(marked) marked)" [ "$(marked)" = "$painted" ]

# The image's zoom keys, typed in the same field: Ctrl++ doubles the image,
# and Ctrl+0 fits it again.
picture() { import -window "$main" -depth 8 "rgb:$dir/picture.rgb"; md5sum <"$dir/picture.rgb"; }
fitted=$(picture)
keys ctrl+plus
zoomed=$(picture)
keys ctrl+0
refitted=$(picture)
check "Ctrl++ zooms the image and Ctrl+0 fits it" [ "$zoomed" != "$fitted" -a "$refitted" = "$fitted" ]

xdotool key ctrl+s
if chooser=$(chooser_shown 'Save the marks as a TIFF mask'); then
  echo "ok: Ctrl+S opens the save chooser"
  xdotool key Return
  check "the marks are saved" file_written "$dir/demo image-marks.tif"
  window_gone 'Save the marks as a TIFF mask' || status=1
else
  check "Ctrl+S opens the save chooser" false
fi

xdotool windowfocus --sync "$dialog" key ctrl+o
if chooser=$(chooser_shown 'Open an image'); then
  echo "ok: Ctrl+O opens the open chooser"
  xdotool key Escape
  window_gone 'Open an image' || status=1
else
  check "Ctrl+O opens the open chooser" false
fi

xdotool windowfocus --sync "$dialog" key ctrl+q
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then
  check "Ctrl+Q ends the viewer" false
else
  wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
  echo "ok: Ctrl+Q ends the viewer"
fi
exit $status
