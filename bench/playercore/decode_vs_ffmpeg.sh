#!/bin/sh
# Decode-and-present throughput of the player core on a 1080p H.264 file, with the renderers not waiting
# for the clock, against `ffmpeg -threads 1 -i FILE -f null -` on the same file (goal: within 10 %).
# Usage: bench/playercore/decode_vs_ffmpeg.sh [build folder] [seconds of video]   (defaults: build, 20)
set -eu
build=${1:-build}
seconds=${2:-20}
player="$build/tests/playercore/headless/playercore_headless"
[ -x "$player" ] || { echo "missing $player: build the playercore_headless target first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/1080p.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$seconds" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -an "$file"

now() { date +%s.%N; }
t0=$(now)
"$player" "$file" "$work/md5.txt" "$work/out.wav" --no-digest 2>/dev/null
t1=$(now)
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$file" -f null -
t2=$(now)
awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {
    ours = b - a; theirs = c - b
    printf "player core: %.2f s\nffmpeg:      %.2f s\n", ours, theirs
    if (theirs > 0) printf "ratio: %.3f (goal: at most 1.10)\n", ours / theirs
}'
