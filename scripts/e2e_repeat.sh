#!/usr/bin/env bash
# Runs the native build's end-to-end stage several times in a row, as CI runs it (every case
# once, no retry), and stops at the first run with a failed case. Usage:
#   bash scripts/e2e_repeat.sh [RUNS [CTEST ARGS...]]
# RUNS is 10 by default; QZ_E2E_JOBS sets ctest's parallel jobs (one per processor by default,
# as scripts/test.sh runs the stage: each case runs several emulated boards), QZ_E2E_BUILD the
# build directory (build/host). Build first (scripts/test.sh, or the README's build commands).
# To check the suite under load, run it beside a build, for example
#   taskset -c 0,1 bash .ci/run & bash scripts/e2e_repeat.sh
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
shift || true
jobs=${QZ_E2E_JOBS:-$(nproc)}
build=${QZ_E2E_BUILD:-build/host}
logs=build/e2e-repeat
mkdir -p "$logs"
for i in $(seq 1 "$runs"); do
  t0=$EPOCHREALTIME
  if ! ctest --test-dir "$build" --output-on-failure -j "$jobs" -E '^ppc\.board_tests$' "$@" \
      >"$logs/run$i.log" 2>&1; then
    grep -E 'Failed|Timeout|tests passed' "$logs/run$i.log" || true
    echo "run $i of $runs failed: $logs/run$i.log"
    exit 1
  fi
  echo "run $i of $runs passed in $(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }') s"
done
echo "all $runs runs passed"
