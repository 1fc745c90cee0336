#!/usr/bin/env bash
# Runs one end-to-end case of a program and compares what it did with what was expected.
#
#   run_case.sh PROGRAM CASEDIR [EMULATOR...]
#
# CASEDIR holds:
#   args              the command line after the program name, in shell quoting
#   in/               optional: copied into a fresh working directory before the run
#   stdin             optional: fed to standard input (else /dev/null)
#   expected/exitcode the expected exit code (missing: 0)
#   expected/stdout   optional: the expected standard output
#   expected/stderr   optional: the expected standard error (compared like stdout)
#   expected/files/   optional: files the run must leave in the working directory
#   expected/absent   optional: names of files the run must not create, one per line
#   mask              optional: extended regular expressions, one per line; a line that
#                     matches one of them (here or in the program's folder, CASEDIR/../mask)
#                     compares as "<masked>" on both sides (build dates, compiler names)
#   textmode          optional: names of files in expected/files/ that the program writes
#                     with the platform's line ends (text mode), one per line; here or in
#                     CASEDIR/../textmode. See "Windows builds" below.
# The string @SAMPLES@ in args stands for the project's samples/ folder.
#
# Windows builds: the Windows build folders run this script with Wine as EMULATOR and
# E2E_WINDOWS=1 in the environment (set by CMake). Standard output is then written in
# text mode with CR LF line ends; it is compared after CR LF becomes LF, so one
# expected/stdout serves Linux and Windows. Files the program writes are compared byte
# for byte, because their line ends belong to their format (an NDB file ends its lines
# with CR LF everywhere). A file written in text mode on purpose is listed in `textmode`
# and is compared like standard output. A program that prints its own name (argv[0])
# shows its Windows file name there, "tnpconv32.exe" where Linux shows "tnpconv": with
# E2E_PROGRAM set to the Linux name (CMake sets it), that file name reads as the Linux
# name in everything compared, on both sides. With E2E_UPDATE=1 on Windows, expected/ is
# written in the Linux form likewise.
#
# Set E2E_OUTPUT_DIR to keep every file the case left in its working directory, in
# $E2E_OUTPUT_DIR/<program folder>/<case>/ (same_output.sh compares two builds' runs).
# Set E2E_UPDATE=1 to write the actual results into expected/ instead of comparing.
# Set E2E_KEEP=1 to keep the working directory of a failed case.
set -u
prog=$1; case_dir=$(cd "$2" && pwd); shift 2
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)
samples=$(cd "$here/../../samples" 2>/dev/null && pwd || echo "")

work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
cleanup() { if [ "${failed:-0}" = 0 ] || [ -z "${E2E_KEEP:-}" ]; then rm -rf "$work"; else echo "kept: $work"; fi; }
trap cleanup EXIT
[ -d "$case_dir/in" ] && cp -r "$case_dir/in/." "$work/"

args_text=$(cat "$case_dir/args")
args_text=${args_text//@SAMPLES@/$samples}
eval "args=( $args_text )"
stdin=/dev/null
[ -f "$case_dir/stdin" ] && stdin=$case_dir/stdin

out=$(mktemp -d "${TMPDIR:-/tmp}/e2e-out.XXXXXX")
trap 'cleanup; rm -rf "$out"' EXIT
( cd "$work" && exec "${emulator[@]}" "$prog" "${args[@]}" <"$stdin" >"$out/stdout" 2>"$out/stderr" )
rc=$?
if [ -n "${E2E_OUTPUT_DIR:-}" ]; then
  kept="$E2E_OUTPUT_DIR/$(basename "$(dirname "$case_dir")")/$(basename "$case_dir")"
  rm -rf "$kept" && mkdir -p "$kept" && cp -r "$work/." "$kept/"
fi

masks=()
for m in "$case_dir/../mask" "$case_dir/mask"; do
  [ -f "$m" ] || continue
  while IFS= read -r line || [ -n "$line" ]; do [ -n "$line" ] && masks+=("$line"); done <"$m"
done
textmode=()
for m in "$case_dir/../textmode" "$case_dir/textmode"; do
  [ -f "$m" ] || continue
  while IFS= read -r line || [ -n "$line" ]; do [ -n "$line" ] && textmode+=("$line"); done <"$m"
done
# is_text NAME: whether the actual NAME has the platform's line ends (see the header).
is_text() {
  [ "${E2E_WINDOWS:-}" = 1 ] || return 1
  case $1 in stdout | stderr) return 0 ;; esac
  local t
  for t in "${textmode[@]}"; do [ "$t" = "$1" ] && return 0; done
  return 1
}
win_name=""
if [ "${E2E_WINDOWS:-}" = 1 ] && [ -n "${E2E_PROGRAM:-}" ]; then
  win_name=$(basename "$prog")
  [ "$win_name" = "$E2E_PROGRAM" ] && win_name=""
