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
#   paced       a line that takes its time both ways (--pace, --reply-delay 5): the
#               instrument offers a flight log, asks for the PC's file and sends its own
#               database; every file is named with its folder as it is saved, and only
#               whole files are left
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
    expect "Searching COM3 at 4800 bit/s: no answer"
    expect "Searching COM3 at 19200 bit/s: the VK40 answered"
    expect "Found VK40 connected to COM3."
    expect "Sending AREA.NDB to the VK40"
    expect "  Code 2: the transfer is complete; the VK40 has AREA.NDB now."
    expect "Receiving the VK40's database"
    expect "Saved the database as ./Update01.NDB (250 points; its 2,000 map bytes stay on the VK40)"
    [ "$(grep -c "NMEA baud rate must be set" xfer.log)" = 1 ] || fail "the NMEA warnings again"
    expect "VK40 PClink is active on COM3."
    expect "VK40 Version 2.47"
    [ "$(grep -c "Database Transfer completed: code=2, text=(none)" xfer.log)" = 2 ] ||
        fail "not two transfers completed"
    [ "$(tail -n 1 xfer.log)" = "=== Link State: Link is Disconnected ===" ] ||
        fail "the link did not end with the instrument's stop"
    "$probe" check . >check.log || { cat check.log; fail "what arrived differs from what was sent"; }
    "$ptchk" pc/Update01.NDB >/dev/null || fail "ptchk32 refuses Update01.NDB"
    [ -z "$(ls pc | grep -v -e '^AREA.NDB$' -e '^Update01.NDB$')" ] || fail "files left: $(ls pc)"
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
paced)
    "$probe" prepare . 40 1000 30 500 >/dev/null || fail "cannot make the small databases"
    start_sim --link --seconds 120 --trace --pace --reply-delay 5 --software-rate 4800 --request 0 \
        --send-ndb INST.NDB --log-generate compass:300 --save-image got.img --save-ndb got.ndb --stop-link
    export VK40_COM2="$(cat port)"
    (cd pc && timeout 150 "$xfer" -2 </dev/null >../xfer.log 2>&1)
    rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc"
    expect "Receiving a flight log from the VK40"
    expect "Saved flight 1 as ./37FQ0421.IGC"
    expect "Flight Log Transfer Finished: Flight Log is saved as file =37FQ0421.IGC= on the PC."
    expect "Sending AREA.NDB to the VK40"
    expect "  Code 2: the transfer is complete; the VK40 has AREA.NDB now."
    expect "Saved the database as ./Update01.NDB (30 points; its 500 map bytes stay on the VK40)"
    expect "  Code 2: the transfer is complete; the VK40's database is saved on the PC."
    "$probe" check . >check.log || { cat check.log; fail "what arrived differs from what was sent"; }
    [ "$(ls pc | tr '\n' ' ')" = "37FQ0421.IGC AREA.NDB Update01.NDB " ] || fail "files left: $(ls pc)"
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
