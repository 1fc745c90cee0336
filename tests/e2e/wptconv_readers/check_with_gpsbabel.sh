#!/bin/bash
# Other programs read the CUP and GPX files we write: GPSBabel finds the same points with
# the same names and coordinates (to 1e-6 degree) and elevations, and GDAL's ogrinfo
# reads the GPX file with the same count of points.
#
# Usage: check_with_gpsbabel.sh WPTWRITEFILES POINTS.NDB
set -u
writer=$(realpath "$1")
points=$(realpath "$2")

for tool in gpsbabel ogrinfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (Debian: apt-get install gpsbabel gdal-bin)"
        exit 0
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

"$writer" "$points" out.cup out.gpx >ours.tsv || { echo "FAIL: our writer failed"; exit 1; }

# Tab-separated, with the 7 decimals we write (unicsv gives 6, and quotes texts).
cat >tsv.style <<'STYLE'
FIELD_DELIMITER TAB
RECORD_DELIMITER NEWLINE
BADCHARS TAB
IFIELD SHORTNAME, "", "%s"
IFIELD LAT_DECIMAL, "", "%.7f"
IFIELD LON_DECIMAL, "", "%.7f"
IFIELD ALT_METERS, "", "%.1f"
STYLE
gpsbabel -i cup -f out.cup -o xcsv,style=tsv.style -F cup.tsv || { echo "FAIL: gpsbabel cannot read our CUP file"; exit 1; }
gpsbabel -i gpx -f out.gpx -o xcsv,style=tsv.style -F gpx.tsv || { echo "FAIL: gpsbabel cannot read our GPX file"; exit 1; }

failed=0
# compare KIND NAMECOLUMN LATCOLUMN THEIRS: line by line, ours against what GPSBabel read.
compare() {
    awk -F'\t' -v kind="$1" -v nameCol="$2" -v latCol="$3" '
        function abs(x) { return x < 0 ? -x : x }
        function unquote(s) { if (s ~ /^".*"$/) s = substr(s, 2, length(s) - 2); return s }
        NR == FNR { ours[FNR] = $0; count = FNR; next }
        {
            theirs = FNR
            split(ours[FNR], o, "\t")
            # GPSBabel reads CUP lines by commas alone, so it cuts a quoted name at its
            # commas (our own reader and the glide computers do not): such points are
            # checked through the GPX file only.
            if (kind == "CUP" && o[2] ~ /,/) { skipped++; next }
            name = unquote($1)
            if (name != o[nameCol]) { printf "FAIL: %s point %d: name %s, we wrote %s\n", kind, FNR, name, o[nameCol]; bad = 1 }
            if (abs($2 - o[latCol]) > 1e-6 || abs($3 - o[latCol + 1]) > 1e-6) {
                printf "FAIL: %s point %d (%s): %s %s, we wrote %s %s\n", kind, FNR, o[1], $2, $3, o[latCol], o[latCol + 1]; bad = 1
            }
            if (($4 == "") != (o[7] == "") || ($4 != "" && abs($4 - o[7]) > 0.5)) {
                printf "FAIL: %s point %d (%s): elevation %s, we wrote %s\n", kind, FNR, o[1], $4, o[7]; bad = 1
            }
        }
        END {
            if (theirs != count) { printf "FAIL: %s: GPSBabel read %d points, we wrote %d\n", kind, theirs, count; bad = 1 }
            if (!bad) printf "%s: GPSBabel read our %d points alike%s\n", kind, count, skipped ? " (" skipped " with a comma in the name checked through GPX only)" : ""
            exit bad
        }' ours.tsv "$4" || failed=1
}
compare CUP 1 5 cup.tsv
compare GPX 2 3 gpx.tsv

# GDAL reads a GPX file as five layers; the points are the features of "waypoints", with
# their names.
ogrinfo -ro -al out.gpx >ogr.txt 2>&1
cut -f2 ours.tsv >names.txt
sed -n 's/^  name (String) = //p' ogr.txt >ogrnames.txt
wrote=$(wc -l <ours.tsv)
found=$(grep -c '^OGRFeature(waypoints)' ogr.txt)
if [ "$found" != "$wrote" ] || ! cmp -s names.txt ogrnames.txt; then
    echo "FAIL: ogrinfo found $found points in our GPX file, we wrote $wrote; names:"
    diff names.txt ogrnames.txt
    head -20 ogr.txt
    failed=1
else
    echo "GPX: ogrinfo read our $wrote points with their names"
fi
exit $failed
