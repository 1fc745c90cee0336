#!/usr/bin/env bash
# Checks that two builds wrote the same files in the end-to-end cases of some programs,
# byte for byte: what the cases left when run_case.sh ran them with E2E_OUTPUT_DIR set.
#
#   same_output.sh DIR_A DIR_B PROGRAM...
#
# Every case of each PROGRAM (a folder under tests/e2e/) must have been run in both
# builds. Lines that the case masks (its mask files, see run_case.sh: the compiler and
# the build date) are left out; every other byte counts, line ends included. The summary
# counts the map data lines ("A" records of NDB text) that the runs wrote.
set -euo pipefail
a=$1 b=$2; shift 2
cases_root=$(cd "$(dirname "$0")" && pwd)

# masked FILE CASEDIR: FILE without the lines that the case's masks match.
masked() {
    local m masks=()
    for m in "$2/../mask" "$2/mask"; do [ -f "$m" ] && masks+=(-f "$m"); done
    if [ ${#masks[@]} = 0 ]; then cat "$1"; else grep -avE "${masks[@]}" "$1" || true; fi
}

failed=0 cases=0 files=0 map_lines=0
for prog in "$@"; do
    for case_dir in "$cases_root/$prog"/*/; do
        [ -f "$case_dir/args" ] || continue
        name=$(basename "$case_dir")
        da=$a/$prog/$name db=$b/$prog/$name
        if [ ! -d "$da" ] || [ ! -d "$db" ]; then
            echo "FAIL: $prog/$name did not run in both builds ($da, $db)"; failed=1; continue
        fi
        cases=$((cases + 1))
        listing_a=$(cd "$da" && find . -type f | sort) listing_b=$(cd "$db" && find . -type f | sort)
        if [ "$listing_a" != "$listing_b" ]; then
            echo "FAIL: $prog/$name: the builds wrote different files"
            diff <(echo "$listing_a") <(echo "$listing_b") | sed 's/^/    /' || true
            failed=1; continue
        fi
        while IFS= read -r f; do
            [ -n "$f" ] || continue
            files=$((files + 1))
            if ! cmp -s "$da/$f" "$db/$f" &&
                ! cmp -s <(masked "$da/$f" "$case_dir") <(masked "$db/$f" "$case_dir"); then
                echo "FAIL: $prog/$name: ${f#./} differs"
                diff -a <(masked "$da/$f" "$case_dir") <(masked "$db/$f" "$case_dir") | head -n 20 || true
                failed=1
            fi
            # Inputs copied from in/ are compared too, but they hold no map data of the run.
            if [ ! -e "$case_dir/in/$f" ]; then
                map_lines=$((map_lines + $(grep -ac '^A ' "$da/$f" || true)))
            fi
        done <<<"$listing_a"
    done
done
echo "same_output: $cases cases of $*: $files files ($map_lines map data lines) compared"
[ "$cases" -gt 0 ] || { echo "FAIL: no case compared"; exit 1; }
exit "$failed"
