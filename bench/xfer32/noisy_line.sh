#!/usr/bin/env bash
# xfer32 against vk40sim over a pseudo-terminal on a noisy line, in real time: vk40sim
# paces the line at 19200 bit/s and changes each byte, both ways, with the probability
# RATE (default 0.01, one byte in a hundred). The instrument offers a short flight log
# (20 fixes), asks for the PC's file (3 points, one points message) and sends its own
# database (3 points). Once xfer32 has reported all three, the results are checked byte
# for byte and the wall-clock time taken is printed.
#
#   bench/xfer32/noisy_line.sh [BUILD_DIR] [RATE] [SEED] [LIMIT_SECONDS]
#       BUILD_DIR default build/native, SEED default 1, LIMIT_SECONDS default 7200
#
# A database message of 517 bytes gets through intact with the probability
# (1 - RATE)^525 or so, one try every 888 ms: at 1 % that is one try in 200, minutes per
# message, and the link is restarted whenever 20 s pass without a good frame. Not part of
# the tests: it takes minutes to an hour, and the time varies with the seed.
set -u
build=${1:-build/native} rate=${2:-0.01} seed=${3:-1} limit=${4:-7200}
bin=$(cd "$build/bin" && pwd)
sim=$bin/vk40sim
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/sim_session.sh"
fail() {
    echo "FAIL: $*"
    echo "--- xfer32 (last lines):"; tail -n 30 "$tmp/xfer.log" 2>/dev/null
    echo "--- vk40sim (last lines):"; tail -n 30 "$tmp/sim.log" 2>/dev/null
    exit 1
}
sim_session_begin xfer32noisy
xfer=""
trap '[ -n "$xfer" ] && kill "$xfer" 2>/dev/null; sim_session_end' EXIT
"$bin/linkProbe" prepare . 3 0 3 0 >/dev/null || fail "cannot make the databases"

# No --stop-link: on such a line the stop frame may be lost, and the instrument would
# then begin anew when the PC comes back. The run ends when xfer32 has reported all.
start_sim --link --seconds $((limit + 60)) --trace --pace --change-rate "$rate" \
    --change-seed "$seed" --request 0 --send-ndb INST.NDB --save-image got.img \
    --save-ndb got.ndb --log-generate basic:20 --log-fixes fixes.txt
export VK40_COM1="$(cat port)"
start=$(date +%s.%N)
(cd pc && exec "$bin/xfer32" -1 </dev/null >../xfer.log 2>&1) &
xfer=$!

completions() { grep -c "Database Transfer completed: code=" xfer.log; }
logs() { grep -c "Flight Log Transfer Finished" xfer.log; }
while :; do
    [ "$(completions)" -ge 2 ] && [ "$(logs)" -ge 1 ] && break
    kill -0 "$xfer" 2>/dev/null || fail "xfer32 ended before the transfers did"
    elapsed=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { print int(n - s) }')
    [ "$elapsed" -lt "$limit" ] || fail "not done within $limit s"
    sleep 1
done
end=$(date +%s.%N)
sleep 1  # the instrument's last writes after its fin
kill "$xfer" 2>/dev/null

[ "$(grep -c "Database Transfer completed: code=2, text=(none)" xfer.log)" = 2 ] ||
    fail "a transfer did not complete with code 2"
[ "$(completions)" = 2 ] || fail "more than two transfers"
"$bin/linkProbe" check . >check.log || { cat check.log; fail "a database differs"; }
igc=$(grep -A2 "Flight Log Transfer Finished" xfer.log | sed -n 's/^=\(.*\)=$/\1/p' | head -n 1)
[ -n "$igc" ] && [ -f "pc/$igc" ] || fail "no IGC file named"
grep '^B' "pc/$igc" | cmp -s - fixes.txt || fail "the fixes of $igc differ from those offered"
"$bin/sigchk32" "pc/$igc" >sig.log || { cat sig.log; fail "sigchk32 refuses $igc"; }

awk -v s="$start" -v e="$end" -v r="$rate" -v seed="$seed" \
    -v restarts="$(($(grep -c "Link State: Trying to Connect" xfer.log) - 1))" \
    -v changed="$(grep -c "changed a byte" sim.log)" 'BEGIN {
    printf "noisy line (%g of the bytes changed, seed %d): upload, download and flight log " \
           "byte for byte in %.0f s of real time; %d link restarts, %d bytes changed\n",
           r, seed, e - s, restarts, changed }'
