#!/usr/bin/env bash
# Runs one end-to-end case of flash32 with the instrument simulator on a pseudo-terminal.
#
#   run_sim_case.sh VK40SIM FLASH32 CASEDIR
#
# Besides what run_case.sh reads, CASEDIR may hold:
#   sim    options for vk40sim on one line (see vk40sim_main.cpp); "none" for no instrument
#   com    the COM port number the instrument is on (default 2)
# Every other COM port (VK40_COM1 .. VK40_COM8) leads to a device that does not exist, so
# that no case ever touches a real serial port of the machine. The line between them
# paces its bytes and answers 5 ms late, as a real one does (vk40sim --pace).
set -u
sim=$1 prog=$2 case_dir=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/flash32sim.XXXXXX")
simpid=""
cleanup() {
    if [ -n "$simpid" ]; then kill "$simpid" 2>/dev/null; wait "$simpid" 2>/dev/null; fi
    rm -rf "$tmp"
}
trap cleanup EXIT

for n in 1 2 3 4 5 6 7 8; do export "VK40_COM$n=/nonexistent/no-such-port-$n"; done
com=2
[ -f "$case_dir/com" ] && com=$(tr -d ' \r\n' <"$case_dir/com")
simargs=""
[ -f "$case_dir/sim" ] && simargs=$(tr -d '\r\n' <"$case_dir/sim")
if [ "$simargs" != none ]; then
    # shellcheck disable=SC2086
    "$sim" --pty "$tmp/port" --seconds 600 --trace --pace --reply-delay 5 $simargs 2>"$tmp/sim.log" &
    simpid=$!
    for _ in $(seq 200); do [ -f "$tmp/port" ] && break; sleep 0.05; done
    if [ ! -f "$tmp/port" ]; then
        echo "FAIL: vk40sim did not start"; cat "$tmp/sim.log"; exit 1
    fi
    export "VK40_COM$com=$(cat "$tmp/port")"
fi
bash "$here/../run_case.sh" "$prog" "$case_dir"
rc=$?
if [ "$rc" != 0 ] && [ -f "$tmp/sim.log" ]; then echo "--- vk40sim:"; tail -n 60 "$tmp/sim.log"; fi
exit $rc
