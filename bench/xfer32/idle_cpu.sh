#!/usr/bin/env bash
# Processor time of xfer32 with the link up and idle: vk40sim plays the instrument on a
# pseudo-terminal and asks for nothing; after the link is up, xfer32's user and system
# time over SECONDS (default 60) of wall-clock time is read from /proc.
#
#   bench/xfer32/idle_cpu.sh [BUILD_DIR] [SECONDS]      (BUILD_DIR default build/native)
#
# Target: under 2 % of one core.
set -eu
build=${1:-build/native} seconds=${2:-60}
bin=$(cd "$build/bin" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/xfer32idle.XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
cd "$tmp"
for n in 1 2 3 4 5 6 7 8; do export "VK40_COM$n=$tmp/no-such-port-$n"; done
"$bin/vk40sim" --pty port --link --seconds $((seconds + 60)) 2>sim.log &
pids+=($!)
for _ in $(seq 200); do [ -f port ] && break; sleep 0.05; done
export VK40_COM1="$(cat port)"
"$bin/xfer32" -1 </dev/null >xfer.log 2>&1 &
xfer=$!
pids+=($xfer)
for _ in $(seq 600); do grep -q "Link is Active" xfer.log && break; sleep 0.05; done
grep -q "Link is Active" xfer.log || { cat xfer.log; echo "the link did not come up"; exit 1; }
ticks() { awk '{ print $14 + $15 }' "/proc/$xfer/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
grep -q "Link is Active" xfer.log
kill -0 "$xfer" || { echo "xfer32 ended early"; exit 1; }
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
    printf "xfer32 idle with the link up: %.2f s of processor time in %d s = %.2f %% of one core\n",
           t / hz, s, 100 * t / hz / s }'
