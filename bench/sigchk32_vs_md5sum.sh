#!/usr/bin/env bash
# How sigchk32 compares with plain md5sum on a long flight log.
#
#   bench/sigchk32_vs_md5sum.sh [BUILD_DIR] [RUNS]
#
# Generates a signed IGC file of 100,000 B records (CR LF line ends, as the link program
# writes it), checks that sigchk32 accepts it, then times sigchk32 validating it and
# md5sum hashing it, RUNS times each (default 20), and prints the best time of each and
# their ratio. Both read the whole file and run MD5 over about as many bytes, so the ratio
# shows what the line handling and the program's start cost on top of the hashing.
set -euo pipefail
build=$(cd "${1:-build/native}" && pwd)
runs=${2:-20}
prog=$build/bin/sigchk32
[ -x "$prog" ] || { echo "no $prog: build the sigchk32 target first"; exit 2; }
export LC_ALL=C

work=$(mktemp -d "${TMPDIR:-/tmp}/sigchk32-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/37FQ0421.IGC

# The records of a basic log: a slow climb heading north-east, one fix a second.
awk 'BEGIN {
    printf "AQRV00042RAVO VK-40\r\nHFDTE150723\r\nHFFXA050\r\nHFPLTPILOT: Anna Berger\r\n"
    printf "HFGTYGLIDERTYPE: LS4\r\nHFCID COMPETITIONID: AB\r\nHFDTM100GPSDATUM: WGS-84\r\n"
    printf "HFATS101324\r\n"
    t = 10 * 3600; lat = 47 * 60000 + 12345; lon = 8 * 60000 + 12345
    for (i = 0; i < 100000; i++) {
        s = t + i; la = lat + i % 20000; lo = lon + (i * 3) % 30000; alt = 400 + i % 2000
        printf "B%02d%02d%02d%02d%05dN%03d%05dEA%05d%05d\r\n", int(s / 3600), int(s / 60) % 60,
            s % 60, int(la / 60000), la % 60000, int(lo / 60000), lo % 60000, alt, alt + 50
        if (i % 5000 == 4999)
            printf "E%02d%02d%02dPEVmark %d\r\n", int(s / 3600), int(s / 60) % 60, s % 60, i
    }
}' >"$log"

# The security record: MD5 over each digested line and its length byte, here from md5sum.
sig=$(awk '{
    sub(/\r$/, "")
    if ($0 == "" || $0 ~ /^G/ || ($0 ~ /^H/ && $0 !~ /^HF/) || ($0 ~ /^L/ && $0 !~ /^LQRV/)) next
    printf "%s%c", $0, length($0)
}' "$log" | md5sum | cut -c1-32 | tr a-f A-F)
printf 'G%s\r\n' "$sig" >>"$log"

"$prog" "$log" >"$work/out" || { cat "$work/out"; echo "sigchk32 rejected the generated log"; exit 1; }

# best_of CMD...: the shortest wall time of RUNS runs, in microseconds.
best_of() {
    local best= i start end took
    for ((i = 0; i < runs; i++)); do
        start=$EPOCHREALTIME
        "$@" >/dev/null
        end=$EPOCHREALTIME
        took=$(( (${end/./} - ${start/./}) ))
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$best"
}

size=$(wc -c <"$log")
t_sig=$(best_of "$prog" "$log")
t_md5=$(best_of md5sum "$log")
echo "file: 100000 B records, $size bytes; best of $runs runs each"
awk -v a="$t_sig" -v b="$t_md5" 'BEGIN {
    printf "sigchk32: %8.2f ms\nmd5sum:   %8.2f ms\nratio sigchk32/md5sum: %.2f\n", a / 1000, b / 1000, a / b
}'
