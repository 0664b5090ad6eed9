#!/bin/sh
# Makes the Debian package from a configured build folder and checks it the
# way a user meets it: lintian finds no error, apt-get installs it, what it
# installed runs with the build folder out of every path (the programs, the
# Python module, the manual pages, the AppStream data), and apt-get purge
# leaves none of its files.
#
#   scripts/package.sh [BUILD_DIR]      (default: build)
#
# Run as root on a machine where the package may be installed and purged
# (CI, a container): an installed motavik2 package is replaced, then purged.
# The build folder is brought up to date, not rebuilt; the package is left
# in it (motavik2_VERSION_ARCH.deb).
# Exit status: 0 all good, 1 a check failed, 2 usage or set-up.
set -eu
cd "$(dirname "$0")/.."

build=${1:-build}
[ $# -le 1 ] || { echo "usage: scripts/package.sh [BUILD_DIR]" >&2; exit 2; }
[ -f "$build/CMakeCache.txt" ] || { echo "package: no $build/CMakeCache.txt: configure the build first" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "package: run as root: it installs and purges the package" >&2; exit 2; }
build=$(cd "$build" && pwd)
started=$(date +%s)

# apt-get waits for another apt or dpkg to finish rather than failing.
apt_lock="-oDPkg::Lock::Timeout=600"

fail() {
  echo "package: FAILED: $*" >&2
  exit 1
}
step() {
  echo "+ $*"
}

# Every check runs from an empty folder, with a plain PATH and nothing else
# of the caller's environment: only what the package installed is found.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
installed() {
  (cd "$scratch" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$scratch" XDG_RUNTIME_DIR="$scratch" \
     LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@")
}

step "cmake --build $build"
cmake --build "$build" -j"$(nproc)" >/dev/null

step "cpack -G DEB"
rm -f "$build"/motavik2_*.deb
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$build"/motavik2_*.deb)
version=$(dpkg-deb --field "$deb" Version)
echo "  $deb"
dpkg-deb --field "$deb" Version Depends | sed 's/^/  /'

step "lintian $(basename "$deb")"
# --fail-on error: warnings and notes are printed but pass; the notes it
# gives are explained where the package is made (cmake/debian-package.cmake).
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

step "apt-get install ./$(basename "$deb")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$apt_lock" "$deb" >/dev/null ||
  fail "apt-get install"
files=$(dpkg-query -L motavik2)

step "q7215ctl --version"
[ "$(installed sh -c 'command -v q7215ctl')" = /usr/bin/q7215ctl ] || fail "q7215ctl is not /usr/bin/q7215ctl"
out=$(installed q7215ctl --version) || fail "q7215ctl --version"
[ "$out" = "q7215ctl $version" ] || fail "q7215ctl --version says \"$out\", the package is $version"

step "q7215ctl simulate | q7215ctl id"
# shellcheck disable=SC2016 # the inner shell expands $port
out=$(installed timeout 60 sh -c 'q7215ctl simulate --print-port | { read -r port; q7215ctl --port "$port" id; }') ||
  fail "q7215ctl id against q7215ctl simulate: $out"
echo "$out" | sed 's/^/  /'
echo "$out" | grep -q "0x64C1" || fail "q7215ctl id did not read the board's identification"

step "python3 -c 'import q7215'"
out=$(installed python3 -c 'import q7215; print(q7215.__file__)') || fail "import q7215"
case "$out" in
  /usr/lib/python3/dist-packages/q7215/*) echo "  $out" ;;
  *) fail "q7215 imported from $out, not /usr/lib/python3/dist-packages" ;;
esac

step "motavik2 --version"
out=$(installed motavik2 --version) || fail "motavik2 --version"
[ "$out" = "motavik2 $version" ] || fail "motavik2 --version says \"$out\", the package is $version"

step "motavik2 --simulate --exit-after-ms 1500"
out=$(installed timeout 60 motavik2 --simulate --exit-after-ms 1500 2>&1) || fail "motavik2 --simulate: $out"
echo "$out" | grep -qx "link-state: OKAY!" || fail "the installed panel did not reach the simulated board: $out"

step "man -w q7215ctl motavik2"
installed man -w q7215ctl motavik2 | sed 's/^/  /' || fail "man -w"
[ "$(installed man -w q7215ctl)" = /usr/share/man/man1/q7215ctl.1.gz ] || fail "no manual page of q7215ctl"

step "appstreamcli validate --no-net"
# Offline: the screenshots' address is not fetched.
metainfo=$(printf '%s\n' "$files" | grep '^/usr/share/metainfo/.*\.metainfo\.xml$') || fail "no AppStream data"
installed appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate $metainfo"

step "the package's other files"
for f in /usr/share/bash-completion/completions/q7215ctl /usr/lib/udev/rules.d/60-q7215-demo.rules \
         /usr/share/applications/motavik2.desktop /usr/share/icons/hicolor/256x256/apps/motavik2.png \
         /usr/share/doc/motavik2/copyright /usr/share/doc/motavik2/README.md \
         /usr/lib/python3/dist-packages/q7215/__init__.pyi /usr/lib/python3/dist-packages/q7215/py.typed; do
  printf '%s\n' "$files" | grep -qxF "$f" || fail "the package lacks $f"
done
grep -q 'ENV{ID_MM_DEVICE_IGNORE}="1"' /usr/lib/udev/rules.d/60-q7215-demo.rules || fail "the udev rule lacks ID_MM_DEVICE_IGNORE"

step "apt-get purge motavik2"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$apt_lock" motavik2 >/dev/null || fail "apt-get purge"
left=""
for f in $files; do
  [ "$f" = /. ] && continue
  # A folder another package holds too stays, as it should.
  if [ -e "$f" ] || [ -L "$f" ]; then
    if [ ! -d "$f" ] || ! dpkg-query -S "$f" >/dev/null 2>&1; then
      left="$left $f"
    fi
  fi
done
[ -z "$left" ] || fail "left after the purge:$left"

echo "package: $(basename "$deb") made, checked, installed, run and purged in $(($(date +%s) - started)) s"
