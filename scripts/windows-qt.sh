#!/bin/sh
# Builds Qt 6 for 64-bit Windows from Debian's own source package
# (qt6-base, the version of the installed qt6-base-dev-tools, whose moc, rcc
# and uic are the host tools), with MinGW-w64, as static libraries: Core,
# Gui, Widgets and Test; the windows, offscreen and minimal platform
# plugins; the Fusion and Windows styles. Nothing else: no OpenGL, SQL,
# D-Bus, network, print support, concurrent, XML, examples or tests.
# Compiled with -fno-ipa-ra, as the programs that link it are
# (cmake/mingw-w64-x86_64.cmake).
#
# Once per machine: the result is kept in the machine's cache folder,
#   ${XDG_CACHE_HOME:-$HOME/.cache}/motavik2/qt6-windows/
# with a stamp file naming the version and the options it was built with.
# A later run whose version and options are the same does nothing; one
# whose differ builds it again.
#
#   scripts/windows-qt.sh [-jN]     prints the Qt folder (the find root
#                                   path of the panel's build) last
#
# Needs the deb-src line scripts/install-deps.sh adds. Exit status: 0 built
# or already there, 1 failed.
set -eu
jobs=${1:--j2}

say() { echo "windows-qt.sh: $*" >&2; }
fail() { echo "windows-qt.sh: $*" >&2; exit 1; }

cache=${XDG_CACHE_HOME:-$HOME/.cache}/motavik2
prefix=$cache/qt6-windows
triple=x86_64-w64-mingw32

version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null) ||
  fail "qt6-base-dev-tools is not installed (scripts/install-deps.sh installs it)"
compiler=$("$triple-g++-posix" -dumpfullversion) || fail "no $triple-g++-posix"

# What Qt is built with; a change to any of them builds it again.
options="-DCMAKE_BUILD_TYPE=Release
-DCMAKE_C_FLAGS=-fno-ipa-ra
-DCMAKE_CXX_FLAGS=-fno-ipa-ra
-DBUILD_SHARED_LIBS=OFF
-DQT_BUILD_EXAMPLES=OFF
-DQT_BUILD_TESTS=OFF
-DQT_BUILD_BENCHMARKS=OFF
-DFEATURE_tabletevent=OFF
-DFEATURE_opengl=OFF
-DFEATURE_dynamicgl=OFF
-DFEATURE_vulkan=OFF
-DFEATURE_direct2d=OFF
-DFEATURE_directwrite3=OFF
-DFEATURE_sql=OFF
-DFEATURE_dbus=OFF
-DFEATURE_network=OFF
-DFEATURE_printsupport=OFF
-DFEATURE_concurrent=OFF
-DFEATURE_xml=OFF
-DFEATURE_testlib=ON
-DFEATURE_widgets=ON
-DFEATURE_style_fusion=ON
-DFEATURE_style_windows=ON
-DFEATURE_style_windowsvista=OFF
-DFEATURE_jpeg=OFF
-DFEATURE_gif=OFF
-DFEATURE_ico=OFF
-DFEATURE_zstd=OFF
-DFEATURE_textmarkdownreader=OFF
-DFEATURE_textmarkdownwriter=OFF
-DFEATURE_textodfwriter=OFF
-DFEATURE_sessionmanager=ON"
stamp="qt6-base $version
$triple-g++-posix $compiler
$options"

if [ -f "$prefix/stamp" ] && [ "$(cat "$prefix/stamp")" = "$stamp" ]; then
  say "Qt $version for Windows already built in $prefix"
  echo "$prefix"
  exit 0
fi

say "building Qt $version for Windows into $prefix (once per machine)"
start=$(date +%s)
rm -rf "$prefix" "$cache/qt6-windows-work"
work=$cache/qt6-windows-work
mkdir -p "$work/src"
(cd "$work/src" && apt-get source -qq "qt6-base=$version" >/dev/null 2>&1) ||
  fail "apt-get source qt6-base=$version failed (is there a deb-src line? scripts/install-deps.sh adds it)"
src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$src" ] || fail "no qt6-base source folder in $work/src"

toolchain=$work/toolchain.cmake
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# shellcheck disable=SC2086
nice cmake -S "$src" -B "$work/build" -G Ninja --toolchain "$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  $options >"$work/configure.log" 2>&1 ||
  { tail -n 40 "$work/configure.log" >&2; fail "configuring Qt failed ($work/configure.log)"; }
configured=$(date +%s)
nice cmake --build "$work/build" "$jobs" >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; fail "building Qt failed ($work/build.log)"; }
built=$(date +%s)
nice cmake --install "$work/build" >"$work/install.log" 2>&1 ||
  { tail -n 20 "$work/install.log" >&2; fail "installing Qt failed ($work/install.log)"; }
printf '%s\n' "$stamp" >"$prefix/stamp"
rm -rf "$work"
say "Qt built in $(( $(date +%s) - start )) s (configure $(( configured - start )) s, build $(( built - configured )) s); $(du -sh "$prefix" | cut -f1) in $prefix"
echo "$prefix"
