#!/usr/bin/env bash
# Runs the programs on the bundled samples, the way a club data maintainer and a pilot
# would use them, each step under a heading with the command as typed. ./dev.sh samples
# calls it with the build folder; everything is made in BUILD/samples-out.
#
# Long listings (the OpenAir reader's trace, the map data dump) go to files, which the
# list at the end names with the rest of what the run made.
set -euo pipefail
build=$(cd "$1" && pwd)
bin=$build/bin
here=$(cd "$(dirname "$0")" && pwd)
out=$build/samples-out
rm -rf "$out"
mkdir -p "$out"
cd "$out"
export PATH="$bin:$PATH"

home="50:12.400 N 010:48.600 E"
step=0
heading() {
  step=$((step + 1))
  printf '\n=== %d. %s\n' "$step" "$1"
}
# show COMMAND...: prints the command as a user would type it, then runs it. A non-zero
# exit code is shown, not fatal: the samples include a look at what the programs report.
show() {
  local shown="" arg
  for arg in "$@"; do
    case $arg in
      *[[:space:]\"]*) shown+=" \"$arg\"" ;;
      *) shown+=" $arg" ;;
    esac
  done
  printf '$%s\n' "$shown"
  local rc=0
  "$@" || rc=$?
  [ "$rc" = 0 ] || printf '(exit code %d)\n' "$rc"
}

cp "$here/LINDHOF.NDB" "$here/lindhof.tnp" "$here/lindhof.oa" "$here/37FQ0421.IGC" "$here/CLUB.CUP" .
inputs=(LINDHOF.NDB lindhof.tnp lindhof.oa 37FQ0421.IGC CLUB.CUP)
echo "Working in $out (the sample files are copied here; programs from $bin)"

heading "ptchk32: check the sample navigation database before it goes to the VK40"
show ptchk32 LINDHOF.NDB

heading "tnpconv: the sample area's airspace (TNP) as the VK40's map data"
show tnpconv lindhof.tnp "$home" -O lindhof_map.txt

heading "Append the map data to the points, and check the whole database"
echo '$ cat LINDHOF.NDB lindhof_map.txt > LINDHOF_AIRSPACE.NDB'
cat LINDHOF.NDB lindhof_map.txt >LINDHOF_AIRSPACE.NDB
show ptchk32 LINDHOF_AIRSPACE.NDB
echo '$ ptchk32 -d LINDHOF_AIRSPACE.NDB > LINDHOF_AIRSPACE-dump.txt    (every airspace as stored)'
ptchk32 -d LINDHOF_AIRSPACE.NDB >LINDHOF_AIRSPACE-dump.txt || true

heading "wptconv: the club's turnpoints (CUP) and the map data as one site database, and back to GPX"
show wptconv CLUB.CUP -O CLUB_SITE.NDB --home LINDHOF --description "Lindhof club site" --timezone 1:00 --magvar 3.5 --map lindhof_map.txt
show ptchk32 CLUB_SITE.NDB
show wptconv CLUB_SITE.NDB -O club_site.gpx

heading "mapview: what the VK40 will draw of it, as a picture and as GeoJSON"
show mapview lindhof_map.txt --svg lindhof_map.svg --geojson lindhof_map.geojson

heading "openairconv: the same area from an OpenAir file"
echo "\$ openairconv lindhof.oa \"$home\" -O lindhof_oa_map.txt > openairconv-trace.txt"
rc=0
openairconv lindhof.oa "$home" -O lindhof_oa_map.txt >openairconv-trace.txt || rc=$?
[ "$rc" = 0 ] || printf '(exit code %d)\n' "$rc"
echo "The report, as it stands in lindhof_oa_map.txt (the reader's trace is in openairconv-trace.txt):"
sed -n 's/^! \{0,1\}//p' lindhof_oa_map.txt | sed 's/^/  /'
echo '$ cat LINDHOF.NDB lindhof_oa_map.txt > LINDHOF_OPENAIR.NDB'
cat LINDHOF.NDB lindhof_oa_map.txt >LINDHOF_OPENAIR.NDB
show ptchk32 LINDHOF_OPENAIR.NDB

heading "sigchk32 and loghint: a flight log's security record and its info tip"
show sigchk32 37FQ0421.IGC
show loghint 37FQ0421.IGC

if command -v vk40sim >/dev/null && command -v xfer32 >/dev/null; then
  heading "xfer32 with the VK40 played by vk40sim: a database goes up, a flight log and the VK40's database come down"
  # vk40sim asks for the first NDB file offered, sends its own database, offers a flight
  # log, and stops the link when that is done; what it does is logged in link/vk40sim.log.
  mkdir link
  cp LINDHOF.NDB link/
  cd link
  echo "In $out/link:"
  echo '$ vk40sim --pty port.txt --link --request 0 --send-ndb ../LINDHOF_AIRSPACE.NDB \'
  echo '        --log-generate basic:60 --stop-link &'
  vk40sim --pty port.txt --link --seconds 60 --request 0 --send-ndb ../LINDHOF_AIRSPACE.NDB \
    --stop-link --log-generate basic:60 2>vk40sim.log &
  sim=$!
  # The port file appears once the simulator's pseudo-terminal is ready.
  for _ in $(seq 200); do [ -s port.txt ] && break; sleep 0.05; done
  echo '$ VK40_COM1=$(cat port.txt) xfer32 -1'
  # Progress lines go to a terminal in place; here they would fill the screen.
  (VK40_COM1=$(cat port.txt) xfer32 -1 </dev/null | grep -v "Complete\.\.$") || true
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  for igc in *.IGC; do
    [ -e "$igc" ] || continue
    show sigchk32 "$igc"
  done
  for update in Update*.NDB; do
    [ -e "$update" ] || continue
    show ptchk32 "$update"
  done
  cd ..
fi

heading "Files made (in $out)"
find . -type f | sed 's|^\./||' | sort | while IFS= read -r f; do
  for i in "${inputs[@]}"; do [ "$f" = "$i" ] && continue 2; done
  [ "$f" = link/LINDHOF.NDB ] && continue
  printf '  %-28s %7d bytes\n' "$f" "$(wc -c <"$f")"
done
