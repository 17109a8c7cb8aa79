#!/usr/bin/env bash
# Builds and runs every test: the native build (which also cross-builds the board side for
# PowerPC and runs its tests under qemu-ppc; natively it runs the end-to-end tests) and the
# native build with AddressSanitizer and UndefinedBehaviorSanitizer (the unit tests, and the
# end-to-end tests that run the native board). Prints at its end how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."

# stage NAME COMMAND...: runs COMMAND and records how long it took under NAME.
stage_names=()
stage_secs=()
stage() {
  local name=$1 t0=$EPOCHREALTIME rc=0
  shift
  "$@" || rc=$?
  stage_names+=("$name")
  stage_secs+=("$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')")
  return $rc
}
# The test stages' ctest output, kept for the slowest cases at the end.
test_logs=build/test-logs
mkdir -p "$test_logs"
rm -f "$test_logs"/*.log
# logged NAME COMMAND...: runs COMMAND with its output shown and kept in $test_logs/NAME.log.
logged() {
  local name=$1
  shift
  "$@" 2>&1 | tee "$test_logs/$name.log"
  return "${PIPESTATUS[0]}"
}
# The slowest test cases of every test stage: ctest's "Test #N: NAME ... Passed 12.34 sec" lines.
print_slowest() {
  local logs
  logs=$(ls "$test_logs"/*.log 2>/dev/null) || return 0
  echo "== slowest test cases =="
  # shellcheck disable=SC2086
  awk '/ Test +#[0-9]+: / && / sec$/ {
         stage = FILENAME; sub(".*/", "", stage); sub("[.]log$", "", stage)
         name = $0; sub(".*Test +#[0-9]+: ", "", name); sub(" .*", "", name)
         printf "%9.2f s  %-10s %s\n", $(NF - 1), stage, name
       }' $logs | sort -rn | awk -v n="${QZ_SLOWEST:-15}" 'NR <= n'
  # (awk reads the whole list: head would end the pipe early, sort would die of SIGPIPE, and with
  # pipefail the run would end here with 141, without its stage timings)
}
print_stages() {
  local i total=0
  print_slowest || true
  echo "== stage timings =="
  for i in "${!stage_names[@]}"; do
    printf '  %-36s %7s s\n' "${stage_names[$i]}" "${stage_secs[$i]}"
  done
  printf '  %-36s %7s s\n' total "$(awk -v a="$script_t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')"
}
script_t0=$EPOCHREALTIME
trap print_stages EXIT

stage setup bash scripts/setup.sh

jobs=$(nproc)
# every build, the board's sub-build included, runs this many jobs
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
status=0

# Debug information as line tables only (-g1): traces keep their files and lines, and the two
# host builds spend much less time writing debug information.
# The unit tests run in the sanitizer build and under qemu-ppc; the native build builds the system
# and runs the end-to-end tests on it (boards under qemu-ppc), so it leaves the unit tests out.
stage "configure native" cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DQZ_WERROR=ON -DQZ_WITH_PPC=ON \
  -DQZ_UNIT_TESTS=OFF >/dev/null
# the board (ppc) sub-build first and alone, so that the two builds never run side by side
stage "build ppc" cmake --build build/host --target ppc
stage "build native" cmake --build build/host
stage "configure sanitizer" cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQZ_SANITIZE=ON -DQZ_WERROR=ON >/dev/null
# only what the tests run
stage "build sanitizer" cmake --build build/asan --target qz_tests

# The sanitizer build's cases mostly wait on threads and timers: two at a time per core. The
# end-to-end cases run several emulated boards each, whose protocol timers (MTP2's T7, the
# framer's intervals) run on the host's clock: one case per core, so that no board is starved
# past a timer. The board tests under qemu-ppc are busy the whole time: one per core.
test_jobs=$((2 * jobs))
echo "== sanitizer build =="
stage "test sanitizer" logged sanitizer env ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$test_jobs" || status=1
echo "== native build =="
# Every case runs once: a case that fails fails the stage.
stage "test native" logged native ctest --test-dir build/host --output-on-failure -j "$jobs" \
  -E '^ppc\.board_tests$' || status=1
echo "== board (ppc) build under qemu-ppc =="
stage "test ppc" logged ppc ctest --test-dir build/host/ppc --output-on-failure -j "$jobs" || status=1

