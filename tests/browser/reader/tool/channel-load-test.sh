#!/usr/bin/env bash
# The reader's main road headless: a channel of 45 articles from a loopback reader server, then the same
# first page from the article database with no server, grouped, laid out and matched again from the
# layout file.
set -euo pipefail
loader="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$loader" --cache "$work" --fake 45 > "$work/online.txt"
grep -q '^query: /reader/contentlist?ua=.*&channel=c1&from=0&pn=20&sinceid=0&h=' "$work/online.txt"
grep -q '^new grouping written: yes' "$work/online.txt"
grep -E '^[0-9]+	' "$work/online.txt" | cut -f1 > "$work/online-ids.txt"
test "$(wc -l < "$work/online-ids.txt")" -eq 20
sort -rn -c "$work/online-ids.txt"
if grep -E '^group of ([0-2]|[6-9])' "$work/online.txt"; then echo "page size outside 3 to 5"; exit 1; fi

# Nothing listens on port 1: the provider falls back to the database.
"$loader" --cache "$work" --server http://127.0.0.1:1 > "$work/offline.txt"
grep -E '^[0-9]+	' "$work/offline.txt" | cut -f1 > "$work/offline-ids.txt"
diff "$work/online-ids.txt" "$work/offline-ids.txt"
grep -q '^layout file matched: ' "$work/offline.txt"

test "$(sqlite3 "$work/rssArticle.db" 'SELECT count(*) FROM tb_RssArticle WHERE channel="c1"')" -eq 20
sqlite3 "$work/rssArticle.db" 'SELECT contentid FROM tb_RssArticle ORDER BY contentid DESC' | diff "$work/online-ids.txt" -
# Header: version 1, the first article id, the number of groups.
first="$(head -1 "$work/online-ids.txt")"
expected="$(printf '01000000%016x' "$first" | sed -E 's/^(.{8})(..)(..)(..)(..)(..)(..)(..)(..)$/\1\9\8\7\6\5\4\3\2/')"
test "$(xxd -p -l 12 "$work/layouts/c1")" = "$expected"
echo "channel load: online, offline and layout file agree"
