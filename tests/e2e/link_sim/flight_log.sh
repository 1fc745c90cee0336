#!/usr/bin/env bash
# End to end over a pseudo-terminal: vk40sim offers a generated flight log of one fix
# type; the PC's side of the link (linkProbe) writes it as an IGC file. The instrument
# then asks for the PC's log and gets the same log back.
#
#   flight_log.sh VK40SIM LINKPROBE SIGCHK32 TYPE FIXES [IGC_READERS]
#
# Holds when both transfers succeed, the IGC file's B records are the fixes as the
# instrument generated them, sigchk32 accepts the file, the log the instrument got back
# writes the same file, and (when IGC_READERS names a script that exists) three
# independent IGC readers accept the file.
set -u
sim=$1 probe=$2 sigchk=$3 type=$4 fixes=$5 readers=${6:-}
. "$(dirname "$0")/../../support/sim_session.sh"
fail() {
    echo "FAIL: $*"
    echo "--- linkProbe:"; cat "$tmp/probe.log" 2>/dev/null
    echo "--- vk40sim:"; tail -n 40 "$tmp/sim.log" 2>/dev/null
    exit 1
}

sim_session_begin flightlog
mkdir pc
start_sim --link --seconds 150 --log-generate "$type:$fixes" --log-fixes fixes.txt \
    --log-request --log-save-igc back.igc --stop-link --trace
export VK40_COM1="$(cat port)"

(cd pc && "$probe" run 0 19200 0 2) >probe.log 2>&1 || fail "the two flight log transfers did not both succeed"
igc=$(ls pc/*.IGC 2>/dev/null)
[ "$(echo "$igc" | wc -w)" = 1 ] || fail "expected one IGC file on the PC, found: $igc"

tr -d '\r' <fixes.txt >fixes.want
grep '^B' "$igc" | tr -d '\r' >fixes.got
[ "$(wc -l <fixes.want)" = "$fixes" ] || fail "vk40sim wrote $(wc -l <fixes.want) fixes, not $fixes"
cmp -s fixes.want fixes.got || { diff fixes.want fixes.got | head -n 10; fail "the B records differ from the fixes generated"; }

"$sigchk" "$igc" >sigchk.log
rc=$?
[ "$rc" = 0 ] || { cat sigchk.log; fail "sigchk32 gave $rc for $igc"; }

# The instrument got the PC's log back: the one just received, so the same file.
for _ in $(seq 100); do [ -f back.igc ] && break; sleep 0.05; done
cmp -s "$igc" back.igc || fail "the log sent back to the instrument writes a different IGC file"

if [ -n "$readers" ] && [ -f "$readers" ]; then
    bash "$readers" "$igc" >readers.log 2>&1
    rc=$?
    cat readers.log
    case $rc in
    0) ;;
    2 | 3) echo "IGC readers not available (exit $rc): not checked" ;;
    *) fail "an IGC reader rejects $igc" ;;
    esac
else
    echo "IGC readers script not found: not checked"
fi
echo "PASS"
