#!/usr/bin/env bash
# Builds the board image and runs the default topology: one board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_WITH_PPC=ON >/dev/null
cmake --build build/host -j "$(nproc)"
exec qemu-ppc build/host/ppc/board/rkok9 --board tools/topology/board1.cfg "$@"
