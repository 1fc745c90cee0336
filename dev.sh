#!/usr/bin/env bash
# The two everyday commands of the project:
#
#   ./dev.sh samples        build the programs and run them on the bundled samples
#   ./dev.sh test [LANE...] build and run every test; LANE picks some of: native sanitize
#
# On a fresh Debian machine, run as root: missing packages are installed with apt-get.
# Without root, the apt-get line to run is printed instead.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

BASE_PKGS=(cmake ninja-build g++ googletest libssl-dev)

log() { printf '\n=== %s\n' "$*"; }

missing_pkgs() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
    done
}

# ensure_pkgs PKG...: returns 0 when all are installed (installing them as root), else 1.
ensure_pkgs() {
    local missing
    missing=$(missing_pkgs "$@" | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        log "installing: $missing"
        if [ -z "${APT_UPDATED:-}" ]; then apt-get update -qq; APT_UPDATED=1; fi
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
        return 0
    fi
    echo "Missing packages. Run as root:  apt-get install $missing"
    return 1
}

# build DIR [cmake options...]: configure once, then build everything.
build() {
    local dir=$1; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DWERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

run_ctest() {
    ctest --test-dir "$1" --output-on-failure -j "$JOBS" --timeout 300
}

lane_native() {
    log "native build and tests (build/native)"
    build build/native
    run_ctest build/native
}

lane_sanitize() {
    log "AddressSanitizer + UndefinedBehaviorSanitizer build and tests (build/sanitize)"
    build build/sanitize -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
        run_ctest build/sanitize
}

cmd_samples() {
    ensure_pkgs "${BASE_PKGS[@]}" || exit 1
    log "building (build/native)"
    build build/native
    bash "$ROOT/samples/run.sh" "$ROOT/build/native"
}

cmd_test() {
    ensure_pkgs "${BASE_PKGS[@]}" || exit 1
    local lanes=("$@")
    [ ${#lanes[@]} = 0 ] && lanes=(native sanitize)
    local lane
    for lane in "${lanes[@]}"; do
        declare -F "lane_$lane" >/dev/null || { echo "unknown lane: $lane"; exit 2; }
        "lane_$lane"
    done
    log "all lanes passed: ${lanes[*]}"
}

case "${1:-}" in
    samples) shift; cmd_samples "$@" ;;
    test) shift; cmd_test "$@" ;;
    *) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
