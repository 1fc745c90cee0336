#!/usr/bin/env bash
# Tries the two packages in FOLDER as users get them. Run as root: it installs the
# Debian package with dpkg -i and removes it again with dpkg -r (a vk40-tools installed
# before is gone afterwards).
#
#   check-packages.sh FOLDER
#
# Debian package: lintian reports no error (its warnings are shown); every program it
# puts in /usr/bin runs from the path and has a manual page that man finds and renders
# without a warning; the programs run on the installed samples in a folder outside the
# source tree, and flash32 loads an image into vk40sim over a pseudo-terminal; dpkg -r
# leaves nothing of the package behind.
# Windows download: the 32-bit programs, both info tip DLLs (each of its own word size),
# README.txt with CR LF line ends and the samples; every .exe and .dll in it imports only
# DLLs that ship with Windows.
set -euo pipefail
dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source_tree=$(cd "$here/.." && pwd)
pkg=vk40-tools
arch=$(dpkg --print-architecture)
home_point="50:12.400 N 010:48.600 E"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

shopt -s nullglob
debs=("$dir/${pkg}_"*"_$arch.deb")
zips=("$dir/$pkg-"*-win32.zip)
[ ${#debs[@]} = 1 ] || fail "expected one ${pkg}_VERSION_$arch.deb in $dir, found ${#debs[@]}"
[ ${#zips[@]} = 1 ] || fail "expected one $pkg-VERSION-win32.zip in $dir, found ${#zips[@]}"
deb=${debs[0]} zip=${zips[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "${pkg}_${version}_$arch.deb" ] || fail "$deb holds version $version"
[ "$(basename "$zip")" = "$pkg-$version-win32.zip" ] || fail "$zip is not of version $version"
echo "packages of version $version: $(basename "$deb"), $(basename "$zip")"

work=$(mktemp -d "${TMPDIR:-/tmp}/vk40-packages.XXXXXX")
case "$work/" in "$source_tree"/*) fail "$work is inside the source tree" ;; esac
installed="" lintian_pid="" sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    [ -n "$lintian_pid" ] && kill "$lintian_pid" 2>/dev/null
    [ -n "$installed" ] && dpkg -r "$pkg" >/dev/null 2>&1
    cd /
    rm -rf "$work"
}
trap cleanup EXIT

# run EXPECTED_STATUS COMMAND...: runs a command in the current folder, output in a log.
run() {
    local expected=$1 log=$work/run.log status=0
    shift
    "$@" </dev/null >"$log" 2>&1 || status=$?
    if [ "$status" != "$expected" ]; then
        tail -n 30 "$log"
        fail "$* ended with $status, expected $expected"
    fi
    echo "  $* -> $status"
}

lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 &
lintian_pid=$!

# --- the Debian package, installed ------------------------------------------------------
# Minimal container images tell dpkg to leave out manual pages and documentation.
if grep -qsE '^path-exclude=?[[:space:]]*/usr/share/(man|doc)' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
    fail "dpkg on this machine leaves out manual pages or documentation (path-exclude in /etc/dpkg)"
fi
if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q ' installed$'; then
    echo "note: $pkg was installed before this run; removing it first"
    dpkg -r "$pkg" >/dev/null
fi
# What the package brings that the machine does not have: all of it must go with dpkg -r.
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/*$')
new_paths=()
for p in "${paths[@]}"; do
    [ -e "$p" ] || new_paths+=("$p")
done
echo "dpkg -i $(basename "$deb")"
installed=1
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }

mapfile -t programs < <(dpkg -L "$pkg" | sed -n 's|^/usr/bin/||p' | sort)
for required in tnpconv openairconv ptchk32 mapview flash32 sigchk32 loghint vk40sim; do
    printf '%s\n' "${programs[@]}" | grep -qx "$required" || fail "the package lacks $required"
done
for program in "${programs[@]}"; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not on the path"
    page=$(man -w "$program" 2>/dev/null) || fail "man finds no page for $program"
    [ "$page" = "/usr/share/man/man1/$program.1.gz" ] || fail "man $program finds $page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the page of $program: $warnings"
done
echo "programs on the path, each with its manual page: ${programs[*]}"
MANPAGER=cat MANWIDTH=80 man tnpconv >"$work/man.txt" 2>&1 || fail "man tnpconv"
grep -q '^NAME' "$work/man.txt" && grep -q 'tnpconv - ' "$work/man.txt" ||
    fail "man tnpconv shows no page: $(head -n 5 "$work/man.txt")"
echo "man tnpconv shows its page"

# flash32 against the simulator, in the background while the samples run. A tiny image:
# segment 8000, four bytes at 8000:0000, end.
mkdir "$work/flash"
cd "$work/flash"
printf ':0200000280007C\r\n:0400000001020304F2\r\n:00000001FF\r\n' >TINY.HEX
for n in 1 2 3 4 5 6 7 8; do export "VK40_COM$n=$work/flash/no-such-port-$n"; done
vk40sim --pty port.txt --seconds 120 2>sim.log &
sim_pid=$!
for _ in $(seq 100); do [ -f port.txt ] && break; sleep 0.1; done
[ -f port.txt ] || { cat sim.log; fail "vk40sim did not start"; }
VK40_COM2=$(cat port.txt) flash32 -2 -V TINY.HEX </dev/null >flash32.log 2>&1 &
flash_pid=$!

mkdir "$work/samples"
cd "$work/samples"
cp "/usr/share/doc/$pkg/samples/"* .
echo "installed programs on the installed samples, in $work/samples:"
run 0 tnpconv lindhof.tnp "$home_point" -O lindhof_map.txt
run 0 openairconv lindhof.oa "$home_point" -O lindhof_oa_map.txt
cat LINDHOF.NDB lindhof_map.txt >LINDHOF_AIRSPACE.NDB
cat LINDHOF.NDB lindhof_oa_map.txt >LINDHOF_OPENAIR.NDB
run 0 ptchk32 -d LINDHOF_AIRSPACE.NDB
grep -q 'Note: Map data bytes used = [1-9]' "$work/run.log" || fail "no map data in LINDHOF_AIRSPACE.NDB"
run 0 ptchk32 -d LINDHOF_OPENAIR.NDB
run 0 mapview LINDHOF_AIRSPACE.NDB --svg lindhof.svg --geojson lindhof.geojson
[ -s lindhof.svg ] && [ -s lindhof.geojson ] || fail "mapview wrote no picture or GeoJSON"
run 0 sigchk32 37FQ0421.IGC
grep -q 'signature checks AOK' "$work/run.log" || fail "sigchk32 did not say AOK"
run 0 loghint 37FQ0421.IGC
run 2 loghint

flash_status=0
wait "$flash_pid" || flash_status=$?
if [ "$flash_status" != 0 ]; then
    tail -n 30 "$work/flash/flash32.log" "$work/flash/sim.log"
    fail "flash32 -2 -V TINY.HEX against vk40sim ended with $flash_status"
fi
echo "  flash32 -2 -V TINY.HEX against vk40sim -> 0"
kill "$sim_pid" 2>/dev/null
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

# --- the Debian package, removed -------------------------------------------------------
cd "$work"
echo "dpkg -r $pkg"
dpkg -r "$pkg" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
installed=""
status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
case "$status" in "" | *not-installed) ;; *) fail "after dpkg -r the package is '$status'" ;; esac
left=()
for p in "${new_paths[@]}"; do
    if [ -e "$p" ] || [ -L "$p" ]; then left+=("$p"); fi
done
left+=(/var/lib/dpkg/info/"$pkg".*)
[ ${#left[@]} = 0 ] || fail "left behind after dpkg -r: ${left[*]}"
echo "removed, nothing left behind (${#new_paths[@]} files and folders checked)"

# --- the Windows download ----------------------------------------------------------------
mkdir "$work/zip"
cd "$work/zip"
cmake -E tar xf "$zip"
top=$pkg-$version-win32
echo "$(basename "$zip"):"
(cd "$top" && find . -type f | sed 's|^\./|  |' | LC_ALL=C sort)
expected=(tnpconv32.exe openairconv32.exe ptchk32.exe flash32.exe sigchk32.exe
    loghint32.dll loghint64.dll README.txt samples/LINDHOF.NDB samples/lindhof.tnp
    samples/lindhof.oa samples/37FQ0421.IGC)
# Every 32-bit program of the Debian package is in the download too.
for program in "${programs[@]}"; do
    case "$program" in *32) expected+=("$program.exe") ;; esac
done
for f in "${expected[@]}"; do
    [ -f "$top/$f" ] || fail "the download lacks $f"
done
for f in "$top"/*; do
    case "$(basename "$f")" in
        *32.exe | loghint32.dll | loghint64.dll | README.txt | samples) ;;
        *) fail "the download holds $(basename "$f"), which is not for users" ;;
    esac
done
for f in "$top"/*.exe "$top"/*.dll; do
    format=$(objdump -f "$f" | sed -n 's/.*file format //p')
    case "$(basename "$f")" in
        loghint64.dll) want=pei-x86-64 ;;
        *) want=pei-i386 ;;
    esac
    [ "$format" = "$want" ] || fail "$(basename "$f") is $format, not $want"
done
grep -q 'regsvr32 loghint64.dll' "$top/README.txt" || fail "README.txt lacks the registration"
if LC_ALL=C grep -q $'[^\r]$' "$top/README.txt" || LC_ALL=C grep -q $'^$' "$top/README.txt"; then
    fail "README.txt has lines without CR LF"
fi
bash "$source_tree/cmake/check-imports.sh" objdump "$top"

# --- lintian ------------------------------------------------------------------------------
lintian_status=0
wait "$lintian_pid" || lintian_status=$?
lintian_pid=""
grep -v 'running with root privileges' "$work/lintian.txt" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors on $(basename "$deb")"
echo "lintian: no errors"
echo "packages checked"
