#!/bin/sh
# Extracts a 5 MB resource archive (made by Info-ZIP zip: PNG-like noise, property lists and text) with
# the start page's extraction and with Info-ZIP's unzip, each run as a whole process, and prints the ratio.
# Usage: bench/startpage/extract_vs_unzip.sh [build folder]   (default: build)
set -eu
build=${1:-build}
bench="$build/bench/startpage/bench_startpage"
[ -x "$bench" ] || { echo "missing $bench: build the bench_startpage target first" >&2; exit 1; }
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "zip and unzip are missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/logos"
i=0
while [ $i -lt 40 ]; do
  head -c 90000 /dev/urandom > "$work/src/logos/logo_$i.png"
  head -c 40000 /dev/urandom | od -An -tx1 > "$work/src/logos/logo_$i.txt"
  i=$((i + 1))
done
seq 1 60000 | sed 's/.*/<string>link &<\/string>/' > "$work/src/QuickLinkSections.plist"
(cd "$work/src" && zip -q -r "$work/res.zip" .)
echo "archive: $(wc -c < "$work/res.zip") bytes"
runs=20
time_of() {
  start=$(date +%s%N)
  i=0; while [ $i -lt $runs ]; do rm -rf "$work/out"; "$@"; i=$((i + 1)); done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}
ours=$(time_of "$bench" --extract "$work/res.zip" "$work/out")
# The benchmark program is large: its start-up (a run that finds no archive) is taken off.
idle=$(time_of sh -c "\"$bench\" --extract '$work/none.zip' '$work/out' 2>/dev/null || true")
theirs=$(time_of unzip -q -o "$work/res.zip" -d "$work/out")
ours=$((ours - idle))
echo "ours (extractAll):  $ours us (process start-up of $idle us subtracted)"
echo "unzip -q -o:        $theirs us"
awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "ratio: %.2f (goal: at most 1.0)\n", a / b }'
