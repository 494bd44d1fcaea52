#!/bin/bash
# A GeoTIFF stack as GIS software writes it, opened end to end: three named
# 16-bit bands with a no-data frame, then overviews of another size and type
# and a mask. The viewer must open it (it once refused such files for their
# pages of other sizes), show the bands' quadrants in pure red, green, blue
# and yellow, stretched over the data alone, with the no-data frame black and
# no white overview, and plot only the pixels that hold data. With a third
# argument, the window is also saved there as a PNG.
set -u
viewer="$1" makegeotiff="$2" screenshot="${3:-}"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
# A home of the test's own: the viewer keeps the user's choices in theirs.
export HOME="$dir/home" && mkdir -p "$HOME"
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
read -r measured < <("$makegeotiff" "$dir/scene.tif")

BIVHIST_DEBUG=1 "$viewer" "$dir/scene.tif" 2>"$dir/stderr" &
pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name "^bivhist-viewer: $dir/scene.tif\$" | head -1)
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
if [ -z "$main" ] || [ -z "$dialog" ]; then
  echo "the viewer did not open the file:"; cat "$dir/stderr"; exit 1
fi
# The dialog opens over the image's right side on a screen this size.
xdotool windowraise "$main"
settled "$main" || exit 1

status=0
import -window "$main" -depth 8 "rgb:$dir/main.rgb"
read -r w h < <(xdotool getwindowgeometry "$main" | awk '/Geometry/ { split($2, s, "x"); print s[1], s[2] }')
python3 - "$dir/main.rgb" "$w" "$h" <<'PY' || status=1
import sys
data = open(sys.argv[1], "rb").read()
w, h = int(sys.argv[2]), int(sys.argv[3])
assert len(data) == w * h * 3, (len(data), w, h)
colours = {"red": b"\xff\x00\x00", "green": b"\x00\xff\x00", "blue": b"\x00\x00\xff",
           "yellow": b"\xff\xff\x00", "white": b"\xff\xff\xff"}
counts = dict((name, 0) for name in colours)
for i in range(0, len(data), 3):
    for name, rgb in colours.items():
        if data[i:i + 3] == rgb:
            counts[name] += 1
print("window pixels:", counts)
quadrants = [counts[c] for c in ("red", "green", "blue", "yellow")]
# At 1:1 a quadrant is 380 x 205 pixels less the corner cut; any zoom keeps
# the four alike.
ok = min(quadrants) > 10000 and max(quadrants) - min(quadrants) <= 0.05 * max(quadrants)
ok = ok and counts["white"] < 5000
sys.exit(0 if ok else 1)
PY
[ -n "$screenshot" ] && import -window "$main" "$screenshot"

# Compute channels 0 and 1: the trace tells the points and their ranges.
xdotool mousemove --window "$dialog" 330 22 click 1
xdotool windowfocus --sync "$main" key ctrl+q
for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid || { echo "viewer exited with $?"; status=1; }
pid=
if ! grep -qx "Collected $measured points, minX = 1000, minY = 1000" "$dir/stderr" ||
   ! grep -qx " *maxX = 5000, maxY = 5000" "$dir/stderr"; then
  echo "the plot was not of the $measured pixels with data:"; cat "$dir/stderr"; status=1
fi
exit $status
