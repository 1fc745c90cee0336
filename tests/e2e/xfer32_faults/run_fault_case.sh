#!/usr/bin/env bash
# Runs one row of cases.txt: xfer32 against vk40sim --link over a pseudo-terminal that
# the test reaches through a symbolic link (VK40_COM2), the simulator killed in the
# middle of a transfer.
#
#   run_fault_case.sh VK40SIM XFER32 LINKPROBE CASES NAME
#
# Columns, separated by " | ":
#   name        the case's name
#   sim         vk40sim's options besides --link --pace --trace (the transfer)
#   kill-after  vk40sim is killed once xfer32 shows this text
#   then        "reconnect": a new simulator is started behind the same symbolic link;
#               xfer32 must say the port is back, take the link up again, and end
#               with exit 0 on Escape once the link is active (no transfer under way).
#               "escape": Escape on xfer32's terminal must end it with exit 3 and a line
#               that says the connection was lost.
# Every row checks that the loss is said once, that no Update or IGC file is left, and
# that xfer32 takes less than 0.3 s of processor time in 5 s of waiting for the port (a
# spinning program takes seconds; a loaded machine's slack is generous).
set -u
sim=$1 prog=$2 probe=$3 cases=$4 name=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/sim_session.sh"
. "$here/../../support/case_row.sh"
xpid=""
fail() {
    echo "FAIL [$name]: $*"
    echo "--- xfer32:"; cat "$tmp/xfer.log" 2>/dev/null
    echo "--- vk40sim:"; tail -n 30 "$tmp/sim.log" 2>/dev/null
    exit 1
}

read_case_row "$cases" "$name"
eval "simargs=( ${columns[1]} )"
killafter=${columns[2]} then=${columns[3]}

sim_session_begin xfer32fault
"$probe" prepare . 900 60000 >/dev/null || fail "cannot make the databases"
trap '[ -n "$xpid" ] && kill "$xpid" 2>/dev/null; exec 3>&- 2>/dev/null; sim_session_end' EXIT
start_sim --link --seconds 300 --pace --trace "${simargs[@]}"
ln -s "$(cat port)" com2
export VK40_COM2="$tmp/com2"

# xfer32 with a terminal on its input, keys written to the fifo.
mkfifo keys
(cd pc && exec script -qfec "exec $(printf '%q ' "$prog" -2)" /dev/null <../keys >../xfer.log 2>&1) &
scriptpid=$!
exec 3>keys
wait_for() {
    for _ in $(seq "$2"); do grep -qF -- "$1" xfer.log && return 0; sleep 0.05; done
    fail "no \"$1\" in time"
}
wait_for "$killafter" 2400
xpid=$(pgrep -P "$scriptpid")
kill -KILL "$simpid"
wait "$simpid" 2>/dev/null
simpid=""
# The port's name goes with it, as a USB adapter's does when it is pulled: the next
# pseudo-terminal often gets the same number, and xfer32 must not find it before the
# new simulator has set it up.
rm -f port com2
wait_for "Lost the connection to the VK40 on COM2" 200

# utime + stime, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$xpid/stat"; }
hz=$(getconf CLK_TCK)
sleep 0.5
before=$(ticks)
sleep 5
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { exit !(t / hz < 0.3) }' ||
    fail "xfer32 took $(((after - before) * 1000 / hz)) ms of processor time in 5 s of waiting"
[ "$(grep -c "Lost the connection" xfer.log)" = 1 ] || fail "the loss was not said exactly once"
left=$(cd pc && ls | grep -iE '^update|\.igc$')
[ -z "$left" ] && [ -z "$(ls | grep -iE '\.igc$')" ] || fail "files left: $left"

case $then in
reconnect)
    start_sim --link --seconds 120 --trace
    ln -s "$(cat port)" com2
    for _ in $(seq 1200); do
        [ "$(grep -c "=== Link State: Link is Active ===" xfer.log)" = 2 ] && break
        sleep 0.05
    done
    # Esc with no transfer under way is an ordinary end.
    printf '\033' >&3
    for _ in $(seq 600); do kill -0 "$scriptpid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$scriptpid" 2>/dev/null && fail "xfer32 did not end on Esc after it reconnected"
    wait "$scriptpid"
    rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
    grep -qF "XFER32: COM2 is back: connecting to the VK40 again." xfer.log ||
        fail "the port's return was not said"
    [ "$(grep -c "=== Link State: Link is Active ===" xfer.log)" = 2 ] ||
        fail "the link did not come up again"
    [ "$(grep -c "Lost the connection" xfer.log)" = 1 ] || fail "the loss was said again"
    left=$(cd pc && ls | grep -iE '^update|\.igc$')
    [ -z "$left" ] || fail "files left: $left"
    ;;
escape)
    (printf '\033' >&3) 2>/dev/null
    for _ in $(seq 200); do kill -0 "$scriptpid" 2>/dev/null || break; sleep 0.05; done
    wait "$scriptpid"
    rc=$?
    [ "$rc" = 3 ] || fail "exit code $rc, expected 3"
    grep -qF "The connection to the VK40 was lost" xfer.log || fail "no line saying so"
    ;;
*) fail "unknown then: $then" ;;
esac
xpid=""
exit 0
