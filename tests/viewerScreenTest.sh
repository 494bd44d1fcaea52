#!/bin/bash
# The two windows on screens of 1366 x 768 and 1920 x 1080, each an X server
# of its own: the demo image and a 6000 x 4000 one must open with both
# windows on the screen, side by side, the status line whole above the
# screen's bottom edge, and the image window free to be resized. With no window manager under Xvfb the windows stand
# where they are put, without title bars. BIVHIST_SCREENSHOTS=DIR keeps a
# picture of each screen there.
set -u
viewer="$1"
# Without xprop every window would pass for resizable.
command -v xprop >/dev/null || { echo "FAILED: xprop (Debian's x11-utils) is not installed"; exit 1; }
dir=$(mktemp -d)
# A home of the test's own: the viewer keeps the user's choices in theirs.
export HOME="$dir/home" && mkdir -p "$HOME"
trap 'rm -rf "$dir"' EXIT

# A grey ramp of 6000 x 4000, written here.
python3 - "$dir/large.pgm" <<'PY'
import sys
w, h = 6000, 4000
row = bytes(x * 255 // w for x in range(w))
with open(sys.argv[1], "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (w, h))
    f.write(row * h)
PY

# On one screen: the geometry of both windows, "x y w h" each, and a picture.
cat >"$dir/onscreen.sh" <<'SH'
"$1" $2 2>/dev/null &
pid=$!
main=$(xdotool search --sync --onlyvisible --name '^bivhist-viewer: ' | head -1)
dialog=$(xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
for w in "$main" "$dialog"; do
  xdotool getwindowgeometry --shell "$w" | awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
done
# A window manager would hold the image window to its size hints.
xprop -id "$main" WM_NORMAL_HINTS | grep -q 'program specified maximum size' && echo fixed || echo resizable
[ -n "$3" ] && import -window root "$3"
kill $pid
SH

status=0
for screen in 1366x768 1920x1080; do
  for image in "" "$dir/large.pgm"; do
    name="$screen-$( [ -n "$image" ] && echo large || echo demo)"
    shot=""
    [ -n "${BIVHIST_SCREENSHOTS:-}" ] && shot="$BIVHIST_SCREENSHOTS/$name.png"
    read -r -d '' geometry < <(timeout 60 xvfb-run -a -s "-screen 0 ${screen}x24" \
      bash "$dir/onscreen.sh" "$viewer" "$image" "$shot")
    read -r mx my mw mh dx dy dw dh sizing <<<"$(echo $geometry)"
    sw=${screen%x*} sh=${screen#*x}
    echo "$name: image window ${mw}x${mh} at $mx,$my, $sizing; dialog ${dw}x${dh} at $dx,$dy"
    [ "$sizing" = resizable ] || { echo "FAILED: $name: the image window has a fixed size"; status=1; }
    if [ -z "${dh:-}" ]; then echo "FAILED: $name: no windows"; status=1; continue; fi
    for w in "$mx $my $mw $mh" "$dx $dy $dw $dh"; do
      read -r x y ww hh <<<"$w"
      if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + ww)) -gt "$sw" ] || [ $((y + hh)) -gt "$sh" ]; then
        echo "FAILED: $name: a window runs off the screen"; status=1
      fi
    done
    if [ $((mx + mw)) -gt "$dx" ]; then echo "FAILED: $name: the dialog covers the image window"; status=1; fi
  done
done
exit $status
