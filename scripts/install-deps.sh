#!/bin/sh
# Installs the Debian packages the build, the tests and the screenshots need
# (the Python module and its tests and examples among them), and the Windows
# stage (scripts/windows.sh): MinGW-w64 and wine, and the Debian package's
# checks (scripts/package.sh).
# Idempotent and quiet: does nothing when every package is already present.
#   scripts/install-deps.sh                installs what is missing
#   scripts/install-deps.sh --list         prints the packages, one a line
#   scripts/install-deps.sh --apt-options  prints the options apt-get install gets
# The last two let scripts/check-deps.sh see exactly what a fresh machine gets.
set -eu

PACKAGES="build-essential cmake pkg-config git \
  qt6-base-dev libqt6opengl6-dev libgl-dev \
  libcli11-dev nlohmann-json3-dev help2man \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  python3-dev pybind11-dev python3-pytest python3-matplotlib \
  clang libclang-rt-14-dev \
  xvfb xauth imagemagick x11-utils xdotool strace \
  g++-mingw-w64-x86-64-posix wine wine64 \
  file lintian appstream man-db"

# Recommended packages are not installed: whatever the build needs must be
# named above or be a dependency of something named above.
APT_OPTIONS="--no-install-recommends"

case "${1-}" in
  --list)
    for p in $PACKAGES; do echo "$p"; done
    exit 0 ;;
  --apt-options)
    echo "$APT_OPTIONS"
    exit 0 ;;
  "") ;;
  *)
    echo "usage: install-deps.sh [--list | --apt-options]" >&2
    exit 2 ;;
esac

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages:$missing (run as root to install them)" >&2
  exit 1
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq $APT_OPTIONS $missing >/dev/null
