#!/usr/bin/env bash
# Builds what a run needs and runs a topology with qzlaunch: by default tools/topology/net.topo,
# two boards (rkok9 under qemu-ppc, each with its driver daemon qzdriverd and log receiver qzlog)
# joined by two E1 trunks, with MTP, ISUP and SCCP configured, waiting until the signalling links
# are in service and printing the network's status. The terminal is the first board's serial
# console (press Enter for the prompt); the log receiver prints the board's alarms, printf lines
# and traces on the same terminal. Ctrl-C stops them all.
# The run directories (board file, window, bell, channel-file socket, logs, captures) are under
# build/run/TOPOLOGY; QZ_RUN_DIR names another, QZ_BUILD_DIR another build.
#   scripts/run.sh [TOPOLOGY] [--script FILE] [other qzlaunch options]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bin=${QZ_BUILD_DIR:-build/host}
topology=net
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    topology=$1
    shift
fi
topo_file=$topology
[ -f "$topo_file" ] || topo_file=tools/topology/$topology.topo
name=$(basename "$topo_file" .topo)
run_dir=${QZ_RUN_DIR:-build/run/$name}

# Only the board image, the modules the topology loads, the daemon and the tools: no tests, no
# benchmarks. The board side is the cross build the native build's "ppc" step also makes.
mkdir -p "$bin"
log=$(cd "$bin" && pwd)/run-build.log
printf 'run.sh: building the board image, modules, driver daemon and tools (log %s)... ' "$log"
modules=()
tools=()
if [ -f "$topo_file" ]; then
    while read -r m; do modules+=("$(basename "${m%.*}")"); done < <(awk '$1 == "load" { print $3 }' "$topo_file")
    # the host tools the topology's steps run by name, the traffic program of the net topology
    # and the far exchange of net-libss7 and net-libss7-ansi
    while read -r t; do tools+=("$t"); done < <(awk '$1 == "run" && $2 !~ /\// { print $2 }' "$topo_file" | sort -u)
    [ "$name" = net ] && tools+=(qzcalls)
    [ "$name" = net-libss7 ] || [ "$name" = net-libss7-ansi ] && tools+=(ss7far)
fi
if ! {
    cmake -S . -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_WITH_PPC=ON &&
    cmake -S . -B "$bin/ppc" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-ppc.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build "$bin" --target qzlaunch "${tools[@]}" &&
    cmake --build "$bin/ppc" --target rkok9 "${modules[@]}"
} >"$log" 2>&1; then
    echo "failed"
    tail -30 "$log"
    exit 1
fi
echo "done"
# the steps find the tools they name on PATH
for t in "${tools[@]}"; do
    exe=$(find "$bin" -path "$bin/ppc" -prune -o -type f -name "$t" -perm -u+x -print -quit)
    [ -n "$exe" ] && PATH=$(cd "$(dirname "$exe")" && pwd):$PATH
done
export PATH
exec "$bin/tools/qzlaunch/qzlaunch" "$topo_file" --run-dir "$run_dir" "$@"
