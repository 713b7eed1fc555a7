#!/usr/bin/env bash
# The article database against the sqlite3 program on the same file and statements: storing a 20-entry
# answer (the channel's ids, then 20 inserts, each its own write), the first page and an older page.
# Prints each time and the ratio ours / sqlite3 (goal: within 2x; a first page under 10 ms).
#   bench/reader/run.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
db="$work/rssArticle.db"

"$build/bench/reader/bench_reader_database" --db "$db" --benchmark_format=json --benchmark_min_time=0.5 \
  > "$work/ours.json"

python3 - "$db" "$work" <<'PY'
import json, subprocess, sys, time
db, work = sys.argv[1], sys.argv[2]
ours = {b["name"]: b["real_time"] for b in json.load(open(work + "/ours.json"))["benchmarks"]}
base, per = 4503599627370496, 2000
columns = "contentid,channel,pubTime,description,title,link,author,logo,images,readStauts"
rounds = 200

def store(round_):
    newest = base + 5_000_000 + round_ * 20
    inserts = "".join(
        "insert into tb_RssArticle (channel, pubTime, description, title, link, author, logo, contentid, images) "
        "values ('ch9',%d,'<p>%s</p>','Article %d','http://127.0.0.1/a/%d','Source','http://127.0.0.1/logo.png',%d,"
        "'http://127.0.0.1/p/%d.jpg||size:800*600');" % (1700000000 - i, "x" * 600, i, newest - i, newest - i, newest - i)
        for i in range(20))
    return "SELECT count(contentid) FROM tb_RssArticle where channel='ch9';" + inserts

scripts = {
    "BM_StoreAnswer": "".join(store(r) for r in range(rounds)),
    # The rows are written out (to /dev/null), as our queries read every column of every row.
    "BM_FirstPage": ("SELECT %s FROM tb_RssArticle where channel ='ch23' "
                     "ORDER BY contentid DESC LIMIT 20;" % columns) * rounds,
    "BM_OlderPage": ("SELECT %s FROM tb_RssArticle where channel ='ch23' AND contentid >=0 "
                     "AND contentid <=%d ORDER BY contentid DESC;" % (columns, base - per // 2)) * rounds,
}

def run(script):
    start = time.perf_counter()
    subprocess.run(["sqlite3", db], input=script.encode(), stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start

startup = min(run("SELECT 1;") for _ in range(5))
print("%-16s %12s %12s %8s" % ("operation", "ours ms", "sqlite3 ms", "ratio"))
for name, script in scripts.items():
    theirs = max(run(script) - startup, 1e-9) / rounds * 1000
    print("%-16s %12.3f %12.3f %8.2f" % (name, ours[name], theirs, ours[name] / theirs))
PY