fi
# linux_name FILE: FILE with the program's Windows file name read as its Linux name.
linux_name() {
  if [ -n "$win_name" ] && grep -qF -- "$win_name" "$1"; then
    sed "s/${win_name//./\\.}/$E2E_PROGRAM/g" "$1"
  else
    cat "$1"
  fi
}
# to_lf NAME FILE: FILE as it would read on Linux (line ends, the program's name).
to_lf() { linux_name "$2" | if is_text "$1"; then sed 's/\r$//'; else cat; fi; }
# Masked lines become "<masked>"; CR before LF is kept, so line ends are compared too.
mask_file() {
  local f=$1
  if [ ${#masks[@]} = 0 ]; then cat "$f"; return; fi
  local script="" m
  for m in "${masks[@]}"; do script+="/${m//\//\\/}/c\\
<masked>
"; done
  sed -E "$script" "$f"
}

if [ -n "${E2E_UPDATE:-}" ]; then
  mkdir -p "$case_dir/expected"
  echo "$rc" >"$case_dir/expected/exitcode"
  to_lf stdout "$out/stdout" >"$case_dir/expected/stdout"
  [ -f "$case_dir/expected/stderr" ] && to_lf stderr "$out/stderr" >"$case_dir/expected/stderr"
  if [ -d "$case_dir/expected/files" ]; then
    for f in "$case_dir/expected/files"/*; do
      name=$(basename "$f")
      [ -e "$f" ] && [ -e "$work/$name" ] && to_lf "$name" "$work/$name" >"$f"
    done
  fi
  echo "updated $case_dir"; exit 0
fi

failed=0
fail() { echo "FAIL: $*"; failed=1; }
want_rc=0
[ -f "$case_dir/expected/exitcode" ] && want_rc=$(tr -d ' \r\n' <"$case_dir/expected/exitcode")
[ "$rc" = "$want_rc" ] || fail "exit code $rc, expected $want_rc"

compare() { # expected actual label
  if [ ! -f "$2" ]; then fail "$3 was not written"; return; fi
  linux_name "$1" >"$out/expected"
  to_lf "$3" "$2" >"$out/actual"
  if ! diff -u --label "expected $3" --label "actual $3" <(mask_file "$out/expected") \
      <(mask_file "$out/actual") >"$out/diff"; then
    if cmp -s <(mask_file "$out/expected" | tr -d '\r') <(mask_file "$out/actual" | tr -d '\r'); then
      fail "$3 differs in line ends only (CR LF against LF)"
    else
      fail "$3 differs"; head -n 80 "$out/diff"
    fi
  fi
}
[ -f "$case_dir/expected/stdout" ] && compare "$case_dir/expected/stdout" "$out/stdout" stdout
[ -f "$case_dir/expected/stderr" ] && compare "$case_dir/expected/stderr" "$out/stderr" stderr
if [ -d "$case_dir/expected/files" ]; then
  for f in "$case_dir/expected/files"/*; do
    [ -e "$f" ] || continue
    compare "$f" "$work/$(basename "$f")" "$(basename "$f")"
  done
fi
if [ -f "$case_dir/expected/absent" ]; then
  while IFS= read -r name; do
    [ -n "$name" ] && [ -e "$work/$name" ] && fail "$name was written"
  done <"$case_dir/expected/absent"
fi
if [ "$failed" != 0 ]; then
  echo "--- command: $prog ${args[*]}"
  echo "--- stderr:"; head -n 40 "$out/stderr"
  exit 1
fi
exit 0
