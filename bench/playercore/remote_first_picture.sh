#!/bin/sh
# Time from opening a remote file that is still arriving to the first presented picture: the player core
# (headless, network media) against ffmpeg opening the same URL directly (`ffmpeg -i URL -frames:v 1 -f
# null -`). Each run gets a fresh loopback server with a fifth of the file there at the start and the
# rest arriving at a fixed rate. Prints the medians and their ratio.
# Usage: bench/playercore/remote_first_picture.sh [build folder] [runs]   (defaults: build, 5)
set -eu
build=${1:-build}
runs=${2:-5}
. "$(dirname "$0")/../../tests/playercore/headless/growing_setup.sh"
file="$work/clip.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=30" \
    -f lavfi -i "sine=duration=30" -c:v libx264 -preset veryfast -b:v 4M -g 50 -c:a aac -movflags +faststart "$file"
size=$(stat -c %s "$file")
rate=$((size / 10))

now() { date +%s.%N; }
serve() {
    "$server" "$file" $((size / 5)) "$rate" 60 > "$work/url" 2>/dev/null &
    pid=$!
    for _ in $(seq 50); do [ -s "$work/url" ] && break; sleep 0.1; done
    url=$(cat "$work/url")
}
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; pid=; rm -f "$work/url"; }

: > "$work/ours"
: > "$work/theirs"
for _ in $(seq "$runs"); do
    serve
    t0=$(now)
    "$player" "$url" "$work/md5.txt" "$work/out.wav" --first-picture --no-digest 2>/dev/null
    t1=$(now)
    stop
    echo "$t1 - $t0" | bc >> "$work/ours"
    serve
    t0=$(now)
    ffmpeg -nostdin -hide_banner -loglevel error -i "$url" -frames:v 1 -f null -
    t1=$(now)
    stop
    echo "$t1 - $t0" | bc >> "$work/theirs"
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ours=$(median "$work/ours")
theirs=$(median "$work/theirs")
awk -v a="$ours" -v b="$theirs" 'BEGIN {
    printf "player core, open to first picture: %.3f s\nffmpeg, open to first decoded picture: %.3f s\n", a, b
    if (b > 0) printf "ratio: %.2f\n", a / b
}'
