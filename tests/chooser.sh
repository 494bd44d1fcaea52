# Sourced by the end-to-end tests that go through a file chooser. FLTK's
# Fl_Native_File_Chooser shows GTK's chooser where it can load GTK 2, and its
# own where it cannot or where the option FNFCUsesGTK in
# $HOME/.fltk/fltk.org/fltk.prefs is 0; each such test runs with each. The
# choosers are driven only by what both offer alike: the name the viewer
# proposes, taken with Return, and Escape. Typing into them races their
# completion of the name, which rewrites the field as it goes.
. "$(dirname "${BASH_SOURCE[0]}")/settle.sh"

# use_chooser KIND HOME: the viewer started with HOME shows KIND's chooser
# (fltk or gtk), and nothing the user's own chooser remembers. Where FLTK
# cannot use GTK, a test of its chooser ends as skipped (77).
use_chooser() {
  chooser_kind="$1"
  local uses_gtk=0
  if [ "$chooser_kind" = gtk ]; then
    uses_gtk=1
    # The libraries FLTK 1.3 tries, and a symbol it needs that only GTK 2
    # has: with GTK 3 alone it says so and shows its own chooser.
    if ! python3 -c '
import ctypes, sys
for name in ("libgtk-x11-2.0.so", "libgtk-x11-2.0.so.0", "libgtk-3.so", "libgtk-3.so.0"):
    try:
        if hasattr(ctypes.CDLL(name), "gdk_x11_drawable_get_xid"):
            sys.exit(0)
    except OSError:
        pass
sys.exit(1)'; then
      echo "skipped: no GTK here that FLTK can show its chooser with (GTK 2)"
      exit 77
    fi
  fi
  # GTK's chooser keeps its recent files there, and warns where it cannot.
  mkdir -p "$2/.fltk/fltk.org" "$2/.local/share"
  printf '; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:%d\n' \
    "$uses_gtk" >"$2/.fltk/fltk.org/fltk.prefs"
}

# chooser_shown TITLE: the id of the chooser once it is mapped and has the
# keyboard; false when none shows within 20 s, or when it is not the kind
# asked for (FLTK names its windows' class FLTK, GTK after the program).
chooser_shown() {
  local id
  id=$(window_shown "$1")
  [ -n "$id" ] || { echo "no chooser '$1' showed" >&2; return 1; }
  local fltk=no fltk_windows=
  fltk_classed() { fltk_windows=$(windows_found --class '^FLTK$'); }
  within 20 fltk_classed
  echo "$fltk_windows" | grep -qx "$id" && fltk=yes
  if [ "$fltk" != "$([ "$chooser_kind" = fltk ] && echo yes || echo no)" ]; then
    echo "the chooser '$1' is not $chooser_kind's" >&2
    return 1
  fi
  xdotool windowfocus --sync "$id"
  echo "$id"
}
