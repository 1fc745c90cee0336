#!/usr/bin/env bash
# What every program does with the first things a new user types: --help, -h, nothing,
# and a file that is missing, a folder, empty, or of another format.
#
#   first_use.sh TABLE BINDIR SAMPLES [EMULATOR...]
#
# TABLE has one row per case: program, situation, expected exit code, then the arguments
# in shell quoting, where @FILE@ stands for the situation's file:
#   help, h, none      nothing is made; the exit code is checked, and help must print
#   missing            @FILE@ is missing.<ext> (not there)
#   folder             @FILE@ is a folder, folder.<ext>
#   empty              @FILE@ is empty.<ext>, an empty file
#   other:NAME         @FILE@ is the sample file NAME, a file of another format
# where <ext> is the extension of the program's own input (the table's rows say it, in
# the form missing.tnp, folder.tnp, empty.tnp). Besides the exit code, a file case must
# print a line that names the file, and no usage block and no internal names.
# FIRST_USE_LEAVE_OUT names programs whose rows this build cannot run (blank-separated).
set -u
table=$1; bindir=$(cd "$2" && pwd); samples=$(cd "$3" && pwd); shift 3
emulator=("$@")
exe=""
[ "${E2E_WINDOWS:-}" = 1 ] && exe=.exe

failed=0
cases=0
while IFS= read -r row || [ -n "$row" ]; do
  case $row in '' | '#'*) continue ;; esac
  read -r program situation expected rest <<<"$row"
  case " ${FIRST_USE_LEAVE_OUT:-} " in *" $program "*) continue ;; esac
  # The Windows converters carry a 32 in their names (tnpconv32.exe).
  path=$bindir/$program$exe
  [ -x "$path" ] || path=$bindir/${program}32$exe
  [ -x "$path" ] || continue
  work=$(mktemp -d "${TMPDIR:-/tmp}/first-use.XXXXXX")
  file=""
  case $situation in
    missing.* | folder.* | empty.*) file=$situation ;;
    other:*) file=${situation#other:}; cp "$samples/$file" "$work/" ;;
  esac
  case $situation in
    folder.*) mkdir "$work/$file" ;;
    empty.*) : >"$work/$file" ;;
  esac
  args_text=${rest//@FILE@/$file}
  eval "args=( $args_text )"
  output=$(cd "$work" && timeout -k 5 60 "${emulator[@]}" "$path" "${args[@]}" </dev/null 2>&1)
  rc=$?
  output=${output//$'\r'/}
  rm -rf "$work"
  cases=$((cases + 1))
  problems=()
  # Exit codes above 127 are negative ones (-1 is 255); 124 is a program that did not end
  # within a minute (waiting for an instrument it should never have looked for).
  [ "$rc" = "$expected" ] || problems+=("exit code $rc, expected $expected")
  case $situation in
    help | h) [ -n "$output" ] || problems+=("printed nothing") ;;
  esac
  if [ -n "$file" ]; then
    grep -qF -- "$file" <<<"$output" || problems+=("no line names $file")
    grep -qiE 'usage:|accepts (optional )?command-line arguments|requires a file name as an argument' \
      <<<"$output" && problems+=("the usage text is printed")
  fi
  grep -qE 'basic_filebuf|constructor|std::|Unknown fatal exception|Unknown exception' <<<"$output" &&
    problems+=("internal names in the message")
  if [ ${#problems[@]} != 0 ]; then
    failed=1
    echo "FAIL: $program $situation ($rest): ${problems[*]}"
    printf '%s\n' "$output" | head -20 | sed 's/^/    | /'
  fi
done <"$table"
echo "$cases cases run"
exit $failed
