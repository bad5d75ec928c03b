# Shared by run.sh and test.sh: install what is missing, configure, build.
# shellcheck shell=bash

KESTREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the build needs. Only missing ones are installed, so a
# second run touches nothing.
# qt6-base-dev brings Widgets, PrintSupport and Test; qt6-svg-dev the SVG writer;
# qt6-base-dev-tools the moc that the desktop program needs; pandoc renders the manual;
# pybind11-dev, python3-dev, python3-numpy and python3-pytest the Python module and its tests.
KESTREL_PACKAGES=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
                  qt6-base-dev qt6-base-dev-tools qt6-svg-dev pandoc
                  pybind11-dev python3-dev python3-numpy python3-pytest)

kestrel_missing_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  echo "${missing[@]}"
}

kestrel_install_packages() {
  local missing
  missing=$(kestrel_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Kestrel needs these Debian packages: $missing" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y $missing" >&2
    exit 1
  fi
  echo "Installing: $missing"
  apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
}

# Splits the scripts' arguments: every -DNAME=VALUE goes to CMake
# (KESTREL_CMAKE_OPTIONS), everything else to the program or to ctest
# (KESTREL_PASS_ARGS).
kestrel_split_args() {
  KESTREL_CMAKE_OPTIONS=()
  KESTREL_PASS_ARGS=()
  local arg
  for arg in "$@"; do
    case "$arg" in
      -D?*=*) KESTREL_CMAKE_OPTIONS+=("$arg") ;;
      *) KESTREL_PASS_ARGS+=("$arg") ;;
    esac
  done
}

# kestrel_build <build-dir> <default cmake options...> -- <user cmake options...>
# The defaults apply only when the build folder is first configured. Options
# the user gives are applied on top and, being kept in the folder's
# CMakeCache.txt, stay in force for every later run until given otherwise;
# a later run without options leaves the cache as it is.
kestrel_build() {
  local dir="$KESTREL_ROOT/$1"
  shift
  local defaults=() user=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    defaults+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  user=("$@")
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$KESTREL_ROOT" -B "$dir" "${defaults[@]}" "${user[@]}"
  elif [ ${#user[@]} -gt 0 ]; then
    cmake -S "$KESTREL_ROOT" -B "$dir" "${user[@]}"
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}
