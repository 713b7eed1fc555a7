#!/bin/sh
# Plays network media that is still arriving: makes a clip with ffmpeg, serves it from loopback growing
# at a fixed rate (a tenth there at the start) and plays its URL headless in real time, seeking once.
# The log shows the waits for data, the progress, the resumptions, the announced jumps and the server's
# range requests; playback starts long before the file is complete.
# Usage: tests/playercore/headless/play_growing.sh [build folder] [seconds of video]   (defaults: build, 20)
set -eu
build=${1:-build}
seconds=${2:-20}
. "$(dirname "$0")/growing_setup.sh"
file="$work/clip.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:duration=$seconds" -c:v libx264 -preset veryfast -b:v 3M -g 50 \
    -c:a aac -movflags +faststart "$file"
size=$(stat -c %s "$file")
# The whole file arrives in about half the clip's playing time.
rate=$((size * 2 / seconds))
"$server" "$file" $((size / 10)) "$rate" $((seconds * 3)) > "$work/url" &
pid=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -s "$work/url" ] && break; sleep 0.2; done
url=$(cat "$work/url")
echo "playing $url ($size bytes, $rate bytes/s)" >&2
"$player" "$url" "$work/md5.txt" "$work/out.wav" --realtime --seek $((seconds / 2))
