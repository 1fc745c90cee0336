#!/usr/bin/env bash
# Converts an airspace file, shows its map data with mapview, and checks the picture and
# the GeoJSON with programs from outside the project:
#   xmllint           the SVG is well-formed XML
#   rsvg-convert      it renders to PNG, and the pixels at the case's probe points have
#                     the colours expected there (read with GDAL's gdallocationinfo)
#   ogrinfo           GDAL reads the GeoJSON: one feature per airspace of the map data,
#                     the fields mapview writes, and the case's extent
#
#   render_check.sh CASE BIN_DIR SAMPLES_DIR
#
# CASE is a file of shell assignments:
#   converter   tnpconv or openairconv (in BIN_DIR)
#   input       the airspace file: @SAMPLES@/name, a path, or a name beside CASE
#   home        the home point for the converter;  clip  its -C value (optional)
#   features    the number of features expected (optional: always the converter's count)
#   extent      "west south east north" in degrees, to 1e-4 (optional)
#   probes      array of "X Y RRGGBB what": the pixel at X, Y must have that colour, each
#               channel within 8
# A missing program skips the check (exit 77) on a developer's machine and fails it in
# CI (REQUIRE_ALL_LANES=1 or CI=true), where the lane has installed it.
set -u
case_file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bin=$(cd "$2" && pwd)
samples=$(cd "$3" && pwd)

need() {
    command -v "$1" >/dev/null && return 0
    echo "$1 is missing: apt-get install $2"
    if [ "${REQUIRE_ALL_LANES:-}" = 1 ] || [ "${CI:-}" = true ]; then exit 1; fi
    exit 77
}
need xmllint libxml2-utils
need rsvg-convert librsvg2-bin
need ogrinfo gdal-bin
need gdallocationinfo gdal-bin

converter="" input="" home="" clip="" features="" extent=""
probes=()
# shellcheck disable=SC1090
source "$case_file"
input=${input//@SAMPLES@/$samples}
[[ $input = /* ]] || input=$(dirname "$case_file")/$input

work=$(mktemp -d "${TMPDIR:-/tmp}/render.XXXXXX")
failed=0
trap '[ "$failed" = 0 ] && rm -rf "$work" || echo "kept: $work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; failed=1; }

args=("$input" "$home" -O map.txt)
[ -n "$clip" ] && args+=(-C "$clip")
"$bin/$converter" "${args[@]}" >converter.log
rc=$?
# 1: warnings only, the map data is written all the same.
[ "$rc" -le 1 ] || { fail "$converter ended with $rc"; tail -n 20 converter.log; exit 1; }
count=$(sed -n 's/^! Airspace Count = \([0-9]*\).*/\1/p' map.txt | tr -d '\r')
"$bin/mapview" map.txt --svg map.svg --geojson map.geojson >mapview.log || { fail "mapview failed"; exit 1; }

xmllint --noout map.svg || fail "the SVG is not well-formed"
if rsvg-convert -o map.png map.svg; then
    for probe in "${probes[@]}"; do
        read -r x y hex what <<<"$probe"
        mapfile -t got < <(gdallocationinfo -valonly -b 1 -b 2 -b 3 map.png "$x" "$y")
        want=($((16#${hex:0:2})) $((16#${hex:2:2})) $((16#${hex:4:2})))
        for c in 0 1 2; do
            d=$((${got[$c]:-999} - ${want[$c]}))
            if [ "${d#-}" -gt 8 ]; then
                fail "pixel $x,$y ($what): ${got[*]}, expected ${want[*]} (#$hex)"
                break
            fi
        done
    done
else
    fail "rsvg-convert could not render the SVG"
fi

ogrinfo -ro -so -al map.geojson >info.txt 2>&1 || fail "ogrinfo could not read the GeoJSON"
n=$(sed -n 's/^Feature Count: //p' info.txt)
[ "$n" = "$count" ] || fail "GeoJSON has $n features, the map data $count airspaces"
[ -z "$features" ] || [ "$n" = "$features" ] || fail "GeoJSON has $n features, expected $features"
for field in "name: String" "type: String" "typeNumber: Integer" "floor: String" "ceiling: String"; do
    grep -q "^$field " info.txt || fail "no field \"$field\" in the GeoJSON"
done
if [ -n "$extent" ]; then
    got=$(sed -n 's/^Extent: (\(.*\), \(.*\)) - (\(.*\), \(.*\))$/\1 \2 \3 \4/p' info.txt)
    awk -v got="$got" -v want="$extent" 'BEGIN {
        if (split(got, g, " ") != 4 || split(want, w, " ") != 4) exit 1
        for (i = 1; i <= 4; i++) if (g[i] - w[i] > 1e-4 || w[i] - g[i] > 1e-4) exit 1
    }' || fail "GeoJSON extent $got, expected $extent"
fi
[ "$failed" = 0 ] && echo "picture and GeoJSON of $count airspaces accepted"
exit "$failed"
