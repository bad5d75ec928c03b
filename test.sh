#!/usr/bin/env bash
# Installs what is missing, builds Kestrel with warnings as errors, runs every test.
#
# Arguments of the form -DNAME=VALUE are CMake options for the build folder
# ./build-test (kept there for later runs, e.g. -DKESTREL_SANITIZE=ON); the
# others are handed to ctest (e.g. -R cli).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

kestrel_split_args "$@"
kestrel_install_packages "${KESTREL_PACKAGES[@]}"
kestrel_build build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_WERROR=ON \
  -- "${KESTREL_CMAKE_OPTIONS[@]}"

export QT_QPA_PLATFORM=offscreen
cd "$KESTREL_ROOT/build-test"
ctest --output-on-failure --parallel "$(nproc)" "${KESTREL_PASS_ARGS[@]}"
