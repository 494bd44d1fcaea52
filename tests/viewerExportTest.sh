#!/bin/bash
# An export end to end: the viewer, started in another folder, opens a 16-bit
# TIFF; the user computes, zooms in twice and presses Export PNG... The first
# chooser is cancelled and must write nothing; the second takes the proposed
# name, which must put IMAGE-plot.png beside the image; a third asks before
# overwriting it and, told no, keeps it. The file must hold
# what the dialog shows: the axes and the strip below them pixel for pixel,
# the plot's points where the screen has them give or take their jitter.
# BIVHIST_LOOK=FOLDER keeps the exported PNG and a screenshot there.
# VIEWER MAKETIFF fltk|gtk: the file chooser, FLTK's own or GTK's.
set -u
viewer=$(realpath "$1") maketiff=$(realpath "$2")
. "$(dirname "$0")/answerQuestion.sh"
. "$(dirname "$0")/chooser.sh"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
use_chooser "$3" "$dir/home"
mkdir -p "$dir/images" "$dir/elsewhere"
"$maketiff" "$dir/images/demo16.tif" >/dev/null

(cd "$dir/elsewhere" && HOME="$dir/home" exec "$viewer" "$dir/images/demo16.tif" 2>"$dir/stderr") &
pid=$!
dialog=$(xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
main=$(xdotool search --sync --onlyvisible --name "^bivhist-viewer: $dir/images/demo16.tif\$" | head -1)

xdotool mousemove --window "$dialog" 330 22 click 1     # Compute: channels 0 and 1
xdotool key plus plus                                    # the keys are the plot's after a compute

title='Export the plot as a PNG'
export_plot() {
  xdotool mousemove --window "$dialog" 577 520 click 1
  chooser_shown "$title" >/dev/null
}

status=0
export_plot && xdotool key Escape
window_gone "$title" || status=1
# The next chooser shows once the viewer is done with the cancelled one.
export_plot
left=$(find "$dir/images" "$dir/elsewhere" -type f ! -name demo16.tif | wc -l)
if [ "$left" != 0 ]; then echo "a cancelled export wrote $left files"; status=1; fi

xdotool key Return
png="$dir/images/demo16-plot.png"
if ! file_written "$png" || ! window_gone "$title"; then
  echo "no plot was exported beside the image"; status=1
else
  settled "$main" || status=1                            # and the pointer off the plot
  import -window "$dialog" -crop 485x492+10+45 -depth 8 "rgb:$dir/shown.rgb"
  convert "$png" -depth 8 "rgb:$dir/exported.rgb"
  if [ -n "${BIVHIST_LOOK:-}" ]; then
    mkdir -p "$BIVHIST_LOOK" && cp "$png" "$BIVHIST_LOOK/exported.png"
    import -window "$dialog" "$BIVHIST_LOOK/dialog-at-4x.png"
  fi
  identify -format '%w %h %[channels] %z\n' "$png"
  # The same name again: the viewer asks before overwriting, and a Cancel keeps the file.
  before=$(stat -c %y "$png")
  export_plot && xdotool key Return && window_gone "$title" && answer_question Cancel || status=1
  [ "$(stat -c %y "$png")" = "$before" ] || { echo "the export overwrote without asking"; status=1; }
  python3 - "$dir/shown.rgb" "$dir/exported.rgb" <<'PY' || status=1
import sys
shown, exported = (open(p, "rb").read() for p in sys.argv[1:3])
w, h = 485, 492
assert len(shown) == len(exported) == w * h * 3, (len(shown), len(exported))
px = lambda d, x, y: d[(y * w + x) * 3:(y * w + x) * 3 + 3]
# The plot lies inside the viewport's frame, from (67, 2) to (483, 418) and
# less the scrollbars: there the jitter differs from draw to draw.
inside = lambda x, y: 67 <= x < 467 and 2 <= y < 402
axes_apart = sum(px(shown, x, y) != px(exported, x, y)
                 for y in range(h) for x in range(w) if not inside(x, y))
dark = lambda d: sum(1 for y in range(2, 402) for x in range(67, 467) if sum(px(d, x, y)) < 300)
a, b = dark(shown), dark(exported)
print("exported plot: %d pixels apart outside the points, %d dark points on screen, %d in the file"
      % (axes_apart, a, b))
sys.exit(0 if axes_apart == 0 and a > 1000 and abs(a - b) < 0.1 * a else 1)
PY
fi
xdotool windowfocus --sync "$main" key ctrl+q
wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
exit $status
