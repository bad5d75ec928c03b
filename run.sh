#!/usr/bin/env bash
# Installs what is missing, builds Kestrel and starts it. Without a display
# (or before the desktop program is built) it runs a headless demo instead.
#
# Arguments of the form -DNAME=VALUE are CMake options for the build folder
# ./build (kept there for later runs, e.g. -DCMAKE_BUILD_TYPE=Debug); the
# others are handed to the desktop program (project files to open).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

kestrel_split_args "$@"
kestrel_install_packages "${KESTREL_PACKAGES[@]}"
kestrel_build build -DCMAKE_BUILD_TYPE=Release -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF \
  -- "${KESTREL_CMAKE_OPTIONS[@]}"

bin="$KESTREL_ROOT/build/bin"
if [ -x "$bin/kestrel" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/kestrel" "${KESTREL_PASS_ARGS[@]}"
fi

if [ -x "$bin/kestrel-cli" ]; then
  if [ -x "$bin/kestrel" ]; then
    echo "No display found: running a headless demo with kestrel-cli instead of the desktop program."
  else
    echo "The desktop program is not built yet: running a headless demo with kestrel-cli."
  fi
  # Kept beside run.sh, so the user can open the result after the demo.
  demo="$KESTREL_ROOT/kestrel-demo"
  mkdir -p "$demo"
  set -x
  "$bin/kestrel-cli" simulate --model 1 --sticks "$demo/sticks.dat"
  { set +x; } 2>/dev/null
  echo "The stick list is kept in $demo/sticks.dat; its first lines:"
  head -n 10 "$demo/sticks.dat"
  exit 0
fi
echo "Nothing runnable is built yet: neither the desktop program nor kestrel-cli exists." >&2
exit 1
