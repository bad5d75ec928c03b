#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, any finding fatal) and runs each on the seed
# corpus for FUZZ_SECONDS (default 60). Fails on the first finding; the
# crashing input is left in build-fuzz/findings/.
set -euo pipefail
source "$(dirname "$0")/common.sh"

kestrel_install_packages clang libclang-rt-14-dev
seconds=${FUZZ_SECONDS:-60}
build="$KESTREL_ROOT/build-fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$KESTREL_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF
fi
targets=(fuzz_project_reader fuzz_data_line fuzz_line_catalogue)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

mkdir -p "$build/findings"
for target in "${targets[@]}"; do
  # libFuzzer adds what it finds to the first folder: a scratch copy, so the
  # seed corpus in the tree stays as it is.
  scratch=$(mktemp -d)
  cp "$KESTREL_ROOT"/tests/data/io/corpus/* "$scratch"/
  echo "== $target: ${seconds} s"
  log="$build/findings/$target.log"
  status=0
  "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" "$scratch" >"$log" 2>&1 || status=$?
  grep -E '^(stat::|Done|==[0-9]+==|SUMMARY|.*runtime error)' "$log" || true
  rm -rf "$scratch"
  if [ "$status" -ne 0 ]; then
    echo "$target found a fault (exit $status); see $log and $build/findings/" >&2
    exit 1
  fi
done
