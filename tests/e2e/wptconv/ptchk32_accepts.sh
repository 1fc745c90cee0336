#!/usr/bin/env bash
# Every NDB file the wptconv cases expect (and so every one wptconv wrote in them) passes
# ptchk32 with no error: exit code 0 and "Total errors detected: 0".
#
#   ptchk32_accepts.sh PTCHK32 CASES_DIR [EMULATOR...]
set -u
ptchk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); cases=$(cd "$2" && pwd); shift 2
emulator=("$@")
failed=0; checked=0
work=$(mktemp -d "${TMPDIR:-/tmp}/wptconv-ptchk.XXXXXX")
trap 'rm -rf "$work"' EXIT
for ndb in "$cases"/*/expected/files/*.NDB; do
  case_name=$(basename "$(dirname "$(dirname "$(dirname "$ndb")")")")
  # A case that leaves an old file alone expects that file, which is no NDB file.
  head -c 12 "$ndb" | grep -q '^V TORVEKNAV4' || continue
  cp "$ndb" "$work/CHECK.NDB"
  report=$(cd "$work" && "${emulator[@]}" "$ptchk" CHECK.NDB 2>&1); rc=$?
  checked=$((checked + 1))
  if [ "$rc" != 0 ] || ! grep -q "Total errors detected: 0" <<<"${report//$'\r'/}"; then
    failed=1
    echo "FAIL: $case_name/$(basename "$ndb"): ptchk32 exit code $rc"
    grep -iE "error|warning" <<<"$report" | head -10 | sed 's/^/    | /'
  fi
done
echo "$checked NDB files checked"
[ "$checked" -gt 0 ] || failed=1
exit $failed
