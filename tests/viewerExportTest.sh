#!/bin/bash
# An export end to end: the viewer, started in another folder, opens a 16-bit
# TIFF; the user computes, zooms in twice and presses Export PNG... The first
# chooser is cancelled and must write nothing; the second takes the proposed
# name, which must put IMAGE-plot.png beside the image; a third asks before
# overwriting it and, told no, keeps it. The file must hold what the dialog
# shows, pixel for pixel, the points' jitter too, without the scrollbars and
# with a title to each axis.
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
  import -window "$dialog" -depth 8 "rgb:$dir/shown.rgb"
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
  python3 - "$dir/shown.rgb" "$dir/exported.rgb" "$png" <<'PY' || status=1
import sys
shown, exported = (open(p, "rb").read() for p in sys.argv[1:3])
# Zoomed in twice, the viewport (75, 45, 420 x 420, a frame 2 pixels wide)
# shows both scrollbars, 16 pixels wide, inside its frame; the picture
# leaves their columns and rows out of the Y axis, the viewport and the X
# axis, and holds the Y title's column at its left and the X title's row
# below the X axis.
title = 18
columns = [c for c in range(10, 495) if not 477 <= c < 493]
rows = [r for r in range(45, 505) if not 447 <= r < 463]
w, h = title + len(columns), len(rows) + title
assert len(shown) == 660 * 625 * 3, len(shown)
assert len(exported) == w * h * 3, ("the picture is not %d x %d" % (w, h), len(exported), sys.argv[3])
px = lambda d, width, x, y: d[(y * width + x) * 3:(y * width + x) * 3 + 3]
apart = sum(px(exported, w, title + i, j) != px(shown, 660, c, r)
            for j, r in enumerate(rows) for i, c in enumerate(columns))
dark = lambda d, width, xs, ys: sum(1 for y in ys for x in xs if sum(px(d, width, x, y)) < 300)
points = dark(shown, 660, range(77, 477), range(47, 447))
y_title = dark(exported, w, range(title), range(402))
x_title = dark(exported, w, range(title + 65, w), range(len(rows), h))
print("exported plot: %d pixels apart from the screen's, %d dark points, %d and %d dark pixels "
      "in the X and Y titles" % (apart, points, x_title, y_title))
sys.exit(0 if apart == 0 and points > 1000 and x_title > 20 and y_title > 20 else 1)
PY
fi
xdotool windowfocus --sync "$main" key ctrl+q
wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
exit $status
