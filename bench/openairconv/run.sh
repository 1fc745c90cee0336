#!/usr/bin/env bash
# Times whole runs of openairconv on generated OpenAir files of 3000 and 30000 airspaces
# (the larger spread over ten times the area, so that the same clip box keeps about as
# many airspaces and the map data fits the image either way). The screen output (the
# reader's trace and the airspaces as read) goes to a file whose size is shown.
#
#   bench/openairconv/run.sh [BUILD_DIR]     (default build/native; build openairconv first)
#
# Needs python3 (the generator) and GNU time (/usr/bin/time, Debian package "time").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/native}
prog=$build/bin/openairconv
[ -x "$prog" ] || { echo "no $prog: build it first (cmake --build $build --target openairconv)"; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/openairconv-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
home="50:00.000 N 010:00.000 E"
clip=100

printf '%-10s %8s %10s %10s %8s %12s %5s\n' airspaces "file MB" "screen MB" "map bytes" "time s" \
    "peak RSS KB" exit
for size in "3000 1000" "30000 3162"; do
    set -- $size
    python3 "$here/gen_openair.py" "$1" "$2" >"$work/in.txt"
    mb() { awk -v b="$(wc -c <"$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }
    best_t=""; rss=""; rc=0
    for run in 1 2 3; do
        rc=0
        ( cd "$work" && /usr/bin/time -f '%e %M' -o "$work/time.txt" \
            "$prog" in.txt "$home" -C "$clip" -O out.txt >"$work/screen.txt" 2>"$work/err.txt" ) || rc=$?
        read -r t m <"$work/time.txt"
        if [ -z "$best_t" ] || awk -v a="$t" -v b="$best_t" 'BEGIN { exit !(a < b) }'; then
            best_t=$t; rss=$m
        fi
    done
    bytes=$(grep -o 'total of [0-9]*' "$work/out.txt" | grep -o '[0-9]*' || echo "?")
    printf '%-10s %8s %10s %10s %8s %12s %5s\n' "$1" "$(mb "$work/in.txt")" \
        "$(mb "$work/screen.txt")" "$bytes" "$best_t" "$rss" "$rc"
done
