#!/bin/bash
# Three plots of a six-band stack, end to end: the viewer opens the stack on
# red against near infrared, View > New plot (Ctrl+N) opens two more, set to
# coastal against blue and green against short-wave infrared. A stroke over
# the vegetation's cluster in the first must show, at its release, as red
# points in the two others, on the vegetation's cluster there and nowhere
# else, and in the image on the field's disc; each window's title names its
# channels. Undo (Ctrl+Z) must take the red away from every plot.
# BIVHIST_LOOK=FOLDER keeps the screenshots there.
# VIEWER MAKESTACK
set -u
viewer="$1" makestack="$2"
. "$(dirname "$0")/answerQuestion.sh"
. "$(dirname "$0")/settle.sh"
dir=$(mktemp -d)
export HOME="$dir/home" && mkdir -p "$HOME"
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
"$makestack" "$dir/stack.tif" "$dir/stack.rgb" >/dev/null
look="${BIVHIST_LOOK:-}"

"$viewer" -x 3 -y 4 "$dir/stack.tif" 2>"$dir/stderr" &
pid=$!
first=$(window_shown 'Bivariate histogram')
main=$(window_shown "bivhist-viewer: $dir/stack.tif")
status=0

# new_plot X Y: Ctrl+N in the image window, the new dialog's fields typed
# and its Compute pressed; prints the new window's id.
new_plot() {
  xdotool windowraise "$main"
  xdotool mousemove --window "$main" 100 100 key ctrl+n
  local new
  # The first plot keeps its bare title until the key is handled.
  new=$(new_window_shown 'Bivariate histogram' "$first" ${second:-}) || return 1
  xdotool windowraise "$new"
  xdotool mousemove --window "$new" 110 22 click 1 key ctrl+a type "$1"
  xdotool mousemove --window "$new" 240 22 click 1 key ctrl+a type "$2"
  xdotool mousemove --window "$new" 330 22 click 1
  settled "$main" >&2 || return 1
  echo "$new"
}

# Where the windows go: side by side where the screen is wide enough.
eval "$(xdotool getdisplaygeometry --shell)"
second=$(new_plot 0 1) || status=1
third=$(new_plot 2 5) || status=1
if [ "$WIDTH" -ge 1900 ]; then
  xdotool windowmove "$first" 500 0 windowmove "$second" 1170 0 windowmove "$third" 500 660
fi

title() { xdotool getwindowname "$1"; }
# The stack's pages are named by their sample, one up from the channel.
for pair in "$first:4:3" "$second:1:0" "$third:5:2"; do
  IFS=: read -r id y x <<<"$pair"
  want="Bivariate histogram: sample $((y + 1)) (channel $y) against sample $((x + 1)) (channel $x)"
  got=$(title "$id")
  [ "$got" = "$want" ] || { echo "window $id is titled '$got', not '$want'"; status=1; }
done

# The plot's viewport as raw RGB, the window raised over the others first.
plot_rgb() {
  xdotool windowraise "$1"
  settled "$main" >&2
  import -window "$1" -crop 416x416+77+47 -depth 8 "rgb:$2"
}

