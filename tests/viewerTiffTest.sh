#!/bin/bash
# A 16-bit session end to end: the viewer opens a three-channel 16-bit TIFF,
# the user computes channels 1 and 2, paints the ellipse's cluster (the only
# one with that much blue), and saves the marks through File > Save marks;
# the saved mask must mark exactly the ellipse's pixels.
# VIEWER MAKETIFF fltk|gtk: the file chooser, FLTK's own or GTK's.
set -u
viewer="$1" maketiff="$2"
. "$(dirname "$0")/chooser.sh"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
use_chooser "$3" "$dir/home"
read -r minX maxX minY maxY < <("$maketiff" "$dir/demo16.tif")

# The chooser proposes demo16-marks.tif beside the image.
(cd "$dir" && HOME="$dir/home" exec "$viewer" "$dir/demo16.tif" 2>"$dir/stderr") &
pid=$!
dialog=$(xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
main=$(xdotool search --sync --onlyvisible --name "^bivhist-viewer: $dir/demo16.tif\$" | head -1)

# Channels 1 and 2, typed over the defaults, then Compute.
xdotool mousemove --window "$dialog" 110 22 click 1 key End BackSpace BackSpace type --delay 20 "1"
xdotool mousemove --window "$dialog" 240 22 click 1 key End BackSpace BackSpace type --delay 20 "2"
xdotool mousemove --window "$dialog" 330 22 click 1
# A pen of 50 pixels, typed over the default in its box.
xdotool mousemove --window "$dialog" 620 155 click 1 key End BackSpace BackSpace BackSpace type --delay 20 "50"

# Integer data: the view is 416 pixels square at (77, 47).
screen_x() { awk -v v="$1" -v lo="$minX" -v hi="$maxX" \
  'BEGIN { c = 416 / (hi - lo); printf "%d", 77 + (v - lo) * (416 - c) / (hi - lo) + 0.5 }'; }
screen_y() { awk -v v="$1" -v lo="$minY" -v hi="$maxY" \
  'BEGIN { c = 416 / (hi - lo); printf "%d", 47 + 416 - (v - lo) * (416 - c) / (hi - lo) + 0.5 }'; }
# The ellipse's pixels lie within 31 x 257 of (120, 210) x 257 in (green, blue).
for dy in -24 -8 8 24; do
  y=$(screen_y $(( (210 + dy) * 257 )))
  xdotool mousemove --window "$dialog" "$(screen_x $(( 89 * 257 )))" "$y" mousedown 1
  for v in $(seq 93 4 151); do
    xdotool mousemove --window "$dialog" "$(screen_x $(( v * 257 )))" "$y"; sleep 0.02
  done
  xdotool mouseup 1
done

# File > Save marks, by its key; the chooser's proposal is taken as it is.
xdotool windowfocus --sync "$main" key ctrl+s
chooser_shown 'Save the marks as a TIFF mask' >/dev/null && xdotool key Return

status=0
if ! file_written "$dir/demo16-marks.tif"; then
  echo "no marks were saved"; status=1
else
  convert "$dir/demo16-marks.tif" -depth 8 "gray:$dir/marks.raw"
  python3 - "$dir/marks.raw" <<'PY' || status=1
import sys
data = open(sys.argv[1], "rb").read()
w, h = 380, 280
assert len(data) == w * h, len(data)
wrong = missed = marked = 0
for y in range(h):
    for x in range(w):
        m = data[y * w + x]
        in_ellipse = ((x - 270) / 70.0) ** 2 + ((y - 215) / 40.0) ** 2 < 1
        marked += m != 0
        wrong += m not in (0, 1) or (m == 1 and not in_ellipse)
        missed += in_ellipse and m != 1
print("saved mask: %d pixels marked, %d wrong, %d of the ellipse missed" % (marked, wrong, missed))
sys.exit(1 if wrong or missed or marked < 8000 else 0)
PY
fi
xdotool windowfocus --sync "$main" key ctrl+q
wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
exit $status
