#!/bin/bash
# The viewer run as a user runs it, on its demo image: press Compute in the
# dialog, close the viewer, and read the trace it wrote (or did not write).
set -u
viewer="$1"
dir=$(mktemp -d)
# A home of the test's own: the viewer keeps the user's choices in theirs.
export HOME="$dir/home" && mkdir -p "$HOME"
trap 'kill $pid 2>/dev/null; rm -rf "$dir"' EXIT

run_and_compute() {  # run_and_compute STDERR-FILE [ENV...]
  env "${@:2}" "$viewer" 2>"$1" &
  pid=$!
  dialog=$(xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
  main=$(xdotool search --sync --onlyvisible --name '^bivhist-viewer: demo image$' | head -1)
  xdotool mousemove --window "$dialog" 330 22 click 1
  xdotool windowfocus --sync "$main" key Escape
  for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  wait $pid
}

status=0
run_and_compute "$dir/trace" BIVHIST_DEBUG=1 || { echo "viewer exited with $?"; status=1; }
printf '%s\n' \
  "Bivariate histogram dialog created" \
  "Computing a new 2-D histogram" \
  "Collected 106400 points, minX = 11, minY = 17" \
  "                     maxX = 232, maxY = 223" \
  "Data is integer" \
  "Bivariate histogram dialog destroyed" >"$dir/expected"
if ! cmp -s "$dir/trace" "$dir/expected"; then
  echo "trace differs:"; diff "$dir/expected" "$dir/trace" | head -20; status=1
fi

run_and_compute "$dir/quiet" -u BIVHIST_DEBUG || { echo "viewer exited with $?"; status=1; }
if [ -s "$dir/quiet" ]; then
  echo "without BIVHIST_DEBUG the viewer wrote:"; head -5 "$dir/quiet"; status=1
fi
exit $status
