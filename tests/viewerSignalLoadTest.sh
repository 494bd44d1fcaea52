#!/bin/bash
# SIGTERM while another image is being read, end to end. The viewer on its
# image, a stroke painted; File > Open of a second image, the question
# before the unsaved marks go answered Discard (they go only once the new
# image has taken their place); the read is then held halfway on the
# viewer's reading thread (holdTiffReads, preloaded), with the windows
# drawn meanwhile, and SIGTERM is sent. The viewer must end at once with
# 143, say where it kept the marks, keep them beside the image it shows,
# leave no temporary, and offer them at the next start, where taken they
# must show as painted.
# VIEWER MAKETIFF MAKEVAST HOLDLIBRARY fltk|gtk: the file chooser, FLTK's own or GTK's.
set -u
viewer=$(realpath "$1") maketiff=$(realpath "$2") makevast=$(realpath "$3") hold=$(realpath "$4")
. "$(dirname "$0")/answerQuestion.sh"
. "$(dirname "$0")/chooser.sh"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; rm -rf "$dir"' EXIT
use_chooser "$5" "$dir/home"
mkdir -p "$dir/images" "$dir/elsewhere" "$dir/hold"
"$maketiff" "$dir/images/demo16.tif" >/dev/null
"$makevast" "$dir/images/next.tif" 2048 2048 2 || { echo "cannot write the second image"; exit 1; }
image="$dir/images/demo16.tif" recovered="$dir/images/demo16-recovered-marks.tif"
# A sanitized viewer checks that its runtime comes first; the shim only
# passes calls on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

start() {
  : >"$dir/stderr"
  (cd "$dir/elsewhere" && HOME="$dir/home" XDG_STATE_HOME="$dir/state" \
     BIVHIST_HOLD_DIR="$dir/hold" BIVHIST_HOLD_FILE=/next.tif LD_PRELOAD="$hold" \
     exec env --default-signal=INT,TERM,HUP "$viewer" -x 0 -y 1 "$image" 2>"$dir/stderr") &
  pid=$!
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
  main=$(timeout 20 xdotool search --sync --onlyvisible --name "^bivhist-viewer: $image\$" | head -1)
  [ -n "$dialog" ] && [ -n "$main" ] || { echo "the viewer did not start"; cat "$dir/stderr"; exit 1; }
}

# The green square's cluster in channels 0 and 1, as the signals test paints it.
paint() {
  xdotool mousemove --window "$dialog" "$(screen_x 30)" "$(screen_y 200)" mousedown 1
  for v in $(seq 32 4 52); do
    xdotool mousemove --window "$dialog" "$(screen_x "$v")" "$(screen_y 200)"; sleep 0.02
  done
  xdotool mouseup 1
}

shot() {
  xdotool mousemove --window "$main" 5 5
  import -window "$main" -crop 380x280+50+45 -depth 8 "rgb:$1"
}

# picture_settled BEFORE OUT: once the picture differs from BEFORE and two
# shots in a row agree, in OUT; false if it never does.
picture_settled() {
  rm -f "$dir/last.rgb"
  for _ in $(seq 100); do
    shot "$2"
    cmp -s "$1" "$2" || ! cmp -s "$2" "$dir/last.rgb" || return 0
    cp "$2" "$dir/last.rgb"
  done
  echo "the picture did not change from $1"
  return 1
}

shown_as() { shot "$dir/now.rgb" && cmp -s "$1" "$dir/now.rgb"; }

status=0
check() { if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; status=1; fi; }

start
shot "$dir/plain.rgb"
paint
check "the stroke shows" picture_settled "$dir/plain.rgb" "$dir/painted.rgb"
xdotool windowfocus --sync "$main" key ctrl+o
chooser_shown 'Open an image' >/dev/null && xdotool type next.tif && xdotool key Return
answer_question Discard || status=1
check "the read is held under way" within 20 test -e "$dir/hold/reached"
check "the old image stays shown meanwhile" shown_as "$dir/painted.rgb"
kill -TERM "$pid"
# At once or never: the held read does not go on by itself.
gone() { ! kill -0 "$pid" 2>/dev/null; }
if ! within 20 gone; then
  echo "FAILED: the viewer did not end"
  kill -9 "$pid"
fi
wait "$pid"
got=$?
pid=
check "the viewer ends with 143" [ "$got" = 143 ]
told="bivhist-viewer: ended by SIGTERM: the marks that were not saved are kept in '$recovered', and offered when the image is next opened."
check "it says where the marks are" [ "$(cat "$dir/stderr")" = "$told" ]
[ "$(cat "$dir/stderr")" = "$told" ] || echo "told: $(cat "$dir/stderr")"
check "the marks are kept beside the image" test -s "$recovered"
check "no temporary is left" [ -z "$(find "$dir" -name '.*.tif.??????')" ]

start
answer_question Save || status=1   # Take, the default button
check "the kept marks are taken" within 10 test ! -e "$recovered"
check "and show as painted" picture_settled "$dir/plain.rgb" "$dir/taken.rgb"
check "exactly" cmp -s "$dir/painted.rgb" "$dir/taken.rgb"
xdotool windowfocus --sync "$main" key ctrl+q
answer_question Discard || status=1
wait "$pid" || { echo "Discard: the viewer exited with $?"; status=1; }
pid=
exit $status
