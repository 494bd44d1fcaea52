# Shared by tools/test, tools/run and tools/bench: installs the Debian
# packages the project builds and tests with, when any is missing.
BIVHIST_PACKAGES="cmake g++ make libfltk1.3-dev fluid libpng-dev libjpeg-dev libtiff-dev libgif-dev libmuparser-dev
  libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps imagemagick python3
  dpkg-dev lintian desktop-file-utils groff-base"

install_missing_packages() {
  local missing=""
  for p in $BIVHIST_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$ROOT/$dir" "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j "$(nproc)"
}
