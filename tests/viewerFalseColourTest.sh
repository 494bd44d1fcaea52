#!/bin/bash
# A Landsat-like stack end to end: the viewer opens six 16-bit bands, the
# user opens View > Display (Ctrl+D) and picks bands 5, 4 and 3 (channels
# 4, 3, 2) as red, green and blue from the menus by the keyboard; the image
# must then show exactly the near-infrared false colour picture, each band
# stretched from its 0.5 % to its 99.5 % percentile, that the test worked
# out by sorting. With BIVHIST_SCREENSHOT set, the screen is saved there.
set -u
viewer="$1" makestack="$2"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
# A home of the test's own: the viewer keeps the user's choices in theirs.
export HOME="$dir/home" && mkdir -p "$HOME"
trap 'kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
"$makestack" "$dir/bands.tif" "$dir/expected.rgb" || { echo "no stack written"; exit 1; }

"$viewer" "$dir/bands.tif" 2>"$dir/stderr" &
pid=$!
main=$(xdotool search --sync --onlyvisible --name "^bivhist-viewer: $dir/bands.tif\$" | head -1)
xdotool windowfocus --sync "$main" key ctrl+d
panel=$(xdotool search --sync --onlyvisible --name '^Display$' | head -1)
# Each menu opens on the channel it shows (red 0, green 1, blue 2).
pick() { xdotool mousemove --window "$panel" 160 "$1" click 1; shift; xdotool key "$@" Return; }
pick 72 Down Down Down Down   # red: channel 4
pick 102 Down Down            # green: channel 3

status=0
settled "$main" || status=1
import -window "$main" -crop 380x280+50+45 -depth 8 "rgb:$dir/shown.rgb"
if ! cmp -s "$dir/shown.rgb" "$dir/expected.rgb"; then
  echo "the image does not show bands 5, 4, 3 stretched to their percentiles"
  python3 - "$dir/shown.rgb" "$dir/expected.rgb" <<'PY'
import sys
a, b = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
diff = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]
print("%d of %d bytes differ; first at pixel %s" % (len(diff), len(b), diff[0] // 3 if diff else None))
PY
  status=1
fi
[ -n "${BIVHIST_SCREENSHOT:-}" ] && import -window root "$BIVHIST_SCREENSHOT"
xdotool windowfocus --sync "$main" key ctrl+q
wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
exit $status
