#!/usr/bin/env bash
# Processor time of flash32 after the instrument has vanished: vk40sim on a
# pseudo-terminal never leaves its running software (--no-monitor), so flash32 -2 keeps
# trying the port; vk40sim is then killed (a pulled cable or USB adapter), and flash32,
# with a terminal on its input, says the connection was lost and waits for the port to
# come back. Its user and system time over SECONDS (default 30) of that wait is read from
# /proc. Beside wait_cpu.sh, the wait for an answer that does not come.
#
#   bench/flash32/vanished_peer_cpu.sh [BUILD_DIR] [SECONDS]   (default build/native; build
#                                               flash32, vk40sim and flashImage first)
# Linux only (/proc, pseudo-terminals). Target: under 1 % of one core.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build/native}/bin" && pwd)
seconds=${2:-30}
sim=$bin/vk40sim
fail() { echo "$*"; exit 1; }
. "$root/tests/support/sim_session.sh"
pids=()
sim_session_begin flash32gone
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; sim_session_end' EXIT
"$bin/flashImage" make 4096 1 >IMAGE.HEX
start_sim --seconds $((seconds + 120)) --no-monitor
VK40_COM2=$(cat port)
export VK40_COM2
mkfifo keys
script -qfec "exec $(printf '%q' "$bin/flash32") -2 IMAGE.HEX" /dev/null <keys >out.txt 2>&1 &
script=$!
pids+=($script)
exec 3>keys
for _ in $(seq 600); do grep -q "Attempting to Connect" out.txt && break; sleep 0.05; done
sleep 2
pid=$(pgrep -P "$script")
kill -KILL "$simpid"
wait "$simpid" 2>/dev/null || true
simpid=""
for _ in $(seq 600); do grep -q "Waiting for it to come back" out.txt && break; sleep 0.05; done
grep -q "Waiting for it to come back" out.txt || { cat out.txt; fail "the loss was not said"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
before=$(cpu_ticks "$pid")
sleep "$seconds"
after=$(cpu_ticks "$pid")
kill -0 "$pid" || { cat out.txt; fail "flash32 ended early"; }
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
    printf "flash32 waiting for a vanished instrument: %.2f s of processor time in %d s = %.2f %% of one core\n",
           t / hz, s, 100 * t / hz / s
    exit !(t / hz / s < 0.01)
}'
