#!/bin/sh
# The component browser's stores against the sqlite3 program on the same file, with ratios:
#   - a visit history of 100,000 entries: loading the model, one urlExists and one filterWithString,
#     against sqlite3 reading every row, looking the address up and filtering with instr();
#   - reloading the bookmark list model with 1,000 bookmarks (every list reload reads the database),
#     against one frame (goal: under 16 ms).
# Usage: bench/vexo_browser/compare.sh [build folder]   (default: build)
set -eu
build=${1:-build}
bench="$build/bench/vexo_browser/bench_vexo_browser"
[ -x "$bench" ] || { echo "missing $bench: build the bench_vexo_browser target first" >&2; exit 1; }
command -v sqlite3 > /dev/null || { echo "sqlite3 is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
repeat=5

db=$("$bench" --history "$work/history" 100000)
url="http://site345.example/video/99999"  # the last entry written
text="video/9999"
set -- $("$bench" --lookups "$work/history" "$url" "$text" "$repeat")
load=$1 exists=$2 filter=$3 found=$4 matches=$5

time_sql() {
    t0=$(now)
    i=0
    while [ $i -lt $repeat ]; do sqlite3 "$db" "$1" > /dev/null; i=$((i + 1)); done
    t1=$(now)
    awk -v a="$t0" -v b="$t1" -v r="$repeat" 'BEGIN { printf "%.6f", (b - a) / r }'
}
sql_load=$(time_sql "SELECT pk, name, url, visit_year, visit_month, visit_day FROM browse_history_item ORDER BY pk")
sql_exists=$(time_sql "SELECT 1 FROM browse_history_item WHERE url = '$url' LIMIT 1")
sql_filter=$(time_sql "SELECT pk FROM browse_history_item WHERE instr(url, '$text') > 0 ORDER BY pk")
sql_matches=$(sqlite3 "$db" "SELECT count(*) FROM browse_history_item WHERE instr(url, '$text') > 0")
sql_found=$(sqlite3 "$db" "SELECT count(*) FROM browse_history_item WHERE url = '$url'")

awk -v l="$load" -v e="$exists" -v f="$filter" -v sl="$sql_load" -v se="$sql_exists" -v sf="$sql_filter" \
    -v m="$matches" -v sm="$sql_matches" -v fo="$found" -v sfo="$sql_found" 'BEGIN {
    printf "history of 100,000: load %.2f ms, sqlite3 %.2f ms (ratio %.2f)\n", l * 1000, sl * 1000, l / sl
    printf "  urlExists %.4f ms (found %d), sqlite3 lookup %.2f ms (found %d)\n", e * 1000, fo, se * 1000, sfo
    printf "  filterWithString %.2f ms (%d entries), sqlite3 instr() %.2f ms (%d rows) (ratio %.2f)\n",
        f * 1000, m, sf * 1000, sm, f / sf
}'

set -- $("$bench" --bookmarks "$work/bookmarks" 1000 20)
awk -v r="$1" -v n="$2" 'BEGIN {
    printf "bookmark list reload, %d bookmarks: %.2f ms (goal: under 16 ms, ratio to a frame %.2f)\n", n, r * 1000, r / 0.016
}'
