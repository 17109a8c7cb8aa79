#!/usr/bin/env bash
# A user loads the example module onto a board: qzdriverd runs rkok9 under qemu-ppc, qzload sends
# the module on channel 7, the module's printf line reaches qzlog; a module with an unknown kernel
# function is refused and the refusal names it.
#   load_e2e.sh QZDRIVERD QZCHAN QZLOAD QZLOG RKOK9 BOARD_CFG MODULE BAD_MODULE
set -u
qzdriverd=$1 qzchan=$2 qzload=$3 qzlog=$4 rkok9=$5 cfg=$6 module=$7 bad=$8
dir=$(mktemp -d /tmp/qzload-e2e.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$dir"/*.out; do echo "--- $f"; cat "$f"; done
  exit 1
}

"$qzdriverd" --dir "$dir" --board-cmd "qemu-ppc $rkok9 --board $cfg" >"$dir/qzdriverd.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 120); do
  "$qzchan" --dir "$dir" --timeout 1000 state 2>/dev/null | grep -q "'R'" && break
  sleep 0.5
done
"$qzchan" --dir "$dir" --timeout 1000 state | grep -q "'R'" || fail "the board never became ready"

"$qzlog" --dir "$dir" --channels 251 --count 1 >"$dir/qzlog.out" 2>&1 &
logpid=$!
pids+=($logpid)
sleep 1
"$qzload" --dir "$dir" --name exmod --priority 22 --cmdline "-n 1" "$module" >"$dir/qzload.out" 2>&1 ||
  fail "qzload refused the example module"
grep -q "module .* started as task exmod" "$dir/qzload.out" || fail "no start reported"
# Progress is one line of blocks sent (no terminal here: one line at the end), not one per block.
grep -Eq "^sent ([0-9]+)/\1 blocks$" "$dir/qzload.out" || fail "no progress line"
grep -q "^block " "$dir/qzload.out" && fail "a line per block without --verbose"
for _ in $(seq 1 60); do
  kill -0 "$logpid" 2>/dev/null || break
  sleep 0.5
done
grep -q 'PRINTF exmod exmodule: task exmod running, command line "-n 1"' "$dir/qzlog.out" ||
  fail "the module's printf line did not reach qzlog"

"$qzload" --dir "$dir" --name badmod --verbose "$bad" >"$dir/qzload-bad.out" 2>&1 && fail "the bad module was accepted"
grep -q "code 0x15000008" "$dir/qzload-bad.out" || fail "no unresolved-symbol code"
grep -q "unresolved: rko_no_such_function;" "$dir/qzload-bad.out" || fail "the unresolved name was not returned"
grep -q "^module information: code 0x00000000" "$dir/qzload-bad.out" || fail "--verbose printed no reply"
"$qzchan" --dir "$dir" --timeout 2000 state | grep -q "'R'" || fail "the board did not run on"
echo "PASS"
