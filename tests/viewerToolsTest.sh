#!/bin/bash
# The tools end to end, on a Landsat-like stack (near infrared against
# short-wave infrared): the plot zoomed at the field's cluster with Ctrl +
# wheel, Tool Lasso, a lasso dragged round the cluster; the image must then
# show the mark on the field's pixels and no others. Then the image view's
# Lasso (Tools menu) round the water, in another colour: the plot must show
# that colour where the water's points lie, and only there. With a folder
# as the third argument, the screenshots of both steps are kept there.
set -u
viewer="$1"
make_stack="$2"
keep="${3:-}"
. "$(dirname "$0")/answerQuestion.sh"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
export HOME="$dir/home" && mkdir -p "$HOME"
trap 'kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
"$make_stack" "$dir/stack.tif" "$dir/stack.rgb" || exit 1

"$viewer" -x 4 -y 5 "$dir/stack.tif" 2>"$dir/stderr" &
pid=$!
dialog=$(xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
main=$(xdotool search --sync --onlyvisible --name '^bivhist-viewer: .*stack.tif$' | head -1)
status=0
settled "$main" || status=1
# The image as it shows before any mark, at 1:1 under the menu bar: 380 x
# 280 at (50, 45).
import -window "$main" -crop 380x280+50+45 -depth 8 "rgb:$dir/before.rgb"

# While a button is held the pointer must stay on the path (settled moves
# it): the outline shows once the orange it is drawn in does.
orange_in() {
  import -window "$1" -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
sys.exit(0 if d.count(b"\xff\x80\x00") >= int(sys.argv[1]) else 1)' "$2"
}

# The field (near infrared 20000, short-wave 13000) lies at (168, 420) of the
# dialog; three steps of Ctrl + wheel there keep it under the pointer, 8x.
xdotool mousemove --window "$dialog" 168 420 keydown ctrl click 4 click 4 click 4 keyup ctrl
settled "$main" || status=1
# Tool: Lasso, the second item of the choice's menu.
xdotool mousemove --window "$dialog" 595 22 click 1
sleep 0.5
xdotool mousemove --window "$dialog" 595 43 click 1
# A circle of 27 pixels round the cluster's square, from its top.
circle=$(python3 -c "
import math
for i in range(33):
    a = 2 * math.pi * i / 32 - math.pi / 2
    print(int(170 + 27 * math.cos(a)), int(422 + 27 * math.sin(a)))")
first=1
while read -r x y; do
  if [ $first = 1 ]; then xdotool mousemove --window "$dialog" "$x" "$y" mousedown 1; first=0
  else xdotool mousemove --window "$dialog" "$x" "$y"; fi
done <<<"$circle"
within 20 orange_in "$dialog" 120 || { echo "no lasso drawn in the plot"; status=1; }
[ -n "$keep" ] && import -window "$dialog" "$keep/plot-lasso.png"
xdotool mouseup 1
settled "$main" || status=1

# A marked pixel shows its mark over the image at transparency 0.3.
pixels_in() {  # COLOUR FILE: "marked in-region outside-region missed"
  import -window "$main" -crop 380x280+50+45 -depth 8 "rgb:$2"
  python3 - "$1" "$2" "$dir/before.rgb" <<'PY'
import sys
test, path, before = sys.argv[1], sys.argv[2], sys.argv[3]
data, was = open(path, "rb").read(), open(before, "rb").read()
mark = (255, 0, 0) if test == "red" else (0, 0, 255)
w, h = 380, 280
marked = region = wrong = missed = 0
for y in range(h):
    for x in range(w):
        i = (y * w + x) * 3
        is_mark = all(abs(data[i + c] - (0.7 * mark[c] + 0.3 * was[i + c])) <= 2 for c in range(3))
        # Saturated pixels sit at the corner of every plot, out of any lasso.
        saturated = (y * w + x) % 331 == 7
        if test == "red":
            inside = (x - 250) ** 2 + (y - 100) ** 2 < 60 * 60
        else:
            inside = x < 120
        if saturated:
            continue
        marked += is_mark
        region += inside
        wrong += is_mark and not inside
        missed += inside and not is_mark
print(marked, region, wrong, missed)
PY
}
read -r marked region wrong missed < <(pixels_in red "$dir/field.rgb")
echo "plot lasso: $marked pixels marked red, $region in the field, $wrong outside it, $missed of it missed"
if [ "$wrong" != 0 ] || [ "$missed" != 0 ]; then status=1; fi

# Colour Blue (the fourth item), Reset the plot, and the image's Lasso.
xdotool mousemove --window "$dialog" 577 106 click 1
sleep 0.5
xdotool mousemove --window "$dialog" 577 168 click 1
xdotool mousemove --window "$dialog" 577 312 click 1
xdotool mousemove --window "$main" 222 12 click 1
sleep 0.5
xdotool mousemove --window "$main" 230 78 click 1
# Round the water, the image's left 120 columns, from beyond the image's
# edges: the path runs through the middles of the screen pixels, and column
# 119's middle is at 169.5 (the image drawn from (50, 45)), 120's at 170.5.
xdotool mousemove --window "$main" 44 40 mousedown 1
for p in "110 38" "169 40" "169 150" "169 250" "169 330" "110 333" "44 330" "40 200"; do
  xdotool mousemove --window "$main" $p
done
within 20 orange_in "$main" 500 || { echo "no lasso drawn in the image"; status=1; }
[ -n "$keep" ] && import -window root -crop 1160x640+0+20 "$keep/image-lasso.png"
xdotool mouseup 1
settled "$main" || status=1
read -r marked region wrong missed < <(pixels_in blue "$dir/water.rgb")
echo "image lasso: $marked pixels marked blue, $region in the water, $wrong outside it, $missed of it missed"
if [ "$wrong" != 0 ] || [ "$missed" != 0 ]; then status=1; fi

# The plot (416 pixels at (77, 47)): blue where the water's points lie, at
# its bottom left (near infrared 7500, short-wave 7300), and the saturated
# pixels' point at the top right; nowhere else.
import -window "$dialog" -crop 416x416+77+47 -depth 8 "rgb:$dir/plot.rgb"
read -r water elsewhere < <(python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
water = elsewhere = 0
for i in range(0, len(d), 3):
    if d[i:i + 3] != b"\x00\x00\xff": continue
    x, y = (i // 3) % 416, (i // 3) // 416
    if x < 12 and y > 404: water += 1
    elif not (x > 404 and y < 12): elsewhere += 1
print(water, elsewhere)' "$dir/plot.rgb")
echo "the plot shows $water blue pixels at the water's cluster, $elsewhere elsewhere"
[ "$water" -gt 10 ] && [ "$elsewhere" = 0 ] || status=1
[ -n "$keep" ] && import -window "$dialog" "$keep/plot-after.png"

xdotool windowfocus --sync "$main" key Escape
answer_question Discard || status=1
wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
exit $status
