# Shared by run.sh and test.sh: install what is missing, configure, build.
# shellcheck shell=bash

KESTREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the build needs. Only missing ones are installed, so a
# second run touches nothing.
# qt6-base-dev brings Widgets, PrintSupport and Test; qt6-svg-dev the SVG writer;
# qt6-base-dev-tools the moc that the desktop program needs.
KESTREL_PACKAGES=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
                  qt6-base-dev qt6-base-dev-tools qt6-svg-dev)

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

# kestrel_build <build-dir> [cmake options...]
kestrel_build() {
  local dir="$KESTREL_ROOT/$1"
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$KESTREL_ROOT" -B "$dir" "$@"
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}