# blobs FILE: the dark clusters of points in a plot's picture, one a line:
# centre x, centre y (in the window) and their count of pixels, largest first.
blobs() {
  python3 - "$1" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
w = h = 416
dark = {(i % w, i // w) for i in range(w * h) if sum(d[i * 3:i * 3 + 3]) < 200}
seen, found = set(), []
for p in dark:
    if p in seen: continue
    stack, part = [p], []
    seen.add(p)
    while stack:
        x, y = stack.pop(); part.append((x, y))
        for dx in range(-3, 4):
            for dy in range(-3, 4):
                q = (x + dx, y + dy)
                if q in dark and q not in seen: seen.add(q); stack.append(q)
    if len(part) > 20:
        found.append((len(part), sum(x for x, _ in part) / len(part), sum(y for _, y in part) / len(part)))
for n, x, y in sorted(found, reverse=True):
    print(int(x + 77.5), int(y + 47.5), n)
PY
}

# red_where FILE X Y: the red points of a plot's picture, and those of them
# farther than 12 pixels from (X, Y).
red_where() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
cx, cy = int(sys.argv[2]) - 77, int(sys.argv[3]) - 47
red = far = 0
for i in range(416 * 416):
    if d[i * 3:i * 3 + 3] == b"\xff\x00\x00":
        red += 1
        x, y = i % 416, i // 416
        far += (x - cx) ** 2 + (y - cy) ** 2 > 144
print(red, far)
PY
}

# The cluster of a cover in a plot: the blob nearest to where its values
# put it. The stack's bands (as tests/makeBandStack.cxx writes them) span
# from the lowest cover's value less its noise to the saturated 65535.
cover_blob() {
  local id=$1 vx=$2 lx=$3 vy=$4 ly=$5
  plot_rgb "$id" "$dir/blob.rgb"
  local ex ey
  ex=$(awk -v v="$vx" -v l="$lx" 'BEGIN { printf "%d", 77 + (v - l) * 416 / (65535 - l) }')
  ey=$(awk -v v="$vy" -v l="$ly" 'BEGIN { printf "%d", 47 + 416 - (v - l) * 416 / (65535 - l) }')
  blobs "$dir/blob.rgb" | awk -v x="$ex" -v y="$ey" '
    { d = ($1 - x) ^ 2 + ($2 - y) ^ 2; if (best == "" || d < best) { best = d; at = $1 " " $2 } }
    END { print at }'
}

# Vegetation: red 8300, near infrared 20000; coastal 8000, blue 8200; green
# 9500, short-wave infrared 13000. The lowest of each band: water's or the
# vegetation's, less 300.
read -r vx vy < <(cover_blob "$first" 8300 7700 20000 7200)
read -r bx by < <(cover_blob "$second" 8000 7700 8200 7900)
read -r gx gy < <(cover_blob "$third" 9500 8700 13000 7000)
echo "vegetation at ($vx, $vy), ($bx, $by) and ($gx, $gy) in the three plots"

# A stroke over the vegetation's cluster in the first plot, with Round
# brush: the pen's 8 pixels on screen reach 2 pixels past the cluster, and
# the soil's is 20 away.
xdotool windowraise "$first"
xdotool mousemove --window "$first" 577 345 click 1
xdotool mousemove --window "$first" "$((vx - 2))" "$vy" mousedown 1
for dx in -1 0 1 2; do
  xdotool mousemove --window "$first" "$((vx + dx))" "$vy"; sleep 0.02
done
xdotool mouseup 1
settled "$main" || status=1
[ -n "$look" ] && import -window root "$look/linked-plots.png"

for pair in "second:$second:$bx:$by" "third:$third:$gx:$gy"; do
  IFS=: read -r name id x y <<<"$pair"
  plot_rgb "$id" "$dir/$name.rgb"
  read -r red far < <(red_where "$dir/$name.rgb" "$x" "$y")
  echo "the $name plot shows $red red pixels, $far of them away from the vegetation"
  if [ "$red" -lt 20 ] || [ "$far" != 0 ]; then status=1; fi
done

# The field's disc in the image is marked: red, the field showing through
# the mark at transparency 0.3.
xdotool windowraise "$main"
settled "$main" || status=1
import -window "$main" -crop 380x280+50+45 -depth 8 "rgb:$dir/image.rgb"
read -r inside outside < <(python3 - "$dir/image.rgb" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
inside = outside = 0
for i in range(380 * 280):
    r, g, b = d[i * 3:i * 3 + 3]
    if r > 140 and g < 70 and b < 70:
        x, y = i % 380, i // 380
        if (x - 250) ** 2 + (y - 100) ** 2 < 62 * 62: inside += 1
        else: outside += 1
print(inside, outside)
PY
)
echo "the image shows $inside marked pixels on the field, $outside elsewhere"
if [ "$inside" -lt 5000 ] || [ "$outside" != 0 ]; then status=1; fi

# Undo reaches every plot: each shows no red within 20 s.
xdotool windowraise "$main"
xdotool mousemove --window "$main" 100 100 key ctrl+z
no_red() {
  import -window "$1" -crop 416x416+77+47 -depth 8 "rgb:$dir/undone.rgb"
  read -r red far < <(red_where "$dir/undone.rgb" 0 0)
  [ "$red" = 0 ]
}
for pair in "second:$second" "third:$third"; do
  IFS=: read -r name id <<<"$pair"
  xdotool windowraise "$id"
  if within 20 no_red "$id"; then echo "after the undo the $name plot shows no red"
  else echo "after the undo the $name plot still shows $red red pixels"; status=1; fi
done

# Closing the second plot leaves the others; quitting asks nothing, the
# marks as they were.
xdotool windowraise "$second"
xdotool mousemove --window "$second" 577 557 click 1
window_gone 'Bivariate histogram: sample 2 (channel 1) against sample 1 (channel 0)' "$second" || status=1
xdotool windowfocus --sync "$main" key ctrl+q
wait $pid || { echo "viewer exited with $?"; cat "$dir/stderr"; status=1; }
pid=
exit $status
