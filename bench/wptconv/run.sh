#!/usr/bin/env bash
# Times whole runs of wptconv on generated CUP files of 10,000, 30,000 and 100,000
# turnpoints (bench/wptconv/gen_cup.py), each made into a site's NDB file with a filter
# that keeps what a site holds (--max 900). The time should grow linearly with the
# number of points (read, filter, choose the nearest) and stay under a second for
# 100,000.
#
#   bench/wptconv/run.sh [BUILD_DIR]     (default build/native; build wptconv first)
#
# Needs python3 (the generator) and GNU time (/usr/bin/time, Debian package "time").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
prog=$build/bin/wptconv
[ -x "$prog" ] || { echo "no $prog: build it first (cmake --build $build --target wptconv)"; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wptconv-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Best of three runs; CPU time (user + system) is the figure that other load on the
# machine disturbs least.
printf '%-10s %10s %10s %10s %14s %12s %6s\n' points "file MB" "elapsed s" "CPU s" \
    "CPU us/point" "peak RSS KB" exit
for n in 10000 30000 100000; do
    python3 "$here/gen_cup.py" "$n" >"$work/in.cup"
    mb=$(awk -v b="$(wc -c <"$work/in.cup")" 'BEGIN { printf "%.1f", b / 1048576 }')
    best_t=""; best_cpu=""; rss=""; rc=0
    for run in 1 2 3; do
        ( cd "$work" && /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" \
            "$prog" in.cup -O OUT.NDB --home HOME --max 900 >/dev/null 2>"$work/err.txt" ) || rc=$?
        read -r t u sy m < <(tail -n 1 "$work/time.txt")
        cpu=$(awk -v u="$u" -v s="$sy" 'BEGIN { printf "%.2f", u + s }')
        if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then
            best_t=$t; best_cpu=$cpu; rss=$m
        fi
    done
    per=$(awk -v c="$best_cpu" -v n="$n" 'BEGIN { printf "%.2f", c * 1e6 / n }')
    printf '%-10s %10s %10s %10s %14s %12s %6s\n' "$n" "$mb" "$best_t" "$best_cpu" "$per" "$rss" "$rc"
    [ "$rc" = 0 ] || sed 's/^/    /' "$work/err.txt"
done
