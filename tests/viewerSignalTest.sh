#!/bin/bash
# The signals that end the viewer, end to end. A save of a large image's
# marks is stopped (SIGSTOP) the moment its hidden temporary appears, then
# sent SIGTERM and let go: the viewer must end with 143 and leave neither the
# temporary nor a half-saved file. A stroke and SIGTERM: the marks must be
# kept beside the image and standard error must say where; started again,
# the viewer must offer them, and taken they must show as painted and count
# as not saved. SIGINT and SIGHUP with the image's folder closed to the
# viewer: the marks must go to $XDG_STATE_HOME instead, and a Discard at the
# next start must remove them.
# BIVHIST_LOOK=FOLDER keeps the screenshots there.
# VIEWER MAKETIFF fltk|gtk: the file chooser, FLTK's own or GTK's.
set -u
viewer=$(realpath "$1") maketiff=$(realpath "$2")
. "$(dirname "$0")/answerQuestion.sh"
. "$(dirname "$0")/chooser.sh"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; rm -rf "$dir"' EXIT
use_chooser "$3" "$dir/home"
mkdir -p "$dir/images" "$dir/elsewhere" "$dir/state"
"$maketiff" "$dir/images/demo16.tif" >/dev/null
image="$dir/images/demo16.tif" recovered="$dir/images/demo16-recovered-marks.tif"

# start IMAGE [WRAPPER...]: the viewer with the signals as a terminal gives
# them (a background job of a script has SIGINT ignored), and its windows.
start() {
  local shown=$1
  shift
  : >"$dir/stderr"
  (cd "$dir/elsewhere" && HOME="$dir/home" XDG_STATE_HOME="$dir/state" \
     exec env --default-signal=INT,TERM,HUP "$@" "$viewer" -x 0 -y 1 "$shown" 2>"$dir/stderr") &
  pid=$!
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
  main=$(timeout 20 xdotool search --sync --onlyvisible --name "^bivhist-viewer: $shown\$" | head -1)
}

# ended SIGNAL: the viewer must be gone with 128 + the signal's number.
ended() {
  wait "$pid"
  local got=$? want=$((128 + $(kill -l "$1")))
  pid=
  [ "$got" = "$want" ] && return 0
  echo "$1: the viewer exited with $got, not $want"; cat "$dir/stderr"
  return 1
}

# The green square's cluster in channels 0 and 1 (the demo image's values
# times 257): one stroke across it, as the unsaved-marks test paints it.
paint() {
  xdotool mousemove --window "$dialog" "$(screen_x 30)" "$(screen_y 200)" mousedown 1
  for v in $(seq 32 4 52); do
    xdotool mousemove --window "$dialog" "$(screen_x "$v")" "$(screen_y 200)"; sleep 0.02
  done
  xdotool mouseup 1
}

# The image as the main window shows it, the pointer away from it.
shot() {
  xdotool mousemove --window "$main" 5 5
  import -window "$main" -crop 380x280+50+45 -depth 8 "rgb:$1"
}

# settled BEFORE OUT [NAME]: waits until the picture differs from BEFORE and
# two shots in a row agree, in OUT; false if it never does.
settled() {
  rm -f "$dir/last.rgb"
  for _ in $(seq 100); do
    shot "$2"
    if ! cmp -s "$1" "$2" && cmp -s "$2" "$dir/last.rgb"; then
      if [ -n "${BIVHIST_LOOK:-}" ] && [ -n "${3:-}" ]; then
        mkdir -p "$BIVHIST_LOOK" && import -window "$main" "$BIVHIST_LOOK/$3.png"
      fi
      return 0
    fi
    cp "$2" "$dir/last.rgb"
  done
  echo "the picture did not change from $1"
  return 1
}

temporaries() { find "$dir" -name '.*.tif.??????' | wc -l; }

status=0

