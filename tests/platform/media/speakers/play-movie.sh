#!/usr/bin/env bash
# The system players play a movie with picture and sound: an H.264/AAC MP4 (red, with a 440 Hz tone) from
# a file, and the same clip as an HLS list served on loopback, through the movie player and the asset
# player. A private sound server with a null sink records what it hears; sox finds the tone in it.
# Exit 77 (skipped) when no server can be started here.
set -uo pipefail
player=$1
work=$(mktemp -d)
daemon=
recorder=
server=
cleanup() {
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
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

mkdir -m 700 "$work/run" "$work/home"
socket="$work/run/native"
HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home" \
  pulseaudio --daemonize=no --system=false -n --exit-idle-time=-1 --use-pid-file=no \
  --disallow-exit=yes --log-target=stderr \
  --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
  --load="module-null-sink sink_name=kesu_null rate=44100 channels=2" > "$work/daemon.log" 2>&1 &
daemon=$!
export PULSE_SERVER="unix:$socket" XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
for _ in $(seq 50); do
  pactl info > /dev/null 2>&1 && break
  kill -0 "$daemon" 2>/dev/null || break
  sleep 0.1
done
if ! pactl info > /dev/null 2>&1; then
  echo "SKIP: no PulseAudio daemon can be started here:"
  sed 's/^/  /' "$work/daemon.log" | tail -5
  exit 77
fi
pactl set-default-sink kesu_null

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
  parec --latency-msec=20 -d kesu_null.monitor --rate=44100 --channels=1 --format=s16le --raw > "$work/heard.raw" &
  recorder=$!
  sleep 1  # the recorder is connected and running
  timeout 60 "$@" > "$work/played.out" 2>&1 || { cat "$work/played.out"; fail "$* did not finish"; }
  sleep 1  # the last buffer reaches the recording
  kill -INT "$recorder"; wait "$recorder" 2>/dev/null; recorder=
  sox -t raw -r 44100 -e signed -b 16 -c 1 "$work/heard.raw" "$work/heard.wav" \
    silence 1 0.02 1% reverse silence 1 0.02 1% reverse 2>/dev/null
  stats=$(sox "$work/heard.wav" -n stat 2>&1)
  length=$(awk '/^Length/ {print $3}' <<< "$stats")
  frequency=$(awk '/^Rough/ {print $3}' <<< "$stats")
  rms=$(awk '/^RMS.*amplitude/ {print $3}' <<< "$stats")
  echo "$*: heard ${length:-0} s, rough frequency ${frequency:-?} Hz, RMS ${rms:-0}"
  sed 's/^/  /' "$work/played.out"
  grep -q "playing on the sound server" "$work/played.out" || fail "did not use the server"
  grep -q "first picture after .* colour \(f[c-f]\|fe\|ff\)[0-2][0-9a-f][0-2][0-9a-f]" "$work/played.out" \
    || fail "the first picture is not red"
  grep -q "^kesu-play-movie: finished" "$work/played.out" || fail "no end"
  awk -v l="${length:-0}" -v f="${frequency:-0}" -v r="${rms:-0}" \
    'BEGIN { exit !(l > 2.0 && f > 430 && f < 450 && r > 0.02) }' || { echo "$stats"; fail "no 440 Hz tone was heard"; }
}

heard "$player" "$work/www/clip.mp4"
heard "$player" "http://127.0.0.1:$port/hls/index.m3u8"
heard "$player" --asset "file://$work/www/clip.mp4"
echo "PASS"
