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
#   first_37    an instrument whose first frame after the link start carries 37: it is
#               taken (the version is shown), not dropped as a repeat
#   silent_ack  an instrument that only answers the PC's start falls silent for 25 s in
#               the middle of its session: the PC starts the link again itself, and the
#               instrument finishes what it had not (nothing twice)
#   esc_download, sigterm_download, sigint_download
#               Esc, or a signal, while the VK40's database comes in: no Update file, no
#               temporary file, no line that says it was saved; after Esc a line that
#               says it was not, and exit code 3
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
first_37)
    start_sim --link --seconds 120 --trace --first-sequence 37 --request 0 --save-image got.img --stop-link
    (cd pc && timeout 150 "$xfer" "-p$(cat ../port)" </dev/null >../xfer.log 2>&1)
    rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc"
    expect "VK40 Version 2.47"
    expect "  Code 2: the transfer is complete; the VK40 has AREA.NDB now."
    [ "$(tail -n 1 xfer.log)" = "=== Link State: Link is Disconnected ===" ] || fail "no stop at the end"
    ;;
silent_ack)
    start_sim --link --seconds 150 --trace --wait-for-start --silent-after 8:25 --request 0 \
        --send-ndb INST.NDB --save-image got.img --save-ndb got.ndb --stop-link
    (cd pc && timeout 170 "$xfer" "-p$(cat ../port)" </dev/null >../xfer.log 2>&1)
    rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc"
    grep -q "silent for 25 s" sim.log || fail "the instrument never fell silent"
    [ "$(grep -c "=== Link State: Link is Active ===" xfer.log)" -ge 2 ] || fail "no second link"
    [ "$(grep -c "Database Transfer completed: code=2, text=(none)" xfer.log)" = 2 ] ||
        fail "not two transfers completed"
    expect "Saved the database as ./Update01.NDB (250 points; its 2,000 map bytes stay on the VK40)"
    "$probe" check . >check.log || { cat check.log; fail "what arrived differs from what was sent"; }
    [ -z "$(ls pc | grep -v -e '^AREA.NDB$' -e '^Update01.NDB$')" ] || fail "files left: $(ls pc)"
    ;;
esc_download)
    start_sim --link --seconds 150 --trace --pace --software-rate 19200 --send-ndb INST.NDB
    (cd pc && python3 "$here/esc_mid_download.py" "$xfer" "$(cat ../port)" >../xfer.log 2>&1) ||
        fail "Esc in the middle of the download"
    expect "XFER32: Stopped while the VK40's database was coming in: it was not saved."
    grep -q "Saved the database\|Database Transfer completed" xfer.log && fail "a completion claimed"
    [ -z "$(ls pc | grep -v '^AREA.NDB$')" ] || fail "files left: $(ls pc)"
    ;;
sigterm_download | sigint_download)
    signal=${scenario%%_*}
    start_sim --link --seconds 150 --trace --pace --software-rate 19200 --send-ndb INST.NDB
    (cd pc && exec "$xfer" "-p$(cat ../port)" </dev/null >../xfer.log 2>&1) &
    xpid=$!
    for _ in $(seq 1200); do
        grep -q "^Database Transfer %[1-9]" xfer.log 2>/dev/null && break
        sleep 0.1
    done
    grep -q "^Database Transfer %" xfer.log || { kill "$xpid"; fail "the download did not start"; }
    ls pc | grep -q '\.part$' || { kill "$xpid"; fail "no temporary file while receiving"; }
    kill -"${signal^^}" "$xpid"
    wait "$xpid"
    rc=$?
    [ "$rc" -gt 128 ] || fail "exit code $rc after SIG${signal^^}"
    grep -q "Saved the database\|Database Transfer completed" xfer.log && fail "a completion claimed"
    [ -z "$(ls pc | grep -v '^AREA.NDB$')" ] || fail "files left: $(ls pc)"
    ;;
*)
    echo "unknown scenario $scenario"
    exit 2
    ;;
esac
echo "PASS"
