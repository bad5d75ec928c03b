#!/usr/bin/env bash
# Installs what is missing, builds Kestrel and starts it. Without a display
# (or before the desktop program is built) it runs a headless demo instead.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

kestrel_install_packages "${KESTREL_PACKAGES[@]}"
kestrel_build build -DCMAKE_BUILD_TYPE=Release -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF

bin="$KESTREL_ROOT/build/bin"
if [ -x "$bin/kestrel" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/kestrel" "$@"
fi

if [ -x "$bin/kestrel-cli" ]; then
  if [ -x "$bin/kestrel" ]; then
    echo "No display found: running a headless demo with kestrel-cli instead of the desktop program."
  else
    echo "The desktop program is not built yet: running a headless demo with kestrel-cli."
  fi
  demo=$(mktemp -d)
  trap 'rm -rf "$demo"' EXIT
  set -x
  "$bin/kestrel-cli" simulate --model 1 --sticks "$demo/sticks.dat"
  { set +x; } 2>/dev/null
  echo "First lines of the stick list written to $demo/sticks.dat:"
  head -n 10 "$demo/sticks.dat"
  exit 0
fi
echo "Nothing runnable is built yet: neither the desktop program nor kestrel-cli exists." >&2
exit 1
