#!/usr/bin/env bash
# Installs what is missing, builds Kestrel with warnings as errors, runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

kestrel_install_packages "${KESTREL_PACKAGES[@]}"
kestrel_build build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_WERROR=ON

export QT_QPA_PLATFORM=offscreen
cd "$KESTREL_ROOT/build-test"
ctest --output-on-failure --parallel "$(nproc)" "$@"
