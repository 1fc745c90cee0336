#!/usr/bin/env bash
# Runs the programs on the bundled samples: ./dev.sh samples calls it with the build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
bin=$build/bin
here=$(cd "$(dirname "$0")" && pwd)
out=$build/samples-out
mkdir -p "$out"
cd "$out"
echo "Working in $out"
ran=0
# Each program joins this list as it is built.
if [ -x "$bin/sigchk32" ]; then
  "$bin/sigchk32" "$here/37FQ0421.IGC"
  ran=1
fi
if [ -x "$bin/loghint" ]; then
  "$bin/loghint" "$here/37FQ0421.IGC"
  ran=1
fi
if [ -x "$bin/ptchk32" ]; then
  cp "$here/LINDHOF.NDB" .
  "$bin/ptchk32" -d LINDHOF.NDB
  ran=1
fi
if [ -x "$bin/tnpconv" ]; then
  # The map data of the sample area, appended to a copy of its NDB file.
  "$bin/tnpconv" "$here/lindhof.tnp" "50:12.400 N 010:48.600 E" -O lindhof_map.txt
  cat "$here/LINDHOF.NDB" lindhof_map.txt >LINDHOF_AIRSPACE.NDB
  echo "LINDHOF.NDB with the converted map data appended: $out/LINDHOF_AIRSPACE.NDB"
  if [ -x "$bin/ptchk32" ]; then
    "$bin/ptchk32" -d LINDHOF_AIRSPACE.NDB
  fi
  if [ -x "$bin/mapview" ]; then
    # What the instrument will draw of it: a picture to open in a browser, and GeoJSON.
    "$bin/mapview" lindhof_map.txt --svg lindhof_map.svg --geojson lindhof_map.geojson
    echo "Picture of the sample's converted map data: $out/lindhof_map.svg"
  fi
  ran=1
fi
if [ -x "$bin/openairconv" ]; then
  # The same area in the OpenAir format (the screen shows the reader's trace too).
  "$bin/openairconv" "$here/lindhof.oa" "50:12.400 N 010:48.600 E" -O lindhof_oa_map.txt
  cat "$here/LINDHOF.NDB" lindhof_oa_map.txt >LINDHOF_OPENAIR.NDB
  echo "LINDHOF.NDB with the OpenAir map data appended: $out/LINDHOF_OPENAIR.NDB"
  if [ -x "$bin/ptchk32" ]; then
    "$bin/ptchk32" -d LINDHOF_OPENAIR.NDB
  fi
  ran=1
fi
if [ -x "$bin/xfer32" ] && [ -x "$bin/vk40sim" ]; then
  # The link without an instrument: vk40sim plays one on a pseudo-terminal, asks for the
  # sample NDB file, offers a flight log, and stops the link when that is done.
  rm -rf link && mkdir link
  cp "$here/LINDHOF.NDB" link/
  "$bin/vk40sim" --pty link/port.txt --link --seconds 60 --request 0 --stop-link \
    --log-generate basic:60 2>link/vk40sim.log &
  sim=$!
  for _ in $(seq 200); do [ -f link/port.txt ] && break; sleep 0.05; done
  echo "xfer32 against vk40sim on $(cat link/port.txt), in $out/link:"
  (cd link && VK40_COM1=$(cat port.txt) "$bin/xfer32" -1 </dev/null | grep -v "Complete\.\.$") || true
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  ran=1
fi
if [ "$ran" = 0 ]; then
  echo "No program runs on the samples yet: tnpconv and openairconv will convert the sample"
  echo "airspace files here, and ptchk32 will check the sample NDB file with their map data."
fi
