#!/usr/bin/env bash
# The CPU time flash32 takes while it waits for an answer that never comes: vk40sim on a
# pseudo-terminal takes ten minutes for the flash erase, flash32 waits for its answer
# (up to 15 s), and the CPU time flash32 spends in the 10 s after it has asked is read
# from /proc (user + system). The figure must stay well under 2 % of the 10 s.
#
#   bench/flash32/wait_cpu.sh [BUILD_DIR]     (default build/native; build flash32,
#                                               vk40sim and flashImage first)
# Linux only (/proc, pseudo-terminals).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
for p in flash32 vk40sim flashImage; do
    [ -x "$build/bin/$p" ] || { echo "no $build/bin/$p: build it first"; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/flash32-bench.XXXXXX")
simpid="" pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$build/bin/flashImage" make 4096 1 >"$work/IMAGE.HEX"
"$build/bin/vk40sim" --pty "$work/port" --seconds 120 --pace --reply-delay 5 \
    --erase-ms 600000 2>/dev/null &
simpid=$!
for _ in $(seq 200); do [ -f "$work/port" ] && break; sleep 0.05; done
for n in 1 3 4 5 6 7 8; do export "VK40_COM$n=/nonexistent/no-such-port-$n"; done
VK40_COM2=$(cat "$work/port")
export VK40_COM2

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

(cd "$work" && exec "$build/bin/flash32" -2 IMAGE.HEX </dev/null >"$work/out.txt" 2>&1) &
pid=$!
for _ in $(seq 600); do grep -q "Erasing flash ROM" "$work/out.txt" && break; sleep 0.05; done
grep -q "Erasing flash ROM" "$work/out.txt" || { echo "flash32 did not reach the erase"; cat "$work/out.txt"; exit 1; }
before=$(cpu_ticks "$pid")
start=$(date +%s.%N)
sleep 10
after=$(cpu_ticks "$pid")
end=$(date +%s.%N)
still=$(grep -c "Error output trying to erase" "$work/out.txt" || true)
[ "$still" = 0 ] || { echo "flash32 stopped waiting within the 10 s"; exit 1; }
awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN {
    wall = e - s; cpu = t / hz
    printf "waited %.2f s for the erase answer, CPU %.3f s (%.2f %% of the wait; %d ticks of %d Hz)\n",
           wall, cpu, 100 * cpu / wall, t, hz
    exit !(cpu / wall < 0.02)
}'