# fuzz NAME BINARY CORPUS...: runs a fuzz target for its budget in the background, as many at
# once as there are cores; new inputs go to a scratch directory, the corpora in the tree are only
# read. A crash or sanitizer report fails the run.
fuzz_secs=${QZ_FUZZ_SECS:-5}
fuzz_failed=$(mktemp -d)
fuzz() {
  local name=$1 bin=$2 log=$2.log
  shift 2
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (
    scratch=$(mktemp -d)
    "$bin" -max_total_time="$fuzz_secs" -rss_limit_mb=1024 -artifact_prefix="$(dirname "$bin")/" \
        "$scratch" "$@" >"$log" 2>&1 ||
      { tail -40 "$log"; echo "fuzz $name: failed, see $log"; touch "$fuzz_failed/$name"; }
    rm -rf "$scratch"
  ) &
}
run_fuzzers() {
  # the linker's corpus: the board build's example modules
  local corpus f
  corpus=$(mktemp -d)
  for m in build/host/ppc/tests/modules/exmodule build/host/ppc/tests/modules/unresmodule; do
    if [ -f "$m" ]; then powerpc-linux-gnu-strip -o "$corpus/$(basename "$m")" "$m"; fi
  done
  fuzz linker build/fuzz/linker_fuzz "$corpus"
  for f in ss7_unpack_fuzzer ss7_ip_unpack_fuzzer ss7_dns_fuzzer; do
    fuzz "${f%_fuzzer}" "build/fuzz/$f" "ss7/common/fuzz/corpus/$f"
  done
  fuzz isup_decode build/fuzz/isup_decode_fuzzer ss7/isup/codec/fuzz/corpus/isup_decode_fuzzer
  fuzz isup_sireq build/fuzz/isup_sireq_fuzzer ss7/isup/svc/fuzz/corpus/isup_sireq_fuzzer
  fuzz sn_codec build/fuzz/sn_codec_fuzzer ss7/mtp/task/mtp3/fuzz/corpus/sn_codec_fuzzer
  fuzz sccp_decode build/fuzz/sccp_decode_fuzzer ss7/sccp/fuzz/corpus/sccp_decode_fuzzer
  fuzz sccp_request build/fuzz/sccp_request_fuzzer ss7/sccp/fuzz/corpus/sccp_request_fuzzer
  fuzz sccp_ckpt build/fuzz/sccp_ckpt_fuzzer ss7/sccp/fuzz/corpus/sccp_ckpt_fuzzer
  fuzz cfgread build/fuzz/cfgread_fuzzer host/tools/cfgread/fuzz/corpus/cfgread_fuzzer
  fuzz callctl_retrieve build/fuzz/callctl_retrieve_fuzzer \
    host/service/callctl/fuzz/corpus/callctl_retrieve_fuzzer
  fuzz connctl_retrieve build/fuzz/connctl_retrieve_fuzzer \
    host/service/connctl/fuzz/corpus/connctl_retrieve_fuzzer
  fuzz tup_actv build/fuzz/tup_actv_fuzzer ss7/tup/fuzz/corpus/tup_actv_fuzzer
  fuzz sctp_lm build/fuzz/sctp_lm_fuzzer ss7/sigtran/fuzz/corpus/sctp_lm_fuzzer
  fuzz sctp_chunk build/fuzz/sctp_chunk_fuzzer ss7/sigtran/fuzz/corpus/sctp_chunk_fuzzer
  # each layer's host dispatch on the stand-in board
  fuzz sd_host build/fuzz/sd_host_fuzzer ss7/mtp/task/mtp2/fuzz/corpus/sd_host_fuzzer
  fuzz sn_host build/fuzz/sn_host_fuzzer ss7/mtp/task/mtp3/fuzz/corpus/sn_host_fuzzer
  fuzz isup_host build/fuzz/isup_host_fuzzer ss7/isup/fuzz/corpus/isup_host_fuzzer
  fuzz sccp_host build/fuzz/sccp_host_fuzzer ss7/sccp/fuzz/corpus/sccp_host_fuzzer
  wait
  rm -rf "$corpus"
  [ -z "$(ls -A "$fuzz_failed")" ]
}
echo "== fuzz targets (${fuzz_secs} s each) =="
stage "configure fuzz" env CXX=clang++ cmake -S tests/fuzz -B build/fuzz -G Ninja >/dev/null
stage "build fuzz" cmake --build build/fuzz -j "$jobs"
stage "fuzz" run_fuzzers || status=1
rm -rf "$fuzz_failed"
exit $status
