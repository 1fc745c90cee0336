#!/usr/bin/env bash
# A program's --help and its manual page list the same options.
#
#   help_matches_man.sh PROGRAM MANPAGE [EMULATOR...]
#
# Every option named in the OPTIONS section of the manual page (bold words such as
# \-C, \-\-svg; the "off" form \-v\- counts as \-v) must appear in what `PROGRAM --help`
# prints, and every option that begins a line of the help text must appear somewhere in
# the manual page. `--help` and `-h` must both exit 0 and print the same text, and the
# manual page must name them. Placeholders that stand for a family of options in a
# help text ("-n" for -1 ... -8) are listed in HELP_PLACEHOLDERS below.
set -u
prog=$1; man=$2; shift 2
emulator=("$@")
name=$(basename "$man" .1)
HELP_PLACEHOLDERS=" -n "

failed=0
fail() { echo "FAIL ($name): $*"; failed=1; }

help=$("${emulator[@]}" "$prog" --help </dev/null 2>&1); rc=$?
help=${help//$'\r'/}
[ "$rc" = 0 ] || fail "--help exits with $rc, not 0"
short=$("${emulator[@]}" "$prog" -h </dev/null 2>&1); rc=$?
short=${short//$'\r'/}
[ "$rc" = 0 ] || fail "-h exits with $rc, not 0"
[ "$help" = "$short" ] || fail "-h and --help print different texts"

# The option words of the OPTIONS section: quoted arguments dropped, \- made -, an "off"
# form (-v-) taken as its option. Short options are taken from the entries' tags only,
# since the text mentions spellings such as -Clip; long options wherever they are bold.
option_words() {
  grep -E '^\.(B|BI|BR|RB|IB)( |$)' | sed -E 's/"[^"]*"//g; s/\\-/-/g; s/\\f[BIRP]//g' |
    tr ' ' '\n' | grep -E '^-(-[A-Za-z][A-Za-z0-9-]*|[A-Za-z0-9?])' |
    sed -E 's/^(-[A-Za-z0-9?])-$/\1/; s/[,.;:)]+$//'
}
options_section=$(awk '/^\.SH OPTIONS/{on=1; next} /^\.SH/{on=0} on' "$man")
man_options=$( { awk 'prev == ".TP" {print} {prev = $0}' <<<"$options_section" | option_words
  option_words <<<"$options_section" | grep -E '^--'; } | sort -u)
[ -n "$man_options" ] || fail "no options found in the OPTIONS section of $man"
for opt in $man_options; do
  # Whole words only: "-d" must not be found inside "--debug". A short option may carry
  # its argument in the same word ("-iFILE", "-p<device>", "-dE").
  after='([^A-Za-z0-9-]|-[^A-Za-z]|-?$)'
  case $opt in --*) ;; *) after='([^a-z0-9-]|-[^A-Za-z]|-?$)' ;; esac
  grep -qE -- "(^|[^-A-Za-z0-9])$(printf '%s' "$opt" | sed 's/[?]/\\?/g')$after" \
    <<<"$help" || fail "the manual page names $opt, the help text does not"
done
for opt in --help -h; do
  grep -qF -- "${opt//-/\\-}" "$man" || fail "the manual page does not name $opt"
done

# Options that begin a line of the help text, with any [-] or [=...] cut off.
help_options=$(sed -nE 's/^[[:space:]]*(-(-[A-Za-z][A-Za-z0-9-]*|[A-Za-z0-9?])).*/\1/p' <<<"$help" | sort -u)
man_text=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$man")
for opt in $help_options; do
  case $HELP_PLACEHOLDERS in *" $opt "*) continue ;; esac
  grep -qE -- "(^|[^-A-Za-z0-9])$(printf '%s' "$opt" | sed 's/[?]/\\?/g')([^A-Za-z0-9-]|-[^A-Za-z]|-?$)" \
    <<<"$man_text" || fail "the help text names $opt, the manual page does not"
done

if [ "$failed" != 0 ]; then
  echo "--- $name --help:"
  printf '%s\n' "$help"
  exit 1
fi
echo "$name: --help and the manual page name the same $(wc -w <<<"$man_options") options"
