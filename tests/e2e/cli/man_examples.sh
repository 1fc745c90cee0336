#!/usr/bin/env bash
# The EXAMPLES of a manual page run as written, one after the other, in a folder that
# holds the samples (as /usr/share/doc/vk40-tools/samples does), with the programs of
# BINDIR first on the PATH.
#
#   man_examples.sh MANPAGE BINDIR SAMPLES
#
# Each .EX block of the EXAMPLES section is a shell command list, unless a roff comment
# line just before it says otherwise:
#   .\" output          the block shows what the example above prints
#   .\" instrument      the block needs a real VK40 on a real port
# Every block must end with exit code 0; the whole page has two minutes.
set -u
man=$1; bindir=$(cd "$2" && pwd); samples=$(cd "$3" && pwd)
name=$(basename "$man" .1)

work=$(mktemp -d "${TMPDIR:-/tmp}/man-examples.XXXXXX")
trap 'rm -rf "$work" "$work.out"' EXIT
cp -r "$samples/." "$work/"

# The blocks as shell text, each ended by a line "#--- block N".
script=$(awk '
  /^\.SH EXAMPLES/ { on = 1; next }
  /^\.SH/ { on = 0 }
  !on { next }
  /^\.\\" *(output|instrument)/ { skip = 1; next }
  /^\.EX/ { inblock = 1; text = ""; next }
  /^\.EE/ {
    inblock = 0
    if (!skip) { n++; printf "%s#--- block %d\n", text, n }
    skip = 0
    next
  }
  inblock { text = text $0 "\n"; next }
  /^\.(PP|RS|RE|IP|P|LP)/ { next }
  /^[^.]/ { skip = 0 }
' "$man" | sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' \
  -e 's/\\&//g' -e 's/\\f[BIRP]//g')

if [ -z "$script" ]; then
  echo "$name: no examples to run"
  exit 0
fi

failed=0
block=""
n=0
while IFS= read -r line || [ -n "$line" ]; do
  if [[ $line == "#--- block "* ]]; then
    n=$((n + 1))
    # A simulator an example leaves running in the background ends with its block; the
    # output goes to a file, which a process left behind cannot hold open.
    (cd "$work" && PATH="$bindir:$PATH" timeout -k 5 120 \
      bash -e -c "trap 'rc=\$?; set +e; kill \$(jobs -p) 2>/dev/null; exit \$rc' EXIT"$'\n'"$block" </dev/null >"$work.out" 2>&1)
    rc=$?
    output=$(cat "$work.out")
    if [ "$rc" != 0 ]; then
      failed=1
      echo "FAIL ($name, example $n): exit code $rc"
      printf '%s' "$block" | sed 's/^/    $ /'
      printf '%s\n' "$output" | tail -20 | sed 's/^/    | /'
    fi
    block=""
  else
    block+="$line"$'\n'
  fi
done <<<"$script"
[ "$failed" = 0 ] && echo "$name: $n examples ran"
exit $failed
