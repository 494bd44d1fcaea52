# Shared by tools/test, tools/run and tools/bench: installs the Debian
# packages the project builds and tests with, when any is missing.
# What the viewer needs to build and run: all that tools/run installs, so
# that the first window on a new machine waits for no more than that.
BIVHIST_VIEWER_PACKAGES="cmake g++ make libfltk1.3-dev fluid libpng-dev libjpeg-dev libtiff-dev
  libgif-dev libmuparser-dev libgdal-dev libeigen3-dev libcairo2-dev"
# What the tests, the benchmarks and the package add.
BIVHIST_TEST_PACKAGES="libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps x11-utils
  python3-tifffile python3-numpy poppler-utils
  imagemagick python3 dpkg-dev lintian desktop-file-utils groff-base
  slurmctld slurmd slurm-client munge"
BIVHIST_PACKAGES="$BIVHIST_VIEWER_PACKAGES $BIVHIST_TEST_PACKAGES"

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
  cmake -S "$ROOT" -B "$ROOT/$dir" "$@" >/dev/null && cmake --build "$ROOT/$dir" -j "$(nproc)"
}
