#!/usr/bin/env bash
# End to end over a pseudo-terminal: the PC's side of the link (linkProbe, built from the
# link code) finds vk40sim by its greeting at 4800 bit/s, starts the link, uploads a full
# database (900 points, 60,000 map bytes) that the instrument asks for, and receives the
# instrument's database back as Update01.NDB; then the instrument stops the link.
#
#   upload_and_download.sh VK40SIM LINKPROBE PTCHK32
#
# Holds when the instrument's copy equals, byte for byte, the image the NDB parser made
# of the file, and ptchk32 accepts the update file with result 0. wine_session.py runs the
# same session with the Windows programs.
set -u
sim=$1 probe=$2 ptchk=$3
. "$(dirname "$0")/../../support/sim_session.sh"
fail() {
    echo "FAIL: $*"
    echo "--- linkProbe:"; cat "$tmp/probe.log" 2>/dev/null
    echo "--- vk40sim:"; tail -n 40 "$tmp/sim.log" 2>/dev/null
    exit 1
}

sim_session_begin linksim
"$probe" prepare . || fail "cannot make the databases"
start_sim --link --seconds 100 --software-rate 4800 --request 0 --send-ndb INST.NDB \
    --save-image got.img --save-ndb got.ndb --stop-link --trace
export VK40_COM1="$(cat port)"

(cd pc && "$probe" run 0 4800 2) >probe.log 2>&1 || fail "the link did not complete both transfers"
grep -q "greeting answered: yes" probe.log || fail "no answer to the greeting"
grep -q "VK40 Version 2.47" probe.log || fail "no version record"
"$probe" check . >>probe.log || fail "what arrived differs from what was sent"
"$ptchk" pc/Update01.NDB >ptchk.log
rc=$?
[ "$rc" = 0 ] || { cat ptchk.log; fail "ptchk32 gave $rc for Update01.NDB"; }
echo "PASS"
