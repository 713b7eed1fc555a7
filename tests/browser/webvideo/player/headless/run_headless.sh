#!/bin/sh
# Makes a 16:9 solid-colour clip with a tone and an HLS copy of it, runs the movie player headless on them,
# and checks the exported GIF with ffprobe (three frames) and its loop count (5) and frame delays (0).
set -eu
program="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
media="-f lavfi -i color=c=0x3366CC:s=320x180:r=25:d=12 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=12
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -c:a aac -ac 2 -b:a 64k -shortest"
# shellcheck disable=SC2086
ffmpeg -nostdin -hide_banner -loglevel error -y $media "$work/clip.mp4"
mkdir -p "$work/hls"
# shellcheck disable=SC2086
ffmpeg -nostdin -hide_banner -loglevel error -y $media -f hls -hls_time 1 -hls_playlist_type vod \
  -hls_segment_filename "$work/hls/seg%03d.ts" "$work/hls/index.m3u8"
status=0
"$program" "$work/clip.mp4" "$work/out" --hls "$work/hls" > "$work/log" || status=$?
cat "$work/log"
[ "$status" = 0 ] || { echo "FAIL the headless run exited with $status"; exit 1; }
gif=$(sed -n 's/^gif //p' "$work/log")
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$gif")
[ "$frames" = 3 ] || { echo "FAIL the GIF has $frames frames"; exit 1; }
echo "ok   ffprobe counts $frames frames in the GIF"
# NETSCAPE2.0, sub-block of 3 bytes: 1, loop count 5, 0; every graphic control block has delay 0.
od -An -tx1 -v "$gif" | tr -d ' \n' > "$work/hex"
grep -q '4e45545343415045322e300301050000' "$work/hex" || { echo "FAIL loop count is not 5"; exit 1; }
echo "ok   the GIF loops 5 times"
delays=$(grep -o '21f904..0000' "$work/hex" | wc -l)
[ "$delays" = 3 ] || { echo "FAIL $delays of 3 frames have delay 0"; exit 1; }
echo "ok   every frame has delay 0"
