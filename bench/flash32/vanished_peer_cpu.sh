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
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
seconds=${2:-30}
work=$(mktemp -d "${TMPDIR:-/tmp}/flash32-gone.XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
"$build/bin/flashImage" make 4096 1 >IMAGE.HEX
"$build/bin/vk40sim" --pty port --seconds $((seconds + 120)) --no-monitor 2>/dev/null &
sim=$!
pids+=($sim)
for _ in $(seq 200); do [ -f port ] && break; sleep 0.05; done
for n in 1 3 4 5 6 7 8; do export "VK40_COM$n=/nonexistent/no-such-port-$n"; done
VK40_COM2=$(cat port)
export VK40_COM2
mkfifo keys
script -qfec "exec $(printf '%q' "$build/bin/flash32") -2 IMAGE.HEX" /dev/null <keys >out.txt 2>&1 &
pids+=($!)
exec 3>keys
for _ in $(seq 600); do grep -q "Attempting to Connect" out.txt && break; sleep 0.05; done
sleep 2
pid=$(pgrep -P "${pids[1]}")
kill -KILL "$sim"
wait "$sim" 2>/dev/null || true
for _ in $(seq 600); do grep -q "Waiting for it to come back" out.txt && break; sleep 0.05; done
grep -q "Waiting for it to come back" out.txt || { cat out.txt; echo "the loss was not said"; exit 1; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
before=$(cpu_ticks "$pid")
sleep "$seconds"
after=$(cpu_ticks "$pid")
kill -0 "$pid" || { echo "flash32 ended early"; cat out.txt; exit 1; }
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
    printf "flash32 waiting for a vanished instrument: %.2f s of processor time in %d s = %.2f %% of one core\n",
           t / hz, s, 100 * t / hz / s
    exit !(t / hz / s < 0.01)
}'
