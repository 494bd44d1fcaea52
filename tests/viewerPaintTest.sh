#!/bin/bash
# A user's stroke, end to end: the viewer on its demo image, Compute, the
# widest brush dragged over the red disc's cluster in the plot, release; the
# main window must then show the mark on exactly the disc's pixels. The same
# strokes with Paint off must take every mark away again. Quitting then asks
# first, since the marks changed: Discard quits.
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
click() { xdotool mousemove --window "$dialog" "$1" "$2" click 1; }

click 330 22                      # Compute: channels 0 and 1
# A pen of 50 pixels, typed over the default in its box.
xdotool mousemove --window "$dialog" 620 155 click 1 key End BackSpace BackSpace BackSpace type --delay 20 "50"

# The disc's pixels lie within 31 of (205, 60) in both channels: four strokes
# across that box cover it, and reach no other cluster.
strokes() {
  for dy in -24 -8 8 24; do
    local y; y=$(screen_y $((60 + dy)))
    xdotool mousemove --window "$dialog" "$(screen_x 174)" "$y" mousedown 1
    for v in $(seq 178 4 236); do
      xdotool mousemove --window "$dialog" "$(screen_x "$v")" "$y"; sleep 0.02
    done
    xdotool mouseup 1
  done
  settled "$main" || status=1
}

# Which pixels of the image show the red mark (it is drawn at 1:1, centred
# under the menu bar); it is drawn at
# transparency 0.3 over the image, so a marked disc pixel has almost no green.
marked_pixels() {
  import -window "$main" -crop 380x280+50+45 -depth 8 "rgb:$1"
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
w, h = 380, 280
marked = disc = wrong = missed = 0
for y in range(h):
    for x in range(w):
        r, g, b = data[(y * w + x) * 3:(y * w + x) * 3 + 3]
        is_mark = r > 220 and g < 35 and b < 35
        in_disc = (x - 95) ** 2 + (y - 85) ** 2 < 55 * 55
        marked += is_mark
        disc += in_disc
        wrong += is_mark and not in_disc
        missed += in_disc and not is_mark
print(marked, disc, wrong, missed)
PY
}

# How many pixels of the plot show the paint colour, pure red.
red_in_plot() {
  import -window "$dialog" -crop 416x416+77+47 -depth 8 "rgb:$1"
  python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
print(sum(1 for i in range(0, len(d), 3) if d[i:i + 3] == b"\xff\x00\x00"))' "$1"
}

status=0
strokes
read -r marked disc wrong missed < <(marked_pixels "$dir/painted.rgb")
echo "painted: $marked pixels marked, $disc in the disc, $wrong outside it, $missed of it missed"
if [ "$wrong" != 0 ] || [ "$missed" != 0 ] || [ "$disc" -lt 9000 ]; then status=1; fi
red=$(red_in_plot "$dir/plot.rgb")
echo "the plot shows $red red pixels"
[ "$red" -gt 3000 ] || status=1

click 575 57                      # Paint off: the brush erases
strokes
read -r marked disc wrong missed < <(marked_pixels "$dir/erased.rgb")
# The brush redraws what it paints with fresh jitter, so a red pixel can
# stay until the plot is next drawn in full: Reset draws it.
click 577 312
settled "$main" || status=1
red=$(red_in_plot "$dir/plot.rgb")
echo "erased: $marked pixels still marked, $red red in the plot"
[ "$marked" = 0 ] && [ "$red" = 0 ] || status=1

# The marks changed since the image opened: quitting asks first.
xdotool windowfocus --sync "$main" key Escape
answer_question Discard || status=1
wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
exit $status
