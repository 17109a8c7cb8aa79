#!/usr/bin/env bash
# Builds everything and runs the default topology: one board (rkok9 under qemu-ppc) with its
# driver daemon qzdriverd. The terminal is the board's serial console (press Enter for the
# prompt); the log receiver qzlog prints the board's alarms, printf lines and traces on the same
# terminal as they arrive. Ctrl-C stops them all. The run directory (window file, bell,
# channel-file socket, daemon log) is build/run/board1; QZ_RUN_DIR names another, QZ_BUILD_DIR
# another build. Arguments go to the board (for example --dip 1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bin=${QZ_BUILD_DIR:-build/host}
cmake -S . -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_WITH_PPC=ON >/dev/null
cmake --build "$bin" -j "$(nproc)"
bin=$(cd "$bin" && pwd)

run_dir=${QZ_RUN_DIR:-build/run/board1}
mkdir -p "$run_dir"
run_dir=$(cd "$run_dir" && pwd)
[ -f "$run_dir/hlk.key" ] || echo "HlkCp = 1" > "$run_dir/hlk.key"

pids=()
stop() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap stop EXIT INT TERM

# The board runs in the foreground (it reads the terminal), so the daemon does not own it: a
# reset from the host restarts the board process in place.
"$bin/host/winnt/driver/qzdriver/qzdriverd" --dir "$run_dir" > "$run_dir/qzdriverd.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    [ -S "$run_dir/qzdriver.sock" ] && break
    sleep 0.1
done
"$bin/tools/qzlog/qzlog" --dir "$run_dir" &
pids+=($!)
echo "board 1: serial console here; channel files at $run_dir (qzchan, qzcon, qzload --dir $run_dir)"

qemu-ppc "$bin/ppc/board/rkok9" --board "$PWD/tools/topology/board1.cfg" --serial stdio \
    --hostwin "$run_dir/window" --hostbell "$run_dir/bell" "$@"
