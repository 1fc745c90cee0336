#!/usr/bin/env bash
# xfer32 against vk40sim over a pseudo-terminal, one scenario per call:
#
#   session.sh SCENARIO VK40SIM XFER32 LINKPROBE PTCHK32
#
#   search      COM1 and COM2 missing, the instrument on COM3 at 19200 bit/s: it asks for
#               the PC's file, sends its own database back (Update01.NDB) and stops the link
#   named_4800  the port named by its device path, an instrument of version 2.03 listening
#               at 4800 bit/s that leaves the link start to the PC: the start sentence
#               takes turns at 19200 and 4800, the upload goes without map data
#   esc         Esc pressed on the terminal while the search runs over a port that
#               opens and never answers
#
# Holds when xfer32 ends with the exit code and lines of the scenario and what arrived
# on either side is what was sent. Waits are generous: a loaded machine is slow, never
# wrong.
set -u
scenario=$1 sim=$2 xfer=$3 probe=$4 ptchk=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/sim_session.sh"
fail() {
    echo "FAIL ($scenario): $*"
    echo "--- xfer32:"; cat "$tmp/xfer.log" 2>/dev/null
    echo "--- vk40sim:"; tail -n 40 "$tmp/sim.log" 2>/dev/null
    exit 1
}
expect() { grep -qF -- "$1" "$tmp/xfer.log" || fail "no line \"$1\""; }

sim_session_begin xfer32sim
"$probe" prepare . 120 3000 >/dev/null || fail "cannot make the databases"

case $scenario in
search)
    start_sim --link --seconds 120 --trace --software-rate 19200 --request 0 --send-ndb INST.NDB --save-image got.img \
        --save-ndb got.ndb --stop-link
    export VK40_COM3="$(cat port)"
    (cd pc && timeout 150 "$xfer" </dev/null >../xfer.log 2>&1)
    rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc"
    expect "=== Link State: Searching ==="
    expect "Found VK40 connected to COM3."
    expect "VK40 PClink is active on COM3."
    expect "VK40 Version 2.47"
    [ "$(grep -c "Database Transfer completed: code=2, text=(none)" xfer.log)" = 2 ] ||
        fail "not two transfers completed"
    [ "$(tail -n 1 xfer.log)" = "=== Link State: Link is Disconnected ===" ] ||
        fail "the link did not end with the instrument's stop"
    "$probe" check . >check.log || { cat check.log; fail "what arrived differs from what was sent"; }
    "$ptchk" pc/Update01.NDB >/dev/null || fail "ptchk32 refuses Update01.NDB"
    ;;
named_4800)
    start_sim --link --seconds 120 --trace --software-rate 4800 --version 2.03 --wait-for-start --request 0 \
        --save-image got.img --stop-link
    (cd pc && timeout 150 "$xfer" -z "-p$(cat ../port)" </dev/null >../xfer.log 2>&1)
    rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc"
    expect "VK40 PClink is active on $(cat port)."
    expect "Note: You should upgrade your VK40 software for the moving map !"
    expect "Database Transfer completed: code=2, text=(none)"
    grep -q "start sentence: link mode at" sim.log || fail "the instrument heard no start sentence"
    grep -q "file: PC:AREA.NDB, NAV:AREA" xfer.log || fail "no file line with -z"
    # 100 bytes of header and 120 points of 103 bytes, no map data.
    [ "$(wc -c <got.img)" = $((100 + 120 * 103)) ] || fail "the upload carried map data"
    ;;
esc)
    python3 "$here/esc_while_searching.py" "$xfer" >xfer.log 2>&1 || fail "Esc did not end it"
    ;;
*)
    echo "unknown scenario $scenario"
    exit 2
    ;;
esac
echo "PASS"
