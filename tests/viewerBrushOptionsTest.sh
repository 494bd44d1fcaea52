#!/bin/bash
# The two brush options end to end, on a band stack with an elevation
# model's range (80) against near infrared's (17000). A pen of 50 dragged
# along one path marks a thin line with the specified brush and a band 100
# screen pixels high with Round brush on; a fast drag of three positions
# with Round brush leaves three discs apart, and with No gaps on as well one
# stroke without a break. Counts come from the main window, where the marks
# show over the image at 1:1, and continuity from the plot. Set
# BIVHIST_SCREENSHOTS to a folder to keep the dialog's pictures there.
set -u
viewer="$1" maketiff="$2"
. "$(dirname "$0")/answerQuestion.sh"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
# A home of the test's own: the viewer keeps the user's choices in theirs.
export HOME="$dir/home" && mkdir -p "$HOME"
trap 'kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
read -r minX maxX minY maxY < <("$maketiff" "$dir/bands.tif")

"$viewer" "$dir/bands.tif" 2>"$dir/stderr" &
pid=$!
dialog=$(xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
main=$(xdotool search --sync --onlyvisible --name "^bivhist-viewer: $dir/bands.tif\$" | head -1)
click() { xdotool mousemove --window "$dialog" "$1" "$2" click 1; }

click 330 22                      # Compute: channels 0 (elevation) and 1 (infrared)
# A pen of 50 pixels, typed over the default in its box.
xdotool mousemove --window "$dialog" 620 155 click 1 key End BackSpace BackSpace BackSpace type --delay 20 "50"

# Integer data: the view is 416 pixels square at (77, 47).
screen_x() { awk -v v="$1" -v lo="$minX" -v hi="$maxX" \
  'BEGIN { c = 416 / (hi - lo + 1); printf "%d", 77 + (v - lo) * (416 - c) / (hi - lo) + 0.5 }'; }
screen_y() { awk -v v="$1" -v lo="$minY" -v hi="$maxY" \
  'BEGIN { c = 416 / (hi - lo + 1); printf "%d", 47 + 416 - (v - lo) * (416 - c) / (hi - lo) + 0.5 }'; }

# Picks the colour by the choice's menu, opened with its key.
colour() {
  xdotool mousemove --window "$dialog" 577 107 click 1
  xdotool key "$1" Return
}
# A press at the first x, a drag through the others, a release; at one y.
stroke() {
  local y="$1"; shift
  xdotool mousemove --window "$dialog" "$1" "$y" mousedown 1; shift
  for x in "$@"; do xdotool mousemove --window "$dialog" "$x" "$y"; sleep 0.05; done
  xdotool mouseup 1
  settled "$main" || status=1
}

# How many pixels of the main window show the mark of a colour: marks are
# drawn at transparency 0.3 over a grey image, so a marked pixel's own
# channel stands well above the other two.
marks_shown() {
  import -window "$main" -depth 8 "rgb:$dir/main.rgb"
  python3 - "$dir/main.rgb" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
red = green = 0
for i in range(0, len(d) - 2, 3):
    r, g, b = d[i], d[i + 1], d[i + 2]
    red += r - g > 100 and r - b > 100
    green += g - r > 100 and g - b > 100
print(red, green)
PY
}

# Where a colour shows in the plot, from the dialog's picture: the longest
# run of columns from x0 to x1 (window pixels) with none of it within 40
# rows of y.
longest_gap() {
  import -window "$dialog" -depth 8 "rgb:$dir/dialog.rgb"
  python3 - "$dir/dialog.rgb" "$@" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
colour = bytes.fromhex(sys.argv[2])
x0, x1, y = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
w = 660
gap = longest = 0
for x in range(x0, x1 + 1):
    shows = any(d[((y + dy) * w + x) * 3:((y + dy) * w + x) * 3 + 3] == colour for dy in range(-40, 41))
    gap = 0 if shows else gap + 1
    longest = max(longest, gap)
print(longest)
PY
}
toggle_round_brush() { xdotool mousemove --window "$dialog" 515 345 click 1; }
toggle_no_gaps() { xdotool mousemove --window "$dialog" 515 367 click 1; }

status=0
# One path, at a steady infrared value across most of the elevations: the
# round brush first, in green, then the specified one over it in red.
path=$(seq 110 4 430)
y=$(screen_y 8500)
colour Down                        # Green
toggle_round_brush
stroke "$y" $path
read -r _ round < <(marks_shown)
colour Up                          # Red
toggle_round_brush
stroke "$y" $path
read -r thin rest < <(marks_shown)
echo "a pen of 50 along one path: $thin pixels marked, $round with Round brush ($rest of those outside the first)"
[ "$thin" -gt 20 ] && [ "$thin" -lt 400 ] && [ "$round" -gt $((50 * thin)) ] || status=1
[ $((rest + thin)) = "$round" ] || { echo "the specified brush marked pixels the round one did not"; status=1; }
import -window "$dialog" -colors 64 "PNG8:$dir/round-brush.png"

# Both strokes undone; a fast drag of three positions 150 pixels apart with
# Round brush, in red, then with No gaps too, in green, lower down.
xdotool windowfocus --sync "$main" key ctrl+z ctrl+z
settled "$main" || status=1
read -r red green < <(marks_shown)
[ "$red$green" = 00 ] || { echo "undone: $red red and $green green pixels still marked"; status=1; }
toggle_round_brush
apart=$(screen_y 13000) joined=$(screen_y 4000)
stroke "$apart" 135 285 435
colour Down                        # Green
toggle_no_gaps
stroke "$joined" 135 285 435
read -r red green < <(marks_shown)
gapRed=$(longest_gap ff0000 135 435 "$apart") gapGreen=$(longest_gap 00ff00 135 435 "$joined")
echo "a fast drag of three positions: $red pixels marked, the longest break $gapRed columns;" \
  "with No gaps $green, the longest break $gapGreen"
[ "$gapRed" -ge 30 ] && [ "$gapGreen" = 0 ] && [ "$green" -gt "$red" ] || status=1
import -window "$dialog" -colors 64 "PNG8:$dir/no-gaps.png"

# The marks changed since the image opened: quitting asks first.
xdotool windowfocus --sync "$main" key Escape
answer_question Discard || status=1
wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
[ -n "${BIVHIST_SCREENSHOTS:-}" ] && cp "$dir"/*.png "$BIVHIST_SCREENSHOTS"/
exit $status
