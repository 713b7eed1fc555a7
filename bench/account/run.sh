#!/usr/bin/env bash
# One cloud edit with 5,000 cloud bookmarks against real programs on the same file and rows: the sqlite3
# program replacing the rows in one transaction, then gzip -6 and md5sum over the database. Goal: ours
# within 2x of theirs.
#   bench/account/run.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
TMPDIR="$work" "$build/bench/account/bench_account" --benchmark_format=json --benchmark_min_time=1 > "$work/ours.json"
python3 - "$work" <<'PY'
import glob, json, subprocess, sys, time
work = sys.argv[1]
ours = json.load(open(work + "/ours.json"))["benchmarks"][0]["real_time"]
folder = glob.glob(work + "/kesu-bench-account-*")[0]
db, sql = folder + "/netBookmark.sqlite", folder + "/rows.sql"
def once():
    start = time.perf_counter()
    subprocess.run("sqlite3 %s < %s && gzip -6 -c %s | md5sum > /dev/null" % (db, sql, db), shell=True, check=True)
    return time.perf_counter() - start
base_start = time.perf_counter()
subprocess.run("sqlite3 %s 'SELECT 1;' > /dev/null && gzip -6 -c /dev/null | md5sum > /dev/null" % db, shell=True, check=True)
base = time.perf_counter() - base_start
rounds = 20
theirs = (sum(once() for _ in range(rounds)) / rounds - base) * 1000
print("cloud edit, 5000 bookmarks: ours %.1f ms, sqlite3 + gzip -6 + md5sum %.1f ms (program starts taken off), ratio %.2f"
      % (ours, theirs, ours / theirs))
PY
