#!/usr/bin/env bash
# The history store against the sqlite3 program on the same databases and statements: one recorded visit
# (the day's lookup, the insert, the collection lookup and count) and one suggestion query, at 10,000,
# 50,000 and 100,000 rows; also prints the FTS5 trigram query, the catalogue rewrite (one transaction
# against one commit per insert; expect over ten times faster) and the most-visited ranking.
#   bench/history/run.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
TMPDIR="$work" "$build/bench/history/bench_history" --benchmark_format=json --benchmark_min_time=0.2 > "$work/ours.json"
python3 - "$work" <<'PY'
import glob, json, subprocess, sys, time
work = sys.argv[1]
ours = {b["name"]: b["real_time"] for b in json.load(open(work + "/ours.json"))["benchmarks"]}
for name, t in sorted(ours.items()):
    print("%-45s %10.1f %s" % (name, t, "us" if "History" in name or "Suggestion" in name else "ms"))
root = glob.glob(work + "/kesu-bench-history-*")[0]
def run(db, sql):
    start = time.perf_counter()
    subprocess.run(["sqlite3", db], input=sql, text=True, check=True, capture_output=True)
    return time.perf_counter() - start
def timed(db, sql, rounds=200):
    # One process for all rounds; the start of the program is measured apart and taken off.
    base = run(db, "SELECT 1;")
    return max(run(db, sql * rounds) - base, 0) / rounds * 1e6
for rows in (10000, 50000, 100000):
    folder = "%s/rows%d" % (root, rows)
    add = timed(folder + "/history.v1",
                "SELECT id, title, href, host, date, domain FROM history WHERE date>1796770800 AND date<1796781600 "
                "ORDER BY date DESC; INSERT INTO history(title, href, host, date, domain) "
                "VALUES('Visited','http://site7.example/page/7','site7.example',1796781600,'site7.example');")
    add += timed(folder + "/history_collection.v1",
                 "SELECT id FROM history WHERE href='http://site7.example/page/7' LIMIT 1; "
                 "UPDATE history SET count=count+1 WHERE href='http://site7.example/page/7';")
    query = timed(folder + "/history_collection.v1",
                  "SELECT id, title, href, host, date, domain, count FROM history WHERE title LIKE '%site42%' "
                  "OR href LIKE '%site42%' ORDER BY count DESC LIMIT 5;")
    print("rows %6d  sqlite3 program: visit %8.0f us (ours %6.0f us)  suggestion %8.0f us (ours %6.0f us, trigram %6.0f us)"
          % (rows, add, ours["BM_AddHistory/%d" % rows], query, ours["BM_SuggestionQuery/%d" % rows],
             ours["BM_SuggestionQueryTrigram/%d" % rows]))
one, per = ours["BM_CatalogueRewriteOneTransaction"], ours["BM_CatalogueRewriteCommitPerInsert"]
print("catalogue rewrite of 500: one transaction %.1f ms, commit per insert %.1f ms (%.0fx)" % (one, per, per / one))
PY
