#!/usr/bin/env bash
# The system players play a movie with picture and sound: an H.264/AAC MP4 (red, with a 440 Hz tone) from
# a file, and the same clip as an HLS list served on loopback, through the movie player and the asset
# player. A private sound server with a null sink records what it hears; sox finds the tone in it.
# Exit 77 (skipped) when no server can be started here.
set -uo pipefail
source "$(dirname "$0")/../../../support/private-sound.sh"
player=$1
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  sound_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

clip=(-f lavfi -i color=c=red:s=320x240:r=25:d=3 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3
      -c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac)
mkdir -p "$work/www/hls"
ffmpeg -nostdin -loglevel error -y "${clip[@]}" "$work/www/clip.mp4" || fail "ffmpeg cannot make the clip"
ffmpeg -nostdin -loglevel error -y "${clip[@]}" -f hls -hls_time 1 -hls_playlist_type vod \
  -hls_segment_filename "$work/www/hls/%d.ts" "$work/www/hls/index.m3u8" || fail "ffmpeg cannot make the list"

sound_start "$work/sound" kesu_null

# The list is served on a free loopback port the server picks itself.
(cd "$work/www" && exec python3 -u -m http.server 0 --bind 127.0.0.1 > "$work/http.log" 2>&1) &
server=$!
port=
for _ in $(seq 50); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/http.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the http server did not start"

heard() {  # what the null sink heard while "$@" ran: length, frequency, RMS
  sound_record kesu_null "$work/heard.raw"
  sleep 1  # the recorder is connected and running
  timeout 60 "$@" > "$work/played.out" 2>&1 || { cat "$work/played.out"; fail "$* did not finish"; }
  sleep 1  # the last buffer reaches the recording
  sound_record_end
  read -r length frequency rms < <(sound_measure "$work/heard.raw")
  echo "$*: heard $length s, rough frequency $frequency Hz, RMS $rms"
  sed 's/^/  /' "$work/played.out"
  grep -q "playing on the sound server" "$work/played.out" || fail "did not use the server"
  grep -q "first picture after .* colour \(f[c-f]\|fe\|ff\)[0-2][0-9a-f][0-2][0-9a-f]" "$work/played.out" \
    || fail "the first picture is not red"
  grep -q "^kesu-play-movie: finished" "$work/played.out" || fail "no end"
  awk -v l="$length" -v f="$frequency" -v r="$rms" \
    'BEGIN { exit !(l > 2.0 && f > 430 && f < 450 && r > 0.02) }' || fail "no 440 Hz tone was heard"
}

heard "$player" "$work/www/clip.mp4"
heard "$player" "http://127.0.0.1:$port/hls/index.m3u8"
heard "$player" --asset "file://$work/www/clip.mp4"
echo "PASS"
