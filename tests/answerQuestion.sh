# Sourced by the end-to-end tests: answers the viewer's question before
# marks that are not saved go, as a user would. fl_choice lays its buttons
# out from the right: Cancel (Escape), Save (Return), Discard.
# answer_question BUTTON: false when no question shows, or when it stays.
. "$(dirname "${BASH_SOURCE[0]}")/settle.sh"
answer_question() {
  question=$(window_shown bivhist-viewer)
  if [ -z "$question" ]; then
    echo "no question before the marks go"
    return 1
  fi
  eval "$(xdotool getwindowgeometry --shell "$question")"
  case "$1" in
    Cancel) xdotool windowfocus --sync "$question" key Escape ;;
    Save) xdotool windowfocus --sync "$question" key Return ;;
    Discard) xdotool mousemove --window "$question" $((WIDTH - 214)) $((HEIGHT - 24)) click 1 ;;
  esac
  window_gone bivhist-viewer "$question"
}
