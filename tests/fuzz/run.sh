#!/usr/bin/env bash
# Fuzzes the libFuzzer targets of a FUZZ=ON build, each from a copy of its seed corpus.
#
#   run.sh BUILD_DIR SECONDS [PARALLEL] [TARGET...]
#
# TARGET is a name like "tnp" (bin/fuzz_tnp; default: every target built). PARALLEL
# targets run at a time (default 2). Each gets corpus/<target>/ and regressions/<target>/
# as seeds and <target>.dict as dictionary; what it adds to the corpus stays in a
# temporary folder. A target's standard output is closed (the readers print warnings).
# Exit status 1 when any target found something: its log and the failing input are
# kept in BUILD_DIR/fuzz-findings/<target>/. Ends with one line of figures per target.
# With FUZZ_WORK=DIR the grown corpora are kept in DIR/<target>/corpus and a later run
# goes on from them. FUZZ_FLAGS adds libFuzzer options (e.g. -max_len=65536).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
parallel=${3:-2}
shift $(($# < 3 ? $# : 3))

targets=("$@")
if [ ${#targets[@]} = 0 ]; then
    for exe in "$build"/bin/fuzz_*; do
        [ -x "$exe" ] && targets+=("${exe##*/fuzz_}")
    done
fi
[ ${#targets[@]} = 0 ] && { echo "no fuzz targets in $build/bin"; exit 1; }

if [ -n "${FUZZ_WORK:-}" ]; then
    mkdir -p "$FUZZ_WORK" && work=$(cd "$FUZZ_WORK" && pwd)
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
findings=$build/fuzz-findings

run_one() {
    local t=$1 dir=$work/$1
    rm -rf "$dir/artifacts" "$dir/log" "$dir/status"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    cp "$here/corpus/$t/"* "$dir/corpus/" 2>/dev/null
    local seeds=("$dir/corpus")
    [ -d "$here/regressions/$t" ] && seeds+=("$here/regressions/$t")
    local dict=()
    [ -f "$here/$t.dict" ] && dict=("-dict=$here/$t.dict")
    "$build/bin/fuzz_$t" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout=10 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
        ${FUZZ_FLAGS:-} "${seeds[@]}" >"$dir/log" 2>&1
    echo $? >"$dir/status"
}

# Figures from libFuzzer's log: executions, then cov and ft of its last status line.
summary() {
    local t=$1 log=$work/$1/log
    local runs cov ft
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    printf '%-10s %12s runs  cov %6s  ft %7s  %s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$2"
}

echo "fuzzing ${targets[*]} for $seconds s each, $parallel at a time"
for t in "${targets[@]}"; do
    if [ ! -x "$build/bin/fuzz_$t" ]; then
        echo "no such fuzz target: $t"
        exit 1
    fi
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
    run_one "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
    if [ "$(cat "$work/$t/status")" = 0 ]; then
        summary "$t" "no finding"
    else
        failed=1
        rm -rf "${findings:?}/$t"
        mkdir -p "$findings/$t"
        cp "$work/$t/log" "$work/$t/artifacts/"* "$findings/$t/" 2>/dev/null
        summary "$t" "FINDING: see $findings/$t"
        echo "---- end of the log of $t:"
        tail -n 40 "$work/$t/log"
    fi
done
exit $failed
