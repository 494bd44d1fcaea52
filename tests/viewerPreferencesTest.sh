#!/bin/bash
# The choices kept from one run to the next, in the home the viewer is given:
# what it finds there it shows and writes back at the end; a file FLTK would
# crash on is set aside with a word; without a home nothing is kept.
set -u
viewer="$1"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
status=0
kept="$dir/home/.fltk/bivhist/bivhist-viewer.prefs"

prefs() {  # prefs TEXT: the kept choices, as FLTK writes them
  mkdir -p "$(dirname "$kept")"
  printf '; FLTK preferences file format 1.0\n; vendor: bivhist\n; application: bivhist-viewer\n\n%b' "$1" >"$kept"
}

# Runs the viewer until its dialog shows, then ends it with Ctrl+Q.
run() {  # run HOME
  HOME="$1" "$viewer" 2>"$dir/stderr" >/dev/null &
  pid=$!
  local main
  main=$(timeout 20 xdotool search --sync --onlyvisible --name '^bivhist-viewer: demo image$' | head -1)
  timeout 20 xdotool search --sync --onlyvisible --name '^Bivariate histogram$' >/dev/null
  # The pointer over the window too, where the keyboard follows it.
  [ -n "$main" ] && xdotool mousemove --window "$main" 200 150 key --window "$main" ctrl+q 2>/dev/null
  local waited=0
  while kill -0 $pid 2>/dev/null && [ $waited -lt 200 ]; do sleep 0.1; waited=$((waited + 1)); done
  kill $pid 2>/dev/null
  wait $pid; local code=$?
  pid=
  [ "$code" = 0 ] || { echo "the viewer with HOME=$1 ended with $code: $(cat "$dir/stderr")"; status=1; }
}

prefs '[./plot]\ndensity:1\npenWidth:30\ncolour:3\n'
run "$dir/home"
for line in density:1 penWidth:30 colour:3 roundBrush:0; do
  grep -qx "$line" "$kept" || { echo "'$line' not kept: $(cat "$kept")"; status=1; }
done

prefs '[plot]\ndensity:1\n'
run "$dir/home"
grep -qF "is damaged: it is set aside as '$kept.damaged'" "$dir/stderr" ||
  { echo "a damaged file is not told: '$(cat "$dir/stderr")'"; status=1; }
[ -f "$kept.damaged" ] && grep -qx "density:0" "$kept" ||
  { echo "a damaged file is not set aside for fresh choices"; status=1; }

run ""
exit $status
