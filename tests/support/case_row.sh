# Sourced by the end-to-end scripts that run one row of a table of cases: rows of columns
# separated by "|", "#" lines are comments, the first column names the case.
#
#   read_case_row CASES NAME   fills the array `columns` with the row's columns, blanks
#                              around each taken away and "-" made empty; fails (with the
#                              script's `fail`) when the table has no such row

read_case_row() {
    local row f fields
    row=$(grep -v '^#' "$1" | awk -F '|' -v n="$2" '{ c = $1; gsub(/ /, "", c) } c == n' |
        head -n 1)
    [ -n "$row" ] || fail "no case $2 in $1"
    columns=()
    IFS='|' read -r -a fields <<<"$row"
    for f in "${fields[@]}"; do
        f=${f#"${f%%[! ]*}"}
        f=${f%"${f##*[! ]}"}
        [ "$f" = - ] && f=""
        columns+=("$f")
    done
}
