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
# cjpeg: starting a process costs far more here than encoding this small picture, so cjpeg encodes the
# picture stacked $stack times in one run; its processor time less that of a run on a 1 x 1 picture
# (start-up, library loading and file handling), divided by $stack, is the encoding of one picture.
# Processor time rather than wall time, so other work on the machine hardly changes the figure.
stack=100
"$bench" --write-ppm "$work/stack.ppm" $stack
printf 'P6\n1 1\n255\n\377\377\377' > "$work/dot.ppm"
runs=40
stackCpu=$("$bench" --child-cpu $runs "$work/stack.ppm" "$work/stack.jpg" cjpeg -quality 60)
dotCpu=$("$bench" --child-cpu $runs "$work/dot.ppm" "$work/dot.jpg" cjpeg -quality 60)
theirs=$(awk -v p="$stackCpu" -v d="$dotCpu" -v n="$stack" 'BEGIN { printf "%.1f", (p - d) / n }')
echo "draw at 0.25 (ours):       $draw us"
echo "JPEG 0.6 (ours):           $ours us"
echo "cjpeg -quality 60:         $theirs us (processor time: $stackCpu us for $stack pictures, less $dotCpu us for a 1 x 1 picture)"
awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "ratio: %.2f (goal: at most 1.0)\n", a / b }'