# 1. A save stopped by SIGTERM. 6000 x 4000 pixels, so that the mask takes
# a while to write; the watcher stops the viewer as soon as the temporary
# shows, and says whether it was still there once the viewer stood still. A
# save that was over first is tried again, over the file it wrote.
python3 - "$dir/images/big.pgm" <<'PY'
import sys
w, h = 6000, 4000
row = bytes(range(256)) * (w // 256) + bytes(w % 256)
with open(sys.argv[1], "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (w, h))
    for y in range(h):
        f.write(row)
PY
big="$dir/images/big.pgm" bigMarks="$dir/images/big-marks.tif"
: >"$dir/stderr"
(cd "$dir/elsewhere" && HOME="$dir/home" exec "$viewer" "$big" 2>"$dir/stderr") &
pid=$!
main=$(timeout 30 xdotool search --sync --onlyvisible --name "^bivhist-viewer: $big\$" | head -1)
caught=
for attempt in 1 2 3 4 5; do
  python3 - "$dir/images" "$pid" >"$dir/watched" <<'PY' &
import os, re, signal, sys, time
folder, pid = sys.argv[1], int(sys.argv[2])
hidden = re.compile(r"^\.big-marks\.tif\.\w{6}$")
end = time.monotonic() + 10
ready = False
while time.monotonic() < end:
    names = [n for n in os.listdir(folder) if hidden.match(n)]
    if not ready:
        open(os.path.join(folder, "..", "watching"), "w").close()
        ready = True
    if names:
        os.kill(pid, signal.SIGSTOP)
        there = os.path.exists(os.path.join(folder, names[0]))
        print("caught" if there else "missed")
        sys.exit(0)
    time.sleep(0.0001)
print("no temporary")
PY
  watcher=$!
  for _ in $(seq 100); do [ -e "$dir/watching" ] && break; sleep 0.1; done
  rm -f "$dir/watching"
  xdotool windowfocus --sync "$main" key ctrl+s
  chooser_shown 'Save the marks as a TIFF mask' >/dev/null && xdotool key Return
  # Once a save has written the file, the viewer asks before it replaces it.
  [ -e "$bigMarks" ] && answer_question Save
  wait "$watcher"
  if [ "$(cat "$dir/watched")" = caught ]; then caught=1; break; fi
  kill -CONT "$pid"
  echo "attempt $attempt: $(cat "$dir/watched"), marks file: $(ls "$bigMarks" 2>&1)"
  for _ in $(seq 300); do [ -s "$bigMarks" ] && break; sleep 0.1; done
done
if [ -z "$caught" ]; then
  echo "no save was caught with its temporary"; status=1
  kill -9 "$pid"; pid=
else
  before=$(stat -c %Y.%s "$bigMarks" 2>/dev/null)
  kill -TERM "$pid"
  kill -CONT "$pid"
  ended TERM || status=1
  left=$(temporaries)
  [ "$left" = 0 ] || { echo "a stopped save left $left temporaries: $(find "$dir" -name '.*')"; status=1; }
  [ "$(stat -c %Y.%s "$bigMarks" 2>/dev/null)" = "$before" ] ||
    { echo "the stopped save replaced the marks file"; status=1; }
  # Nothing was painted: there was nothing to keep, and nothing to tell.
  [ ! -s "$dir/stderr" ] || { echo "unexpected: $(cat "$dir/stderr")"; status=1; }
  echo "a save stopped by SIGTERM: exit 143, no temporary left"
fi
rm -f "$big"

# 2. A stroke, then SIGTERM: the marks kept beside the image, and offered.
start "$image"
shot "$dir/plain.rgb"
paint
settled "$dir/plain.rgb" "$dir/painted.rgb" painted || status=1
kill -TERM "$pid"
ended TERM || status=1
told="bivhist-viewer: ended by SIGTERM: the marks that were not saved are kept in '$recovered', and offered when the image is next opened."
[ "$(cat "$dir/stderr")" = "$told" ] || { echo "told: $(cat "$dir/stderr")"; status=1; }
[ -s "$recovered" ] || { echo "no marks kept beside the image"; status=1; }
[ "$(temporaries)" = 0 ] || { echo "the recovery left a temporary"; status=1; }
echo "SIGTERM after a stroke: $(identify -format '%w x %h, %z-bit' "$recovered" 2>&1) kept"

start "$image"
answer_question Save || status=1   # Take, the default button
for _ in $(seq 100); do [ -e "$recovered" ] || break; sleep 0.1; done
[ ! -e "$recovered" ] || { echo "the recovered marks were taken but their file stays"; status=1; }
settled "$dir/plain.rgb" "$dir/taken.rgb" taken || status=1
python3 - "$dir/painted.rgb" "$dir/taken.rgb" <<'PY' || status=1
import sys
painted, taken = (open(p, "rb").read() for p in sys.argv[1:3])
apart = sum(painted[i:i + 3] != taken[i:i + 3] for i in range(0, len(painted), 3))
print("recovered marks taken: %d pixels apart from the painted picture" % apart)
sys.exit(0 if apart == 0 and len(painted) == 380 * 280 * 3 else 1)
PY
# Taken, they are not saved: quitting asks.
xdotool windowfocus --sync "$main" key ctrl+q
answer_question Discard || status=1
wait "$pid" || { echo "Discard: the viewer exited with $?"; status=1; }
pid=

# 3. SIGINT and SIGHUP, the image's folder closed to the viewer (root is
# held to its permissions without these capabilities): the state folder.
chmod 555 "$dir/images"
closed=()
[ "$(id -u)" = 0 ] && closed=(setpriv --bounding-set -dac_override,-dac_read_search)
# Each signal's marks are put aside, so that the next start asks nothing.
for signal in INT HUP; do
  start "$image" "${closed[@]}"
  paint
  settled "$dir/plain.rgb" "$dir/painted.rgb" || status=1
  kill -"$signal" "$pid"
  ended "$signal" || status=1
  kept=$(find "$dir/state/bivhist-viewer" -name 'demo16-*-recovered-marks.tif' 2>/dev/null)
  if [ -z "$kept" ] || ! grep -qF "ended by SIG$signal: the marks that were not saved could not be kept beside the image ('$recovered': permission denied), so they are kept in '$kept'" "$dir/stderr"; then
    echo "SIG$signal: kept '$kept', told: $(cat "$dir/stderr")"; status=1
  else
    echo "SIG$signal with the image's folder closed: kept in the state folder"
    mv "$kept" "$dir/kept-$signal"
  fi
done
chmod 755 "$dir/images"
[ "$(temporaries)" = 0 ] || { echo "a recovery left a temporary"; status=1; }
[ -n "$kept" ] && mv "$dir/kept-HUP" "$kept"

start "$image"
answer_question Discard || status=1
for _ in $(seq 100); do [ -z "$(find "$dir/state" -name '*.tif')" ] && break; sleep 0.1; done
[ -z "$(find "$dir/state" -name '*.tif')" ] || { echo "discarded marks stay in the state folder"; status=1; }
# Discarded, nothing is to be saved: Ctrl+Q quits at once.
xdotool windowfocus --sync "$main" key ctrl+q
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "the viewer asked after a Discard"; status=1; fi
wait "$pid" || { echo "after a Discard, the viewer exited with $?"; status=1; }
pid=
exit $status
