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
sim=$bin/vk40sim
fail() { echo "$*"; exit 1; }
. "$(cd "$(dirname "$0")/../.." && pwd)/tests/support/sim_session.sh"
pids=()
sim_session_begin xfer32gone
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; sim_session_end' EXIT
start_sim --link --seconds $((seconds + 60))
export VK40_COM1="$(cat port)"
mkfifo keys
script -qfec "exec $(printf '%q' "$bin/xfer32") -1" /dev/null <keys >xfer.log 2>&1 &
pids+=($!)
script=$!
exec 3>keys
for _ in $(seq 600); do grep -q "Link is Active" xfer.log && break; sleep 0.05; done
grep -q "Link is Active" xfer.log || { cat xfer.log; echo "the link did not come up"; exit 1; }
xfer=$(pgrep -P "$script")
kill -KILL "$simpid"
wait "$simpid" 2>/dev/null || true
simpid=""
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
