#!/bin/sh
# Installs the Debian packages the build, the tests and the screenshots need
# (the Python module and its tests and examples among them, and jsonschema,
# which checks the command line's JSON against its schemas), and the Windows
# stage (scripts/windows.sh): MinGW-w64, wine, Qt's host tools and what
# builds Qt for Windows from Debian's source package (scripts/windows-qt.sh,
# which needs the deb-src line added here), xdotool for the panel's run
# under wine, wine's own fonts (Tahoma, its system font, as Windows has it:
# the panel's run clicks where its controls are drawn in them), and NSIS
# for its installer; and the Debian package's checks (scripts/package.sh).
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
  python3-dev pybind11-dev python3-pytest python3-matplotlib python3-pandas python3-jsonschema \
  python3-venv python3-pip python3-setuptools python3-wheel python3-build python3-mypy \
  clang libclang-rt-14-dev \
  xvfb xauth imagemagick x11-utils xdotool strace openbox \
  g++-mingw-w64-x86-64-posix wine wine64 \
  dpkg-dev qt6-base-dev-tools ninja-build python3 xdotool nsis fonts-wine \
  file lintian appstream man-db"

# apt-get source needs the source packages of the archive the binary ones
# come from: the same URIs, suites and components, as deb-src.
# (deb822 in debian.sources, as Debian 12 installs it; else the one-line
# entries of sources.list).
DEB_SOURCES=/etc/apt/sources.list.d/debian.sources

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

# The deb822 stanza of DEB_SOURCES whose Types is deb, as deb-src.
deb_src_stanza() {
  awk 'BEGIN { RS = ""; FS = "\n" }
       $0 ~ /(^|\n)Types:[ \t]*deb([ \t]|$|\n)/ && $0 !~ /debian-security/ {
         for (i = 1; i <= NF; i++) {
           if ($i ~ /^Types:/) print "Types: deb-src"; else if ($i !~ /^#/) print $i
         }
         exit
       }' "$DEB_SOURCES"
}

need_update=""
if ! grep -rqs '^\(Types:.*\)\?deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: no deb-src line for apt-get source (run as root to add one)" >&2
    exit 1
  fi
  if [ -f "$DEB_SOURCES" ]; then
    deb_src=/etc/apt/sources.list.d/motavik2-deb-src.sources
    deb_src_stanza >"$deb_src"
  else
    deb_src=/etc/apt/sources.list.d/motavik2-deb-src.list
    sed -n 's/^deb \([^#]*\)/deb-src \1/p' /etc/apt/sources.list >"$deb_src" 2>/dev/null || true
  fi
  [ -s "$deb_src" ] || { rm -f "$deb_src"; echo "install-deps: no deb entry to make a deb-src one from" >&2; exit 1; }
  echo "install-deps: added $deb_src"
  need_update=yes
fi

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  [ -z "$need_update" ] || apt-get update -qq
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages:$missing (run as root to install them)" >&2
  exit 1
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq $APT_OPTIONS $missing >/dev/null
