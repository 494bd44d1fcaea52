# Sourced by the end-to-end tests: waits, before a screenshot or a check,
# until the viewer has handled every event sent to it so far and drawn what
# they changed. X hands a client its events in order, and FLTK draws every
# damaged window before it waits for more; so once the status line shows the
# pixel under a pointer moved there last, all that came before is handled
# and drawn. The pointer goes over the image window's picture, away from the
# plot, to one of two places whose readouts differ.

status_line() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window "$1" -crop "${WIDTH}x34+0+$((HEIGHT - 34))" -depth 8 rgb:- | md5sum
}

# within SECONDS COMMAND...: true once COMMAND is, tried ten times a second.
within() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

status_line_is_not() { [ "$(status_line "$1")" != "$2" ]; }

# settled MAIN: false when the status line does not change within 20 s.
settled() {
  local before x=100 y=100
  before=$(status_line "$1")
  # Away from where the pointer is, whose readout the line may show already.
  # (xdotool's getwindowgeometry counts a window manager's frame twice.)
  local left top
  read -r left top < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 }
    /Absolute upper-left Y/ { y = $4 } END { print x, y }')
  eval "$(xdotool getmouselocation --shell)"
  [ $((X - left)) = $x ] && [ $((Y - top)) = $y ] && x=200 y=150
  xdotool mousemove --window "$1" $x $y
  within 20 status_line_is_not "$1" "$before" && return 0
  echo "the viewer did not settle: its status line stayed as it was" >&2
  return 1
}

# windows_found SEARCH...: the windows `xdotool search SEARCH...` finds, one
# a line; false when it could not tell. It dies of a BadWindow when a window
# goes while it searches, as a closing chooser's do.
windows_found() {
  local found
  found=$(xdotool search "$@" 2>&1)
  case "$found" in *"X Error"*) return 1 ;; esac
  [ -n "$found" ] && echo "$found"
  return 0
}

windows_named() { windows_found --onlyvisible --name "^$1\$"; }

# window_shown TITLE: the id of the first window of that title once one
# shows, within 20 s.
window_shown() {
  local ids=
  shows() { ids=$(windows_named "$1") && [ -n "$ids" ]; }
  within 20 shows "$1" && echo "$ids" | head -1
}

# new_window_shown TITLE ID...: the id of a window of that title that is
# none of the IDs, once one shows, within 20 s. For a window a key opens,
# where one of that title may be there already until the key is handled.
new_window_shown() {
  local title=$1 ids= id
  shift
  fresh() {
    ids=$(windows_named "$title") || return 1
    for id in "$@"; do ids=$(echo "$ids" | grep -vx "$id"); done
    [ -n "$ids" ]
  }
  within 20 fresh "$@" && echo "$ids" | head -1
}

not_shown() {
  local ids
  ids=$(windows_named "$1") && ! echo "$ids" | grep -qx "${2:-[0-9][0-9]*}"
}

# window_gone TITLE [ID]: true once no window of that title shows (or not
# the window ID, where another of that title may follow it), within 20 s.
window_gone() {
  within 20 not_shown "$@" && return 0
  echo "the window '$1' is still there" >&2
  return 1
}

# file_written PATH: true once PATH holds something, within 30 s (a chooser
# can take seconds to close under the sanitizers).
file_written() { within 30 test -s "$1"; }

# Window positions of the demo image's values in a fresh plot of channels 0
# and 1: the view is 416 pixels square at (77, 47), channel 0 spans 11..232
# and channel 1 17..223, and integer values are spread over their cell.
screen_x() { awk -v v="$1" 'BEGIN { c = 416 / 221; printf "%d", 77 + (v - 11) * (416 - c) / 221 + 0.5 }'; }
screen_y() { awk -v v="$1" 'BEGIN { c = 416 / 206; printf "%d", 47 + 416 - (v - 17) * (416 - c) / 206 + 0.5 }'; }
