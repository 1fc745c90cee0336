#!/usr/bin/env bash
# The everyday commands of the project:
#
#   ./dev.sh samples        build the programs and run them on the bundled samples
#   ./dev.sh test [LANE...] build and run every test; LANE picks some of:
#                           native sanitize win64 win32 i686 package fuzz (default: all)
#   ./dev.sh package        build the Debian package and the Windows download
#
# On a fresh Debian machine, run as root: missing packages are installed with apt-get.
# Without root, the apt-get line to run is printed instead, and a lane whose packages
# are missing is reported as SKIPPED at the end (an error when named on the command
# line, or with REQUIRE_ALL_LANES=1).
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

BASE_PKGS=(cmake ninja-build g++ googletest libssl-dev time)
# What ./dev.sh package needs besides BASE_PKGS.
PACKAGE_PKGS="dpkg-dev file g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix"
# Packages of the lanes that need more than BASE_PKGS.
declare -A LANE_PKGS=(
    # The Linux lanes check mapview's picture and GeoJSON with rsvg-convert and GDAL.
    [native]="librsvg2-bin gdal-bin libxml2-utils gpsbabel"
    [sanitize]="librsvg2-bin gdal-bin libxml2-utils gpsbabel"
    [win64]="g++-mingw-w64-x86-64-posix wine64 python3"
    [win32]="g++-mingw-w64-i686-posix"
    [i686]="g++-i686-linux-gnu qemu-user-static"
    [fuzz]="clang libclang-rt-14-dev llvm"
    [package]="$PACKAGE_PKGS man-db lintian"
)

