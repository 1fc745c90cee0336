# Sourced by the end-to-end scripts that run a PC program against vk40sim on a
# pseudo-terminal. The script sets `sim` (vk40sim's path) and defines `fail`.
#
#   sim_session_begin NAME   a scratch folder $tmp, made the current folder and removed on
#                            exit with the simulator; COM1..COM8 lead nowhere, so that no
#                            case ever touches a real serial port of the machine
#   start_sim ARGS...        vk40sim --pty port ARGS, its output in sim.log; returns once
#                            its pseudo-terminal's path is in ./port, or fails

sim_session_begin() {
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    simpid=""
    trap sim_session_end EXIT
    cd "$tmp" || exit 1
    local n
    for n in 1 2 3 4 5 6 7 8; do export "VK40_COM$n=$tmp/no-such-port-$n"; done
}

sim_session_end() {
    if [ -n "$simpid" ]; then kill "$simpid" 2>/dev/null; wait "$simpid" 2>/dev/null; fi
    rm -rf "$tmp"
}

start_sim() {
    "$sim" --pty port "$@" 2>sim.log &
    simpid=$!
    for _ in $(seq 400); do [ -f port ] && break; sleep 0.05; done
    [ -f port ] || fail "vk40sim did not start"
}
