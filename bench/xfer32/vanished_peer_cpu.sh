#!/usr/bin/env bash
# Processor time of xfer32 after the instrument has vanished: vk40sim plays the
# instrument on a pseudo-terminal, the link comes up, then vk40sim is killed (a pulled
# cable or USB adapter); xfer32, with a terminal on its input, says the connection was
# lost and waits for the port to come back. Its user and system time over SECONDS
# (default 60) of that wait is read from /proc. Beside idle_cpu.sh, the link up and idle.
#
#   bench/xfer32/vanished_peer_cpu.sh [BUILD_DIR] [SECONDS]   (BUILD_DIR default build/native)
#
# Target: under 1 % of one core.
set -eu
build=${1:-build/native} seconds=${2:-60}
bin=$(cd "$build/bin" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/xfer32gone.XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
cd "$tmp"
for n in 1 2 3 4 5 6 7 8; do export "VK40_COM$n=$tmp/no-such-port-$n"; done
"$bin/vk40sim" --pty port --link --seconds $((seconds + 60)) 2>sim.log &
sim=$!
pids+=($sim)
for _ in $(seq 200); do [ -f port ] && break; sleep 0.05; done
export VK40_COM1="$(cat port)"
mkfifo keys
script -qfec "exec $(printf '%q' "$bin/xfer32") -1" /dev/null <keys >xfer.log 2>&1 &
pids+=($!)
exec 3>keys
for _ in $(seq 600); do grep -q "Link is Active" xfer.log && break; sleep 0.05; done
grep -q "Link is Active" xfer.log || { cat xfer.log; echo "the link did not come up"; exit 1; }
xfer=$(pgrep -P "${pids[1]}")
kill -KILL "$sim"
wait "$sim" 2>/dev/null || true
for _ in $(seq 200); do grep -q "Lost the connection" xfer.log && break; sleep 0.05; done
grep -q "Lost the connection" xfer.log || { cat xfer.log; echo "the loss was not said"; exit 1; }
ticks() { awk '{ print $14 + $15 }' "/proc/$xfer/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
kill -0 "$xfer" || { echo "xfer32 ended early"; exit 1; }
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
    printf "xfer32 waiting for a vanished instrument: %.2f s of processor time in %d s = %.2f %% of one core\n",
           t / hz, s, 100 * t / hz / s }'
