#!/usr/bin/env bash
# Builds and runs every test: the native build (which also cross-builds the board side for
# PowerPC and runs its tests under qemu-ppc) and the native build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
status=0

cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_WERROR=ON -DQZ_WITH_PPC=ON >/dev/null
cmake --build build/host -j "$jobs"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"

echo "== sanitizer build =="
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" || status=1
echo "== native build and board (ppc) build =="
ctest --test-dir build/host --output-on-failure -j "$jobs" || status=1
echo "== linker fuzz target (30 s) =="
CXX=clang++ cmake -S board/messaging/lib/linker/fuzz -B build/fuzz -G Ninja >/dev/null
cmake --build build/fuzz
corpus=$(mktemp -d)
for m in build/host/ppc/tests/modules/exmodule build/host/ppc/tests/modules/unresmodule; do
  if [ -f "$m" ]; then powerpc-linux-gnu-strip -o "$corpus/$(basename "$m")" "$m"; fi
done
build/fuzz/linker_fuzz -max_total_time=30 -rss_limit_mb=1024 "$corpus" >build/fuzz/last_run.log 2>&1 ||
  { tail -40 build/fuzz/last_run.log; status=1; }
rm -rf "$corpus"
exit $status
