#!/usr/bin/env bash
# The shell extension as Windows sees it, under Wine: registration with regsvr32, the
# registry entries, tips asked for the way the shell asks (loghint_client), and removal.
#
#   wine_shell_test.sh BINDIR FIXTUREDIR WINE...
#
# BINDIR holds loghint64.dll and loghint_client.exe; WINE is the command that runs a
# Windows program of the build (its private Wine prefix: nothing else is touched).
set -u
bin=$1; fixtures=$2; shift 2
wine=("$@")
clsid='{74A223FA-5B6B-4BA6-B3DB-37ED176B44AC}'
infotip='shellex\{00021500-0000-0000-C000-000000000046}'
test_type='LogHint.TestType'

failed=0
ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failed=1; }
run() { "${wine[@]}" "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

# value KEY [NAME]: the REG_SZ data of a value (the default value without NAME).
value() {
    local sel=(/ve)
    [ $# -gt 1 ] && sel=(/v "$2")
    # A wine process that fails to start on a loaded machine answers nothing at all:
    # ask again before taking an empty answer for an empty value.
    local out attempt errors
    errors=$(mktemp)
    for attempt in 1 2 3; do
        if out=$(set -o pipefail; "${wine[@]}" reg query "HKCR\\$1" "${sel[@]}" </dev/null 2>"$errors" | tr -d '\r'); then
            break
        fi
        echo "note: reg query HKCR\\$1 failed (attempt $attempt): $(head -c 300 "$errors")" >&2
        sleep 1
    done
    rm -f "$errors"
    sed -n 's/.*    REG_SZ    //p' <<<"$out"
}
key_exists() { run reg query "HKCR\\$1" >/dev/null; }
expect_value() { # KEY NAME-or-empty EXPECTED
    local got
    if [ -n "$2" ]; then got=$(value "$1" "$2"); else got=$(value "$1"); fi
    if [ "$got" = "$3" ]; then ok "HKCR\\$1 ${2:-(default)}"; else
        fail "HKCR\\$1 ${2:-(default)} is '$got', expected '$3'"; fi
}
expect_gone() {
    if key_exists "$1"; then fail "HKCR\\$1 still there"; else ok "HKCR\\$1 removed"; fi
}
clean() {
    run reg delete "HKCR\\CLSID\\$clsid" /f >/dev/null
    run reg delete 'HKCR\.igc' /f >/dev/null
    run reg delete "HKCR\\$test_type" /f >/dev/null
}

dll=$(run winepath -w "$bin/loghint64.dll")
client="$bin/loghint_client.exe"
[ -n "$dll" ] || { echo "FAIL: winepath gives no name for $bin/loghint64.dll"; exit 1; }
clean

# Registration with the extension as the type key.
if run regsvr32 /s "$dll"; then ok "regsvr32"; else fail "regsvr32 exit status $?"; fi
expect_value "CLSID\\$clsid" "" "LogHint.FileInfotipExt Class"
expect_value "CLSID\\$clsid\\InprocServer32" "" "$dll"
expect_value "CLSID\\$clsid\\InprocServer32" ThreadingModel "Apartment"
expect_value ".igc\\$infotip" "" "$clsid"

# Tips through CoCreateInstance, for every fixture and its expected tip.
names=(); expected=""
while IFS=$'\t' read -r name tip; do
    [ -n "$name" ] || continue
    names+=("$fixtures/$name"); expected+="$tip"$'\n'
done <"$fixtures/tips.txt"
actual=$(run "$client" "${names[@]}")$'\n'
if [ "$actual" = "$expected" ]; then ok "tips of ${#names[@]} fixtures"; else
    fail "tips differ"; diff <(echo -n "$expected") <(echo -n "$actual"); fi

long_name="C:\\$(printf 'n%.0s' $(seq 293)).igc"
actual=$(run "$client" "$long_name")
want=$'Load: 0x8007007A\n  File Error  File Error'
if [ "$actual" = "$want" ]; then ok "300-character name"; else
    fail "300-character name gives '$actual'"; fi

if run regsvr32 /u /s "$dll"; then ok "regsvr32 /u"; else fail "regsvr32 /u exit status $?"; fi
expect_gone "CLSID\\$clsid"
expect_gone ".igc\\$infotip"
actual=$(run "$client" "$fixtures/x1_jane_roe.igc")
case "$actual" in "no info-tip handler"*) ok "no handler after removal" ;;
    *) fail "a handler answers after removal: '$actual'" ;; esac

# The file type named by HKCR\.igc takes the handler instead of the extension.
run reg add 'HKCR\.igc' /ve /d "$test_type" /f >/dev/null
if run regsvr32 /s "$dll"; then ok "regsvr32 with a file type"; else fail "regsvr32 exit status $?"; fi
expect_value "$test_type\\$infotip" "" "$clsid"
if key_exists ".igc\\$infotip"; then fail "handler also under .igc"; else ok "nothing under .igc"; fi
actual=$(run "$client" "$fixtures/x1_jane_roe.igc")
if [ "$actual" = "X1   Jane Roe  Wednesday, 15-July-1998" ]; then ok "tip through the file type"; else
    fail "tip through the file type is '$actual'"; fi
if run regsvr32 /u /s "$dll"; then ok "regsvr32 /u with a file type"; else fail "regsvr32 /u exit status $?"; fi
expect_gone "$test_type\\$infotip"
expect_gone "CLSID\\$clsid"

clean
exit "$failed"
