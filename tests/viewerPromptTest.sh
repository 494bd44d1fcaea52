#!/bin/bash
# Marks not saved, end to end: the viewer on its demo image, a stroke over
# the green square's cluster, then Ctrl+Q. The question must show; Cancel,
# and Save with its chooser cancelled, must keep the viewer and its marks;
# Discard must quit. A second session paints, answers Save and takes the
# chooser's name: the mask must be written and the viewer quit. A third,
# with nothing painted, must quit at once.
# BIVHIST_LOOK=FOLDER keeps a screenshot of the question there.
# VIEWER fltk|gtk: the file chooser, FLTK's own or GTK's.
set -u
viewer=$(realpath "$1")
. "$(dirname "$0")/answerQuestion.sh"
. "$(dirname "$0")/chooser.sh"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
use_chooser "$2" "$dir/home"
mkdir -p "$dir/work"

start() {
  (cd "$dir/work" && HOME="$dir/home" exec "$viewer" 2>>"$dir/stderr") &
  pid=$!
  dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
  main=$(timeout 10 xdotool search --sync --onlyvisible --name '^bivhist-viewer: demo image$' | head -1)
}

# The green square's pixels lie near (40, 200) in channels 0 and 1.
paint() {
  xdotool mousemove --window "$dialog" 330 22 click 1     # Compute: channels 0 and 1
  xdotool mousemove --window "$dialog" "$(screen_x 30)" "$(screen_y 200)" mousedown 1
  for v in $(seq 32 4 52); do
    xdotool mousemove --window "$dialog" "$(screen_x "$v")" "$(screen_y 200)"; sleep 0.02
  done
  xdotool mouseup 1
  settled "$main"
}

# Pixels of the picture's right half, clear of the red disc, that show the
# red mark over the green square (drawn at 1:1, centred under the menu bar).
marked() {
  import -window "$main" -crop 190x280+240+45 -depth 8 "rgb:$dir/picture.rgb"
  python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
print(sum(1 for i in range(0, len(d), 3) if d[i] > 150 and d[i + 1] < 120))' "$dir/picture.rgb"
}

ask_to_quit() {
  xdotool windowfocus --sync "$main" key ctrl+q
}

ends() {
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then echo "$1: the viewer is still running"; return 1; fi
  wait "$pid" || { echo "$1: the viewer exited with $?"; return 1; }
  pid=
}

still_running() {
  kill -0 "$pid" 2>/dev/null && settled "$main" && [ "$(marked)" = "$before" ] && return 0
  echo "$1: the viewer quit or lost its marks"
  return 1
}

status=0
start
paint
before=$(marked)
echo "painted: $before pixels show the mark"
[ "$before" -gt 500 ] || status=1
ask_to_quit
if [ -n "${BIVHIST_LOOK:-}" ]; then
  mkdir -p "$BIVHIST_LOOK" && import -window root "$BIVHIST_LOOK/question.png"
fi
answer_question Cancel || status=1
still_running Cancel || status=1

ask_to_quit
answer_question Save || status=1
if chooser_shown 'Save the marks as a TIFF mask' >/dev/null; then
  xdotool key Escape
  window_gone 'Save the marks as a TIFF mask' || status=1
else
  status=1
fi
still_running "Save, the chooser cancelled" || status=1
written=$(find "$dir/work" -name '*.tif' | wc -l)
[ "$written" = 0 ] || { echo "a cancelled save wrote $written files"; status=1; }

ask_to_quit
answer_question Discard || status=1
ends Discard || status=1
echo "Cancel and a cancelled save kept the viewer; Discard quit"

start
paint
ask_to_quit
answer_question Save || status=1
chooser_shown 'Save the marks as a TIFF mask' >/dev/null && xdotool key Return
ends Save || status=1
mask=$(find "$dir/work" -name '*.tif' | head -1)
if [ -z "$mask" ]; then
  echo "Save wrote no mask"; status=1
else
  echo "Save wrote $(identify -format '%w x %h, %z-bit' "$mask") and quit"
fi

start
xdotool windowfocus --sync "$main" key ctrl+q
ends "nothing painted" || status=1
echo "nothing painted: quit without a question"
exit $status
