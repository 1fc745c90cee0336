#!/usr/bin/env bash
# Runs one row of cases.txt: flash32 against vk40sim over a pseudo-terminal, on a line
# that paces its bytes and answers late, with the row's faults.
#
#   run_fault_case.sh VK40SIM FLASH32 FLASHIMAGE CASES NAME
#
# A row must end either with exit 0 and the simulator's flash equal to the image byte for
# byte, or with the exit code and a message the row names, and then an instrument the
# next run can reach. Whatever the row, the simulator's database area must in the end
# hold what it held at the start, or the first run must have said that the databases
# were erased (and no run may say so of databases that are there). Columns, separated by
# " | ":
#   name      the case's name
#   image     a file beside this script, or make:BYTES:SEED[:linear] (flashImage make)
#   args      flash32's options (the image file comes last)
#   sim       vk40sim's options besides the line's (--pace --reply-delay 5 --erase-ms 100);
#             with --no-databases the database area starts, and must stay, empty
#   outcome   "loads" (after a spoilt byte, only once the records were sent again), or
#             "exit N: TEXT" for exit code N and TEXT in the output
#   then      after a failure: "reload" (a clean load must give the exact flash),
#             "reach" (flash32 -Z must find the instrument), "untouched" (no erase was
#             asked for)
#   action    optional: "escape-after TEXT" (Escape is pressed once TEXT is shown),
#             "kill-after TEXT" (flash32 is killed then) or "hang-up-after TEXT" (vk40sim
#             is killed then, as a pulled cable: the failure must be reported once, no
#             per-call serial errors, and flash32 must take under 0.3 s of processor
#             time in 5 s of waiting at "Press any key"; a new vk40sim is started for
#             the next run), with a terminal on its input
set -u
sim=$1 prog=$2 imagetool=$3 cases=$4 name=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/case_row.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/flash32fault.XXXXXX")
simpid=""
cleanup() {
    [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL [$name]: $*"
    for f in run1 run2; do [ -f "$tmp/$f.out" ] && { echo "--- flash32 $f:"; cat "$tmp/$f.out"; }; done
    echo "--- vk40sim:"; tail -n 40 "$tmp/sim.log"
    exit 1
}

read_case_row "$cases" "$name"
image=${columns[1]} outcome=${columns[4]} then=${columns[5]} action=${columns[6]:-}
eval "args=( ${columns[2]} )"
eval "simargs=( ${columns[3]} )"

case $image in
make:*)
    IFS=: read -r _ bytes seed kind <<<"$image"
    "$imagetool" make "$bytes" "$seed" ${kind:+"$kind"} >"$tmp/IMAGE.HEX" || exit 1
    ;;
*) cp "$here/$image" "$tmp/IMAGE.HEX" || exit 1 ;;
esac

for n in 1 2 3 4 5 6 7 8; do export "VK40_COM$n=$tmp/no-such-port-$n"; done
"$sim" --pty "$tmp/port" --seconds 300 --trace --flash-out "$tmp/flash.bin" \
    --pace --reply-delay 5 --erase-ms 100 "${simargs[@]}" 2>"$tmp/sim.log" &
simpid=$!
for _ in $(seq 1200); do [ -f "$tmp/port" ] && break; sleep 0.05; done
[ -f "$tmp/port" ] || fail "vk40sim did not start"
VK40_COM2=$(cat "$tmp/port")
export VK40_COM2

