#!/bin/bash
# The statistics end to end: the viewer on its demo image, Compute, the red
# disc's cluster painted red and the green square's blue; View > Statistics
# (Ctrl+T) shows a row a class; File > Export statistics... writes the CSV
# beside the image's name, whose rows must hold the two regions' pixels and
# values and add up to the image. BIVHIST_LOOK=FOLDER keeps a screenshot of
# the table and the CSV there. File > Export figures... writes the
# colocalization and signatures beside it, which must agree with them.
# VIEWER fltk|gtk: the file chooser, FLTK's own or GTK's.
set -u
viewer=$(realpath "$1")
. "$(dirname "$0")/answerQuestion.sh"
. "$(dirname "$0")/settle.sh"
. "$(dirname "$0")/chooser.sh"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
use_chooser "$2" "$dir/home"
(cd "$dir" && HOME="$dir/home" exec "$viewer" 2>"$dir/stderr") &
pid=$!
dialog=$(xdotool search --sync --onlyvisible --name '^Bivariate histogram$' | head -1)
main=$(xdotool search --sync --onlyvisible --name '^bivhist-viewer: demo image$' | head -1)
click() { xdotool mousemove --window "$dialog" "$1" "$2" click 1; }

click 330 22                      # Compute: channels 0 and 1
xdotool mousemove --window "$dialog" 620 155 click 1 key End BackSpace BackSpace BackSpace type --delay 20 "50"

# Four strokes across the box within 31 of a cluster's centre.
paint_cluster() {
  for dy in -24 -8 8 24; do
    local y; y=$(screen_y $(($2 + dy)))
    xdotool mousemove --window "$dialog" "$(screen_x $(($1 - 31)))" "$y" mousedown 1
    for v in $(seq $(($1 - 27)) 4 $(($1 + 31))); do
      xdotool mousemove --window "$dialog" "$(screen_x "$v")" "$y"; sleep 0.02
    done
    xdotool mouseup 1
  done
}

paint_cluster 205 60              # the red disc, in red
click 577 107                     # the colour menu: Blue, three below Red
xdotool key Down Down Down Return
paint_cluster 60 195              # the green square, in blue

xdotool windowfocus --sync "$main" key ctrl+t
table=$(xdotool search --sync --onlyvisible --name '^Statistics$' | head -1)
settled "$main" || status=1
if [ -n "${BIVHIST_LOOK:-}" ]; then
  mkdir -p "$BIVHIST_LOOK" && import -window "$table" "$BIVHIST_LOOK/statistics.png"
fi

xdotool windowfocus --sync "$main" key alt+f x
chooser_shown 'Export the statistics as CSV' >/dev/null && xdotool key Return
csv="$dir/demo image-statistics.csv"
status=0
if ! file_written "$csv"; then
  echo "no statistics were exported"; ls -la "$dir"; status=1
else
  [ -n "${BIVHIST_LOOK:-}" ] && cp "$csv" "$BIVHIST_LOOK/statistics.csv"
  python3 - "$csv" <<'PY' || status=1
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
header, body = rows[0], {r[0]: r for r in rows[1:]}
assert header[:3] == ["class", "pixels", "share"], header
assert header[3:7] == ["channel 0 (red) mean", "channel 0 (red) sd", "channel 0 (red) min",
                       "channel 0 (red) max"], header
assert sorted(body) == ["Blue", "Red", "Unmarked"], sorted(body)
pixels = {k: int(r[1]) for k, r in body.items()}
assert sum(pixels.values()) == 380 * 280, pixels
mean = lambda k, c: float(body[k][3 + 4 * c])
# Each region's cluster centre, give or take the noise's spread of 9.
for name, centre in (("Red", (205, 60, 50)), ("Blue", (60, 195, 90))):
    assert pixels[name] > 5000, (name, pixels[name])
    assert abs(float(body[name][2]) - pixels[name] / (380 * 280)) < 1e-12
    for c in range(3):
        assert abs(mean(name, c) - centre[c]) < 3, (name, c, mean(name, c))
        assert 0 < float(body[name][4 + 4 * c]) < 15, (name, c, body[name])
print("exported: red %d pixels, blue %d, unmarked %d; red means %.1f %.1f %.1f"
      % (pixels["Red"], pixels["Blue"], pixels["Unmarked"], mean("Red", 0), mean("Red", 1), mean("Red", 2)))
PY
  # File > Export figures...: the colocalization of the plotted pair and
  # the signatures, each class's means those of the statistics to the last
  # digit, and the two regions, far apart in every channel, told apart.
  xdotool windowfocus --sync "$main" key alt+f f
  chooser_shown 'Export the colocalization and signatures as CSV' >/dev/null && xdotool key Return
  figures="$dir/demo image-figures.csv"
  file_written "$figures" || { echo "no figures were exported"; ls -la "$dir"; status=1; }
  [ -n "${BIVHIST_LOOK:-}" ] && cp "$figures" "$BIVHIST_LOOK/figures.csv"
  python3 - "$csv" "$figures" <<'PY' || status=1
import csv, sys
statistics = {r[0]: r for r in list(csv.reader(open(sys.argv[1], newline="")))[1:]}
sections, table = [], None
for row in csv.reader(open(sys.argv[2], newline="")):
    if not row:
        table = None
    elif table is None:
        table = {"title": row[0], "rows": []}
        sections.append(table)
    else:
        table["rows"].append(row)
assert [t["title"] for t in sections] == [
    "Colocalization of channel 0 (red) (X) and channel 1 (green) (Y), Costes' thresholds",
    "Class signatures", "Separations"], [t["title"] for t in sections]
coloc = {r[0]: r for r in sections[0]["rows"]}
assert coloc["Class"][2] == "Pearson r", coloc["Class"]
assert sorted(coloc) == ["Blue", "Class", "Red", "Unmarked", "Whole image"], sorted(coloc)
assert int(coloc["Whole image"][1]) == 380 * 280
assert -1 <= float(coloc["Whole image"][2]) <= 1
signatures = {r[0]: r for r in sections[1]["rows"]}
for name in ("Red", "Blue"):
    assert signatures[name][2] == "usable", signatures[name]
    for c in range(3):
        assert signatures[name][3 + c] == statistics[name][3 + 4 * c], (name, c)
separations = {r[0]: r for r in sections[2]["rows"]}
assert float(separations["Red - Blue"][1]) > 1.9 and separations["Red - Blue"][5] == "yes", separations
print("figures: whole image r %s, red-blue JM %s" % (coloc["Whole image"][2], separations["Red - Blue"][1]))
PY
fi
# The marks changed since the image opened: quitting asks first.
xdotool windowfocus --sync "$main" key ctrl+q
answer_question Discard || status=1
wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
exit $status
