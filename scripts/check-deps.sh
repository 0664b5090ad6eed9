#!/bin/sh
# Checks that scripts/install-deps.sh would bring every package the
# configured build found onto a fresh machine, without needing one.
#
# Every CMake package folder that the build found under /usr (the *_DIR:PATH
# entries of BUILD_DIR/CMakeCache.txt), the Python headers the module was
# built with, and the Python modules its tests, the package's build and the
# examples import (pytest, pandas, pip, mypy, matplotlib, ...) belong to a Debian package here; that
# package must be in what apt installs for install-deps.sh's list: the list
# closed over Depends (and over Recommends only when install-deps.sh lets apt
# install them). A package that only arrived here some other way, say as a
# recommendation, is reported with the folder that needed it.
#
#   scripts/check-deps.sh BUILD_DIR
# Exit status: 0 all covered, 1 something is not, 2 usage or tool failure.
set -eu
cd "$(dirname "$0")/.."

if [ $# -ne 1 ]; then
  echo "usage: scripts/check-deps.sh BUILD_DIR" >&2
  exit 2
fi
cache=$1/CMakeCache.txt
[ -f "$cache" ] || { echo "check-deps: no $cache: configure the build first" >&2; exit 2; }

packages=$(sh scripts/install-deps.sh --list)
case "$(sh scripts/install-deps.sh --apt-options)" in
  *--no-install-recommends*) recommends=--no-recommends ;;
  *) recommends= ;;
esac

# Every package apt would install for the list: lines not starting with a
# blank name a package (its dependencies follow indented); ":amd64" and the
# like are dropped.
# shellcheck disable=SC2086
closure=$(apt-cache depends --recurse $recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances $packages 2>/dev/null |
          grep -v '^[[:space:]]' | sed 's/:.*//' | sort -u)
if [ -z "$closure" ]; then
  echo "check-deps: apt-cache knows none of install-deps.sh's packages (run apt-get update)" >&2
  exit 2
fi

in_closure() {
  printf '%s\n' "$closure" | grep -qxF "$1"
}

# The packages owning PATH, one a line, without their architecture.
owners_of() {
  dpkg -S "$1" 2>/dev/null | grep -v '^diversion ' | sed -n '1{s/: \/.*//;p;}' |
    tr ',' '\n' | sed 's/^ *//; s/:.*//' | grep -v '^$' || true
}

folders=0
missing=""

# Adds to $missing when no package of the closure owns PATH (found for WHAT).
check_owner() {
  owners=$(owners_of "$1")
  if [ -z "$owners" ]; then
    missing="$missing  no package owns $1: installed by hand?$nl"
    return
  fi
  for o in $owners; do
    if in_closure "$o"; then return; fi
  done
  missing="$missing  $(printf '%s\n' "$owners" | paste -sd, - | sed 's/,/, /g') (for $2)$nl"
}
nl='
'
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  name=${entry%%_DIR:PATH=*}
  dir=${entry#*_DIR:PATH=}
  [ -d "$dir" ] || continue
  # A folder may be shared by many packages; the configuration file in it
  # belongs to the one that provides the CMake package.
  lower=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')
  target=$dir
  for f in "$dir/${name}Config.cmake" "$dir/${lower}-config.cmake" \
           "$dir"/*Config.cmake "$dir"/*-config.cmake; do
    if [ -f "$f" ]; then target=$f; break; fi
  done
  folders=$((folders + 1))
  check_owner "$target" "$dir"
done <<EOF_CACHE
$(grep -E '^[^:=#]+_DIR:PATH=/usr(/|$)' "$cache" || true)
EOF_CACHE

# The Python the module was built for: its headers, and the modules the
# module's tests (pytest, pandas, and for the install into a virtual
# environment ensurepip, pip, setuptools, wheel and mypy), the package's
# wheel (build) and the examples (matplotlib) import.
python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$cache")
include=$(sed -n 's/^_Python3_INCLUDE_DIR:INTERNAL=//p' "$cache")
if [ -n "$include" ] && [ -f "$include/Python.h" ]; then
  folders=$((folders + 1))
  check_owner "$include/Python.h" "the Python module's headers"
fi
if [ -n "$python" ] && [ -x "$python" ]; then
  for module in pytest matplotlib pandas ensurepip pip setuptools wheel build mypy; do
    folders=$((folders + 1))
    if file=$("$python" -c "import $module; print($module.__file__)" 2>/dev/null); then
      check_owner "$file" "Python module $module"
    else
      missing="$missing  $python cannot import $module$nl"
    fi
  done
fi

if [ -n "$missing" ]; then
  echo "check-deps: scripts/install-deps.sh does not install what the build in $1 found:" >&2
  printf '%s' "$missing" >&2
  echo "check-deps: add the package(s) to its list" >&2
  exit 1
fi
echo "check-deps: all $folders package folders and Python files the build in $1 found come from packages scripts/install-deps.sh installs"
