#!/bin/sh
# Compares the snapshot's JPEG encoding (quality 0.6) with libjpeg-turbo's `cjpeg -quality 60` on the same
# raw picture (the page drawn at a quarter of 1024 × 704). The drawing is ours and timed on its own.
# Usage: bench/snapshots/snapshot_vs_cjpeg.sh [build folder]   (default: build)
set -eu
build=${1:-build}
bench="$build/bench/snapshots/bench_snapshots"
[ -x "$bench" ] || { echo "missing $bench: build the bench_snapshots target first" >&2; exit 1; }
command -v cjpeg >/dev/null || { echo "cjpeg is missing (libjpeg-turbo-progs)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-ppm "$work/page.ppm"

csv=$("$bench" --benchmark_format=csv 2>/dev/null)
draw=$(echo "$csv" | awk -F, '/BM_SnapshotDraw/ { printf "%.1f", $4 }')
ours=$(echo "$csv" | awk -F, '/BM_SnapshotEncodeJpeg/ { printf "%.1f", $4 }')
# cjpeg: the mean of many runs, each a whole process, less the time of a process that does nothing.
runs=200
start=$(date +%s%N)
i=0; while [ $i -lt $runs ]; do cjpeg -quality 60 "$work/page.ppm" > "$work/page.jpg"; i=$((i + 1)); done
mid=$(date +%s%N)
i=0; while [ $i -lt $runs ]; do cjpeg -version > /dev/null 2>&1 || true; i=$((i + 1)); done
end=$(date +%s%N)
theirs=$(awk -v a="$start" -v b="$mid" -v c="$end" -v n="$runs" 'BEGIN { printf "%.1f", ((b - a) - (c - b)) / n / 1000 }')
echo "draw at 0.25 (ours):       $draw us"
echo "JPEG 0.6 (ours):           $ours us"
echo "cjpeg -quality 60:         $theirs us (process start-up subtracted)"
awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "ratio: %.2f (goal: at most 1.0)\n", a / b }'