log() { printf '\n=== [%d:%02d] %s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$*"; }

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

# configure DIR [cmake options...]
configure() {
    local dir=$1; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DWERROR=ON "$@" >/dev/null
}

# build DIR [cmake options...]: configure once, then build everything.
build() {
    configure "$@"
    cmake --build "$1" -j "$JOBS"
}

# run_ctest DIR [ctest options...]
run_ctest() {
    local dir=$1; shift
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 300 "$@"
}

# What the end-to-end cases wrote, kept for comparing builds (tests/e2e/same_output.sh).
NATIVE_OUTPUT=build/native/e2e-output
NATIVE_OUTPUT_FRESH=""

lane_native() {
    log "native build and tests (build/native)"
    build build/native
    rm -rf "$NATIVE_OUTPUT"
    E2E_OUTPUT_DIR=$ROOT/$NATIVE_OUTPUT run_ctest build/native
    NATIVE_OUTPUT_FRESH=1
}

lane_sanitize() {
    log "AddressSanitizer + UndefinedBehaviorSanitizer build and tests (build/sanitize)"
    build build/sanitize -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
        run_ctest build/sanitize
}

# Windows builds are for shipping and for running under Wine, not for a debugger: the
# native lane's optimisation (and so its warnings) without debug information, which makes
# compiling some 40% slower and every test program ten times larger to load.
WIN_BUILD=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG")
WIN64_BUILD=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" "${WIN_BUILD[@]}")
WIN32_BUILD=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" "${WIN_BUILD[@]}")

# The x86_64 Windows build, its tests run under Wine (see cmake/VkWindows.cmake).
lane_win64() {
    log "Windows x86_64 cross build (MinGW-w64), tests under Wine (build/win64)"
    build build/win64 "${WIN64_BUILD[@]}"
    local wine=$ROOT/build/win64/wine-run
    # One wineserver for the whole run: each test then starts in a tenth of a second.
    "$wine" --start
    trap '"$ROOT/build/win64/wine-run" --stop' EXIT
    run_ctest build/win64
    "$wine" --stop
    trap - EXIT
}

# The i686 Windows build: compiled only, this machine cannot run 32-bit Windows programs.
lane_win32() {
    log "Windows i686 cross build (MinGW-w64), built only (build/win32)"
    build build/win32 "${WIN32_BUILD[@]}"
    bash "$ROOT/cmake/check-imports.sh" i686-w64-mingw32-objdump build/win32/bin
}

# The programs that write map data (the converters as NDB "A" lines, ptchk32 in its
# image) or draw it (mapview).
MAP_DATA_PROGRAMS=(tnpconv openairconv ptchk32 mapview)

# The 32-bit Linux build (cmake/linux-i686.cmake), optimised as the 32-bit Windows build
# it stands for: the unit and end-to-end tests run as 32-bit code under qemu-i386-static,
# and every end-to-end case of MAP_DATA_PROGRAMS must write the same bytes as in the
# native build (whose outputs the native lane kept, when it ran before this one).
lane_i686() {
    log "i686 Linux build, tests under qemu-i386-static (build/i686)"
    build build/i686 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/linux-i686.cmake" "${WIN_BUILD[@]}"
    if [ ! -e build/i686/bin/sigchk32 ]; then
        echo "left out: the IGC digest, sigchk32 and the PC link that writes IGC files, with" \
            "their tests (Debian has no i386 OpenSSL among its cross libraries)"
    fi
    echo "not run: the flash32 cases against the simulator on a pseudo-terminal (they wait" \
        "on the line's real timing, which an emulated simulator does not keep; loader_tests" \
        "and sim_tests run the same dialogue over in-memory ports)"
    rm -rf build/i686/e2e-output
    E2E_OUTPUT_DIR=$ROOT/build/i686/e2e-output run_ctest build/i686
    if [ -z "$NATIVE_OUTPUT_FRESH" ]; then
        log "native end-to-end cases of ${MAP_DATA_PROGRAMS[*]}, to compare with"
        configure build/native
        cmake --build build/native -j "$JOBS" --target "${MAP_DATA_PROGRAMS[@]}"
        rm -rf "$NATIVE_OUTPUT"
        E2E_OUTPUT_DIR=$ROOT/$NATIVE_OUTPUT run_ctest build/native -L e2e \
            -R "^e2e\.($(IFS='|'; echo "${MAP_DATA_PROGRAMS[*]}"))\."
    fi
    log "map data of the i686 build against the native build's"
    bash "$ROOT/tests/e2e/same_output.sh" "$NATIVE_OUTPUT" build/i686/e2e-output "${MAP_DATA_PROGRAMS[@]}"
}

# The libFuzzer targets (tests/fuzz), built with clang: the inputs of past findings and
# the seed corpora are replayed, then every target fuzzes for FUZZ_SECONDS (default 60),
# two at a time; any finding fails the lane.
lane_fuzz() {
    log "libFuzzer build, replay and a short fuzz run of every target (build/fuzz)"
    cmake -S "$ROOT" -B build/fuzz -G Ninja -DWERROR=ON -DFUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build/fuzz -j "$JOBS" --target fuzz_targets
    ctest --test-dir build/fuzz -L fuzz --output-on-failure -j "$JOBS" --timeout 300
    bash "$ROOT/tests/fuzz/run.sh" build/fuzz "${FUZZ_SECONDS:-60}" 2
}

# The Debian package and the Windows download, into build/packages, from the builds of
# the native, win64 and win32 lanes: only what they lack is built (the programs, not
# the tests, when a lane has not run yet).
make_packages() {
    configure build/native
    cmake --build build/native -j "$JOBS" --target programs
    configure build/win64 "${WIN64_BUILD[@]}"
    cmake --build build/win64 -j "$JOBS" --target loghint
    configure build/win32 "${WIN32_BUILD[@]}" -DVK_WIN64_BUILD="$ROOT/build/win64"
    cmake --build build/win32 -j "$JOBS" --target programs
    rm -rf build/packages
    cpack --config build/native/CPackConfig.cmake -B build/packages >/dev/null
    cpack --config build/win32/CPackConfig.cmake -B build/packages >/dev/null
    rm -rf build/packages/_CPack_Packages
}

# The packages, tried as users get them (packaging/check-packages.sh); needs root.
lane_package() {
    log "packages: Debian package and Windows download, installed and checked (build/packages)"
    make_packages
    bash "$ROOT/packaging/check-packages.sh" build/packages
}

cmd_package() {
    # shellcheck disable=SC2086
    ensure_pkgs "${BASE_PKGS[@]}" $PACKAGE_PKGS || exit 1
    log "building the packages (build/packages)"
    make_packages
    ls -l build/packages
}

# The programs only: tests, fuzz targets and benchmarks are built by ./dev.sh test.
cmd_samples() {
    ensure_pkgs "${BASE_PKGS[@]}" || exit 1
    log "building the programs (build/native)"
    configure build/native
    cmake --build build/native -j "$JOBS" --target programs
    log "running the programs on the samples"
    bash "$ROOT/samples/run.sh" "$ROOT/build/native"
    log "samples done"
}

cmd_test() {
    ensure_pkgs "${BASE_PKGS[@]}" || exit 1
    local lanes=("$@") strict=${REQUIRE_ALL_LANES:-}
    if [ ${#lanes[@]} = 0 ]; then lanes=(native sanitize win64 win32 i686 package fuzz); else strict=1; fi
    local lane passed=() skipped=()
    for lane in "${lanes[@]}"; do
        declare -F "lane_$lane" >/dev/null || { echo "unknown lane: $lane"; exit 2; }
    done
    for lane in "${lanes[@]}"; do
        if [ "$lane" = package ] && [ "$(id -u)" != 0 ]; then
            log "SKIPPED lane package: it installs the package it built, run it as root"
            skipped+=("$lane")
            continue
        fi
        # shellcheck disable=SC2086
        if ! ensure_pkgs ${LANE_PKGS[$lane]:-}; then
            log "SKIPPED lane $lane: packages missing (see the apt-get line above)"
            skipped+=("$lane")
            continue
        fi
        "lane_$lane"
        passed+=("$lane")
    done
    if [ ${#skipped[@]} != 0 ]; then
        log "lanes passed: ${passed[*]:-none}"
        log "SKIPPED lanes: ${skipped[*]} (packages missing; run as root to install them)"
        [ -n "$strict" ] && exit 1
        return 0
    fi
    log "all lanes passed: ${lanes[*]}"
}

case "${1:-}" in
    samples) shift; cmd_samples "$@" ;;
    test) shift; cmd_test "$@" ;;
    package) shift; cmd_package "$@" ;;
    *) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
