#!/bin/sh
# The media library against real programs on the same input, with ratios:
#   - a scan tick that changes nothing, over 1,000 and 10,000 files, against `find` listing the same tree
#     (goal: within 2x; and under 16 ms at 1,000 files);
#   - a 160 x 120 thumbnail from the middle of a video against
#     `ffmpeg -ss <mid> -i f -frames:v 1 -s 160x120` (goal: no slower);
#   - 10,000 records saved in one transaction against row by row.
# Usage: bench/vexo_files/compare.sh [build folder]   (default: build)
set -eu
build=${1:-build}
bench="$build/bench/vexo_files/bench_vexo_files"
[ -x "$bench" ] || { echo "missing $bench: build the bench_vexo_files target first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }

repeat=20
for n in 1000 10000; do
    home="$work/home-$n"
    "$bench" --tree "$home" "$n"
    set -- $("$bench" --tick "$home" "$repeat")
    ours=$1 records=$2
    t0=$(now)
    i=0
    while [ $i -lt $repeat ]; do find "$home/Documents" -type f > /dev/null; i=$((i + 1)); done
    t1=$(now)
    awk -v o="$ours" -v a="$t0" -v b="$t1" -v r="$repeat" -v n="$n" -v k="$records" 'BEGIN {
        f = (b - a) / r
        printf "scan tick, %5d files (%d in the library): %.2f ms, find %.2f ms, ratio %.2f (goal: at most 2)\n",
            n, k, o * 1000, f * 1000, o / f
        if (n == 1000) printf "  a tick that changes nothing at 1,000 files: %.2f ms (goal: under 16 ms)\n", o * 1000
    }'
done

video="$work/clip.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=60" \
    -c:v libx264 -preset veryfast -g 250 -pix_fmt yuv420p -an "$video"
ours=$("$bench" --thumbnail "$video" 10)
t0=$(now)
i=0
while [ $i -lt 10 ]; do
    ffmpeg -nostdin -hide_banner -loglevel error -y -ss 30 -i "$video" -frames:v 1 -s 160x120 "$work/t.png"
    i=$((i + 1))
done
t1=$(now)
awk -v o="$ours" -v a="$t0" -v b="$t1" 'BEGIN {
    f = (b - a) / 10
    printf "thumbnail: %.1f ms, ffmpeg %.1f ms, ratio %.2f (goal: at most 1)\n", o * 1000, f * 1000, o / f
}'

"$bench" --benchmark_filter=SaveTenThousand 2>/dev/null | grep BM_