# flash32 OUT ARGS...: a run without keyboard; its exit code.
flash32() {
    local out=$1; shift
    (cd "$tmp" && exec "$prog" "$@" </dev/null >"$out" 2>&1)
}
# flash32_with_keys OUT ACTION TEXT ARGS...: a run with a terminal on its input, Escape
# pressed or the program killed once TEXT shows.
flash32_with_keys() {
    local out=$1 what=$2 text=$3; shift 3
    mkfifo "$tmp/keys"
    (cd "$tmp" && exec script -qfec "exec $(printf '%q ' "$prog" "$@")" /dev/null <"$tmp/keys" >"$out" 2>&1) &
    local pid=$!
    exec 3>"$tmp/keys"
    for _ in $(seq 2400); do grep -q -- "$text" "$out" 2>/dev/null && break; sleep 0.05; done
    if [ "$what" = escape-after ]; then
        # In a subshell: a flash32 that is gone already must not take this script along.
        (printf '\033' >&3) 2>/dev/null
    elif [ "$what" = hang-up-after ]; then
        hang_up "$(pgrep -P "$pid")" "$out"
    else
        # script runs flash32 as its only child.
        kill -KILL "$(pgrep -P "$pid")"
    fi
    wait "$pid"
    local rc=$?
    exec 3>&-
    return $rc
}
# hang_up PID OUT: kills vk40sim, checks flash32's report and its processor time while
# it waits for the key that ends it, then presses that key.
hang_up() {
    local pid=$1 out=$2
    kill -KILL "$simpid" && wait "$simpid" 2>/dev/null
    simpid=""
    for _ in $(seq 400); do grep -q "Press any key" "$out" && break; sleep 0.05; done
    grep -q "Press any key" "$out" || fail "flash32 did not end the load"
    local hz before after
    hz=$(getconf CLK_TCK)
    before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    sleep 5
    after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { exit !(t / hz < 0.3) }' ||
        fail "flash32 took $(((after - before) * 1000 / hz)) ms of processor time in 5 s"
    [ "$(grep -c "Load failed" "$out")" = 1 ] || fail "the failure was not reported once"
    grep -q "Winbloze Serial" "$out" && fail "serial errors reported call by call"
    (printf 'x' >&3) 2>/dev/null
    rm -f "$tmp/port"
    "$sim" --pty "$tmp/port" --seconds 300 --trace --flash-out "$tmp/flash.bin" \
        --pace --reply-delay 5 --erase-ms 100 2>"$tmp/sim.log" &
    simpid=$!
    for _ in $(seq 1200); do [ -f "$tmp/port" ] && break; sleep 0.05; done
    VK40_COM2=$(cat "$tmp/port")
}
stop_sim() {
    [ -n "$simpid" ] || return 0
    kill "$simpid" && wait "$simpid"
    simpid=""
}
# The databases kept, or their loss told by the first run and by no other.
databases_checked() {
    stop_sim
    local said="WARNING: the navigation databases in the VK40"
    local empty=""
    case " ${simargs[*]:-} " in *" --no-databases "*) empty=empty ;; esac
    if "$imagetool" ndb "$tmp/flash.bin" $empty >"$tmp/ndb.out"; then
        grep -qF "$said" "$tmp"/run*.out && fail "flash32 said the databases were erased; they are there"
    else
        grep -qF "$said" "$tmp/run1.out" ||
            fail "the databases were erased and flash32 did not say so: $(cat "$tmp/ndb.out")"
        [ -f "$tmp/run2.out" ] && grep -qF "$said" "$tmp/run2.out" &&
            fail "the next run said again that the databases were erased"
    fi
    return 0
}
flash_matches() {
    "$imagetool" compare "$tmp/IMAGE.HEX" "$tmp/flash.bin" >"$tmp/compare.out" ||
        fail "the flash is not the image after $1: $(cat "$tmp/compare.out")"
}

if [ -n "$action" ]; then
    flash32_with_keys "$tmp/run1.out" "${action%% *}" "${action#* }" "${args[@]}" IMAGE.HEX
else
    flash32 "$tmp/run1.out" "${args[@]}" IMAGE.HEX
fi
rc=$?
[ "$rc" -gt 127 ] && rc=$((rc - 256))

if [ "$outcome" = loads ]; then
    [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
    stop_sim
    flash_matches "the load"
    databases_checked
    # A spoilt byte must have been seen and the records or the command sent again: else
    # the row tried nothing.
    case " ${simargs[*]:-} " in
    *" --change-byte "* | *" --drop-bytes "*)
        grep -Eq "Sending again from line|typing it again" "$tmp/run1.out" ||
            fail "the monitor never complained: the fault did not strike"
        ;;
    esac
    [ -n "${FAULT_CASE_SHOW:-}" ] && cat "$tmp"/run*.out "$tmp/sim.log"
    exit 0
fi
want_rc=${outcome#exit }
want_rc=${want_rc%%:*}
want_text=${outcome#*: }
# The program's own exit code, as the shell shows it (-1 is 255).
[ "$rc" = "$want_rc" ] || [ "$rc" = $((want_rc + 256)) ] || [ "$action" != "${action#kill}" ] ||
    fail "exit code $rc, expected $want_rc"
grep -qF -- "$want_text" "$tmp/run1.out" || fail "the output does not say: $want_text"
case $then in
reload)
    flash32 "$tmp/run2.out" -2 IMAGE.HEX || fail "the next run did not load (exit $?)"
    stop_sim
    flash_matches "the next run"
    ;;
reach)
    flash32 "$tmp/run2.out" -2 -Z IMAGE.HEX || fail "the next run did not reach the VK40 (exit $?)"
    ;;
untouched)
    grep -q "^vk40sim: ze " "$tmp/sim.log" && fail "the flash was erased"
    ;;
*) fail "unknown then: $then" ;;
esac
databases_checked
[ -n "${FAULT_CASE_SHOW:-}" ] && cat "$tmp"/run*.out "$tmp/sim.log"
exit 0
