#!/usr/bin/env bash
# Times whole runs of tnpconv on generated TNP files of 3000 and 30000 airspaces (the
# larger spread over ten times the area, so that the same clip box keeps about as many
# airspaces and the map data fits the image either way).
#
#   bench/tnpconv/run.sh [BUILD_DIR]     (default build/native; build tnpconv first)
#
# Needs python3 (the generator) and GNU time (/usr/bin/time, Debian package "time").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
prog=$build/bin/tnpconv
[ -x "$prog" ] || { echo "no $prog: build it first (cmake --build $build --target tnpconv)"; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tnpconv-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
home="50:00.000 N 010:00.000 E"
clip=100

# Best of three runs; CPU time (user + system) is the figure that other load on the
# machine disturbs least.
printf '%-10s %10s %12s %10s %10s %12s %6s\n' airspaces "file MB" "map bytes" "elapsed s" "CPU s" \
    "peak RSS KB" exit
for size in "3000 1000" "30000 3162"; do
    set -- $size
    python3 "$here/gen_tnp.py" "$1" "$2" >"$work/in.tnp"
    mb=$(awk -v b="$(wc -c <"$work/in.tnp")" 'BEGIN { printf "%.1f", b / 1048576 }')
    best_t=""; best_cpu=""; rss=""; rc=0
    for run in 1 2 3; do
        ( cd "$work" && /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" \
            "$prog" in.tnp "$home" -C "$clip" -O out.txt >/dev/null 2>"$work/err.txt" ) || rc=$?
        read -r t u sy m < <(tail -n 1 "$work/time.txt")
        cpu=$(awk -v u="$u" -v s="$sy" 'BEGIN { printf "%.2f", u + s }')
        if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then
            best_t=$t; best_cpu=$cpu; rss=$m
        fi
    done
    bytes=$(grep -o 'total of [0-9]*' "$work/out.txt" | grep -o '[0-9]*' || echo "?")
    printf '%-10s %10s %12s %10s %10s %12s %6s\n' "$1" "$mb" "$bytes" "$best_t" "$best_cpu" "$rss" "$rc"
done
