#!/bin/bash
# Marks kept and opened again, end to end: the viewer, started in another
# folder, opens a 16-bit TIFF; the user paints the ellipse's cluster and saves
# the marks with the chooser's proposal, which must be IMAGE-marks.tif beside
# the image, and quits. The viewer started again with the image and --marks
# must show the same marks over the same picture, pixel for pixel. Before
# it quits, File > Open starts in the image's folder, not the viewer's: the
# name of another image there, typed alone, opens it.
# BIVHIST_LOOK=FOLDER keeps both screenshots there.
# VIEWER MAKETIFF fltk|gtk: the file chooser, FLTK's own or GTK's.
set -u
viewer=$(realpath "$1") maketiff=$(realpath "$2")
. "$(dirname "$0")/chooser.sh"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
use_chooser "$3" "$dir/home"
mkdir -p "$dir/images" "$dir/elsewhere"
read -r minX maxX minY maxY < <("$maketiff" "$dir/images/demo16.tif")
image="$dir/images/demo16.tif" marks="$dir/images/demo16-marks.tif"
cp "$image" "$dir/images/other.tif"

start() {
  (cd "$dir/elsewhere" && HOME="$dir/home" exec "$viewer" "$@" 2>>"$dir/stderr") &
  pid=$!
  dialog=$(xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
  main=$(xdotool search --sync --onlyvisible --name "^bivhist-viewer: $image\$" | head -1)
}

# The image as the main window shows it, 1:1 under the menu bar, the pointer
# away from it.
shot() {
  settled "$main" || status=1
  import -window "$main" -crop 380x280+50+45 -depth 8 "rgb:$1"
  if [ -n "${BIVHIST_LOOK:-}" ]; then
    mkdir -p "$BIVHIST_LOOK" && import -window "$main" "$BIVHIST_LOOK/$2.png"
  fi
}

quit() {
  xdotool windowfocus --sync "$main" key ctrl+q
  wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
}

status=0
start "$image"
# Channels 1 and 2, Compute, a pen of 50: as in the TIFF session's test.
xdotool mousemove --window "$dialog" 110 22 click 1 key End BackSpace BackSpace type --delay 20 "1"
xdotool mousemove --window "$dialog" 240 22 click 1 key End BackSpace BackSpace type --delay 20 "2"
xdotool mousemove --window "$dialog" 330 22 click 1
xdotool mousemove --window "$dialog" 620 155 click 1 key End BackSpace BackSpace BackSpace type --delay 20 "50"
shot "$dir/plain.rgb" plain
screen_x() { awk -v v="$1" -v lo="$minX" -v hi="$maxX" \
  'BEGIN { c = 416 / (hi - lo); printf "%d", 77 + (v - lo) * (416 - c) / (hi - lo) + 0.5 }'; }
screen_y() { awk -v v="$1" -v lo="$minY" -v hi="$maxY" \
  'BEGIN { c = 416 / (hi - lo); printf "%d", 47 + 416 - (v - lo) * (416 - c) / (hi - lo) + 0.5 }'; }
for dy in -24 -8 8 24; do
  y=$(screen_y $(( (210 + dy) * 257 )))
  xdotool mousemove --window "$dialog" "$(screen_x $(( 89 * 257 )))" "$y" mousedown 1
  for v in $(seq 93 4 151); do
    xdotool mousemove --window "$dialog" "$(screen_x $(( v * 257 )))" "$y"; sleep 0.02
  done
  xdotool mouseup 1
done
shot "$dir/painted.rgb" painted

xdotool windowfocus --sync "$main" key ctrl+s
chooser_shown 'Save the marks as a TIFF mask' >/dev/null && xdotool key Return
if ! file_written "$marks"; then
  echo "no marks were saved beside the image: $(find "$dir/images" "$dir/elsewhere" -type f)"
  exit 1
fi
window_gone 'Save the marks as a TIFF mask' || status=1

xdotool windowfocus --sync "$main" key ctrl+o
chooser_shown 'Open an image' >/dev/null && xdotool type other.tif && xdotool key Return
other=$(window_shown "bivhist-viewer: $dir/images/other.tif")
if [ -n "$other" ]; then
  echo "File > Open starts in the image's folder"
  main=$other
else
  echo "File > Open did not open other.tif from the image's folder"; status=1
  xdotool key Escape
fi
quit

start "$image" --marks "$marks"
shot "$dir/reopened.rgb" reopened
quit
python3 - "$dir/plain.rgb" "$dir/painted.rgb" "$dir/reopened.rgb" <<'PY' || status=1
import sys
plain, painted, reopened = (open(p, "rb").read() for p in sys.argv[1:4])
w, h = 380, 280
assert len(plain) == len(painted) == len(reopened) == w * h * 3
px = lambda d, i: d[i * 3:i * 3 + 3]
apart = sum(px(painted, i) != px(reopened, i) for i in range(w * h))
marked = sum(px(plain, i) != px(painted, i) for i in range(w * h))
print("reopened marks: %d pixels marked when painted, %d pixels apart after reopening"
      % (marked, apart))
sys.exit(0 if apart == 0 and marked > 8000 else 1)
PY
exit $status
