#!/bin/bash
# Zoom and pan, end to end: the viewer on its demo image with a stroke of
# the default pen across the red disc's cluster, which marks pixels here and
# there in the disc; then five turns of the wheel over the disc take it to
# 32 screen pixels a pixel. The pixel under the pointer must stay under it,
# and every pixel, marked or not, show as a whole 32 x 32 cell of its colour
# at 1:1. Drags with the middle button and with Space and the left button
# must move the picture by the drag, a plain left click nothing, and Ctrl+0
# must show the picture as it was at the start.
set -u
viewer="$1"
. "$(dirname "$0")/answerQuestion.sh"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
# A home of the test's own: the viewer keeps the user's choices in theirs.
export HOME="$dir/home" && mkdir -p "$HOME"
trap 'kill $pid 2>/dev/null; rm -rf "$dir"' EXIT

"$viewer" 2>"$dir/stderr" &
pid=$!
dialog=$(xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
main=$(xdotool search --sync --onlyvisible --name '^bivhist-viewer: demo image$' | head -1)

xdotool mousemove --window "$dialog" 330 22 click 1   # Compute: channels 0 and 1
# Across the red disc's cluster, about (205, 60) in the plot's values; see
# settle.sh for the plot's geometry.
y=$(screen_y 60)
xdotool mousemove --window "$dialog" "$(screen_x 180)" "$y" mousedown 1
for v in $(seq 184 4 232); do xdotool mousemove --window "$dialog" "$(screen_x "$v")" "$y"; sleep 0.02; done
xdotool mouseup 1
status=0
settled "$main" || status=1

# The view is 480 x 320 at (0, 25); at 1:1 the demo's 380 x 280 sit at (50, 45).
# The picture once all sent before is drawn: the pointer that tells so
# moves over it, which changes nothing in it but the status line.
shot() { settled "$main" || status=1; import -window "$main" -depth 8 "rgb:$dir/$1.rgb"; }
shot start
# The pointer over image pixel (120, 85), inside the disc.
xdotool mousemove --window "$main" 170 130 click 4 click 4 click 4 click 4 click 4
shot zoomed
xdotool mousemove --window "$main" 300 200 mousedown 2 mousemove --window "$main" 236 168 mouseup 2
shot middle
xdotool click 1                                           # the left button alone
shot clicked
xdotool windowfocus --sync "$main" keydown space mousemove --window "$main" 100 100 mousedown 1 \
  mousemove --window "$main" 132 116 mouseup 1 keyup space
shot spaced
xdotool key ctrl+0
shot fitted

python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
W, H = 480, 370
def load(name):
    data = open(f"{d}/{name}.rgb", "rb").read()
    return lambda x, y: data[(y * W + x) * 3:(y * W + x) * 3 + 3]
start, zoomed = load("start"), load("zoomed")
failures = []
def check(ok, what):
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok: failures.append(what)

# The image area at 32x: the view less its scrollbars (16 pixels).
X0, Y0, X1, Y1 = 0, 25, 480 - 16, 25 + 320 - 16
check(zoomed(170, 130) == start(170, 130), "the pixel under the pointer stays under it")
# Cells: where a column differs from the one left of it, a cell begins.
cols = {x % 32 for x in range(X0 + 1, X1) for y in range(Y0, Y1, 7) if zoomed(x, y) != zoomed(x - 1, y)}
rows = {y % 32 for y in range(Y0 + 1, Y1) for x in range(X0, X1, 7) if zoomed(x, y) != zoomed(x, y - 1)}
check(len(cols) == 1 and len(rows) == 1, f"every pixel a whole 32 x 32 cell (edges at {cols}, {rows})")
if len(cols) == 1 and len(rows) == 1:
    cx, cy = cols.pop(), rows.pop()
    # The cell under the pointer shows image pixel (120, 85).
    left = 170 - (170 - cx) % 32
    top = 130 - (130 - cy) % 32
    wrong = marked = 0
    for y in range(Y0, Y1):
        for x in range(X0, X1):
            ix = 120 + (x - left) // 32
            iy = 85 + (y - top) // 32
            want = start(50 + ix, 45 + iy) if 0 <= ix < 380 and 0 <= iy < 280 else b"\0\0\0"
            got = zoomed(x, y)
            wrong += got != want
            marked += got[0] > 220 and got[1] < 35 and got[2] < 35
    check(wrong == 0, f"each cell shows its pixel's colour at 1:1 ({wrong} screen pixels differ)")
    check(marked >= 32 * 32 and marked < (X1 - X0) * (Y1 - Y0) // 2,
          f"marked and unmarked pixels both show ({marked // 1024} marked cells)")

def shifted(before, after, dx, dy):
    b, a = load(before), load(after)
    return sum(a(x, y) != b(x - dx, y - dy)
               for y in range(max(Y0, Y0 + dy), min(Y1, Y1 + dy))
               for x in range(max(X0, X0 + dx), min(X1, X1 + dx)))
check(shifted("zoomed", "middle", -64, -32) == 0, "the middle button drags the picture")
check(shifted("middle", "clicked", 0, 0) == 0, "a left click changes nothing")
check(shifted("clicked", "spaced", 32, 16) == 0, "Space and the left button drag the picture")
check(shifted("start", "fitted", 0, 0) == 0, "Ctrl+0 shows it fitted as at the start")
sys.exit(1 if failures else 0)
PY
[ $? = 0 ] || status=1

# The marks changed since the image opened: quitting asks first.
xdotool windowfocus --sync "$main" key Escape
answer_question Discard || status=1
wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
exit $status
