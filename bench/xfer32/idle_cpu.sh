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
sim=$bin/vk40sim
fail() { echo "$*"; exit 1; }
. "$(cd "$(dirname "$0")/../.." && pwd)/tests/support/sim_session.sh"
xfer=""
sim_session_begin xfer32idle
trap '[ -n "$xfer" ] && kill "$xfer" 2>/dev/null; sim_session_end' EXIT
start_sim --link --seconds $((seconds + 60))
export VK40_COM1="$(cat port)"
"$bin/xfer32" -1 </dev/null >xfer.log 2>&1 &
xfer=$!
for _ in $(seq 600); do grep -q "Link is Active" xfer.log && break; sleep 0.05; done
grep -q "Link is Active" xfer.log || { cat xfer.log; fail "the link did not come up"; }
ticks() { awk '{ print $14 + $15 }' "/proc/$xfer/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
kill -0 "$xfer" || fail "xfer32 ended early"
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
    printf "xfer32 idle with the link up: %.2f s of processor time in %d s = %.2f %% of one core\n",
           t / hz, s, 100 * t / hz / s }'
