#!/bin/bash
# Out of memory, end to end: the viewer on its demo image under `ulimit -v`
# of 800 MB, a stroke painted; then File > Open of a 12000 x 12000 two-band
# 16-bit TIFF, which needs 1.2 GB to open, more than the whole limit, on any number of cores.
# After the question before unsaved marks go, the alert must show, and once it is dismissed the viewer must still run
# on its image, with its marks, and compute again; Ctrl+Q with Discard ends
# it. Without the check the viewer died of the allocation or was killed.
# VIEWER MAKEVAST fltk|gtk: the file chooser, FLTK's own or GTK's.
set -u
viewer=$(realpath "$1") makevast="$2"
. "$(dirname "$0")/answerQuestion.sh"
. "$(dirname "$0")/chooser.sh"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
use_chooser "$3" "$dir/home"
"$makevast" "$dir/vast.tif" 12000 12000 2 || { echo "cannot write the vast TIFF"; exit 1; }

(ulimit -v 819200 && cd "$dir" && HOME="$dir/home" exec "$viewer" 2>"$dir/stderr") &
pid=$!
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
main=$(timeout 10 xdotool search --sync --onlyvisible --name '^bivhist-viewer: demo image$' | head -1)
[ -n "$dialog" ] && [ -n "$main" ] || { echo "the viewer did not start"; cat "$dir/stderr"; exit 1; }

# The green square's cluster, painted as in the unsaved-marks test.
compute() { xdotool mousemove --window "$dialog" 330 22 click 1; }
compute
xdotool mousemove --window "$dialog" "$(screen_x 30)" "$(screen_y 200)" mousedown 1
for v in $(seq 32 4 52); do
  xdotool mousemove --window "$dialog" "$(screen_x "$v")" "$(screen_y 200)"; sleep 0.02
done
xdotool mouseup 1
marked() {
  import -window "$main" -crop 190x280+240+45 -depth 8 "rgb:$dir/picture.rgb"
  python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
print(sum(1 for i in range(0, len(d), 3) if d[i] > 150 and d[i + 1] < 120))' "$dir/picture.rgb"
}
settled "$main" || exit 1
before=$(marked)
echo "painted: $before pixels show the mark"

status=0
check() { if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; status=1; fi; }
shown() { xdotool search --onlyvisible --name "$1" >/dev/null; }
xdotool windowfocus --sync "$main" key ctrl+o
# The chooser opens in the demo's folder, the viewer's, where the file is:
# its name is typed alone, as the chooser completes a path typed whole as it
# goes.
chooser_shown 'Open an image' >/dev/null && xdotool type vast.tif && xdotool key Return
# The question before unsaved marks go comes first: Discard, which only
# lets them go once another image has taken their place.
answer_question Discard || status=1
alert=$(window_shown bivhist-viewer)
check "the alert shows" [ -n "$alert" ]
[ -n "$alert" ] && xdotool windowfocus --sync "$alert" key Return
check "the alert goes" window_gone bivhist-viewer
check "the viewer runs on" kill -0 "$pid"
check "on the image it had" shown '^bivhist-viewer: demo image$'
check "and settles" settled "$main"
check "with its marks" [ "$before" -gt 500 -a "$(marked)" = "$before" ]
compute
check "and computes again" kill -0 "$pid"

xdotool windowfocus --sync "$main" key ctrl+q
answer_question Discard || status=1
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAILED: the viewer did not quit"; status=1
else
  wait "$pid" || { echo "FAILED: the viewer exited with $?"; cat "$dir/stderr"; status=1; }
  pid=
fi
exit $status
