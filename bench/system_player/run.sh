#!/usr/bin/env bash
# The system movie player's and the video component's player start: time from play to the first picture
# and to the first sound, beside ffplay -autoexit and gst-play-1.0 on the same file (an H.264/AAC MP4
# with a tone). All of them play into a private PulseAudio daemon's null sink; a recorder on its monitor, started before
# each program, gives when the first sound arrived (the same measure for all three). The first picture
# of the two reference programs is when their window is mapped on a private X display (they map it for
# the first decoded picture); the system player reports when it drew its first picture into its view
# (kesu-play-movie, from the test build), the component's player core when it handed its first picture
# to the view (kesu-play-component, from the benchmark build).
# usage: bench/system_player/run.sh BUILD_DIR [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/../../tests/support/private-sound.sh"
build=$1
rounds=${2:-3}
player="$build/tests/platform/media/speakers/kesu-play-movie"
component="$build/bench/system_player/kesu-play-component"
[ -x "$player" ] || { echo "build kesu-play-movie first (KESU_BUILD_TESTS=ON)"; exit 1; }
[ -x "$component" ] || { echo "build kesu-play-component first (KESU_BUILD_BENCH=ON)"; exit 1; }
for tool in ffplay gst-play-1.0 Xvfb xdotool parec pulseaudio; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/install-deps.sh)"; exit 1; }
done
work=$(mktemp -d)
xvfb= recorder=
cleanup() {
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  sound_stop
  rm -rf "$work"
}
trap cleanup EXIT

export SDL_AUDIODRIVER=pulseaudio
sound_start "$work/sound" kesu_null
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"

ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=4 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 -c:v libx264 -pix_fmt yuv420p -g 50 \
  -c:a aac "$work/clip.mp4"
# Warm caches (plug-in registry, codecs, fonts) once per program before timing.
"$player" "$work/clip.mp4" > /dev/null 2>&1 || true
"$component" "$work/clip.mp4" > /dev/null 2>&1 || true
gst-play-1.0 -q "$work/clip.mp4" > /dev/null 2>&1 || true

now() { date +%s.%N; }
# Runs "$@" once; prints "picture-ms sound-ms".
measure() {
  local mode=$1; shift
  parec --latency-msec=5 -d kesu_null.monitor --rate=44100 --channels=1 --format=s16le --raw > "$work/heard.raw" &
  recorder=$!
  sleep 0.5
  local start stop picture=
  start=$(now)
  "$@" > "$work/out.txt" 2>&1 &
  local pid=$!
  if [ "$mode" = window ]; then
    until xdotool search --onlyvisible --name '.' > /dev/null 2>&1; do sleep 0.002; done
    picture=$(echo "1000 * ($(now) - $start)" | bc -l)
  fi
  wait "$pid" || true
  sleep 0.3
  stop=$(now)
  kill -INT "$recorder"; wait "$recorder" 2>/dev/null || true; recorder=
  if [ "$mode" = self ]; then
    picture=$(awk '/first picture after/ {print 1000 * $5}' "$work/out.txt")
  fi
  local sound
  # The recording runs in step with the sink: its last sample was heard when the recorder was stopped.
  sound=$(python3 - "$work/heard.raw" "$start" "$stop" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
start, stop = float(sys.argv[2]), float(sys.argv[3])
samples = struct.unpack('<%dh' % (len(data) // 2), data[:len(data) // 2 * 2])
for i, s in enumerate(samples):
    if abs(s) > 300:
        print('%.0f' % (1000 * (stop - (len(samples) - i) / 44100.0 - start))); break
else:
    print('nan')
PY
)
  printf '%.0f %s\n' "${picture:-nan}" "$sound"
}

report() {
  local name=$1 mode=$2; shift 2
  local pictures=() sounds=()
  for _ in $(seq "$rounds"); do
    read -r p s < <(measure "$mode" "$@")
    pictures+=("$p"); sounds+=("$s")
  done
  printf '%-34s first picture %s ms, first sound %s ms\n' "$name" \
    "$(printf '%s\n' "${pictures[@]}" | sort -n | tr '\n' ' ')" "$(printf '%s\n' "${sounds[@]}" | sort -n | tr '\n' ' ')"
}

echo "from start to first picture / first sound at the sink, $rounds rounds each (sorted):"
report "system movie player (kesu)" self "$player" "$work/clip.mp4"
report "asset player (kesu)" self "$player" --asset "file://$work/clip.mp4"
report "component player core (kesu)" self "$component" "$work/clip.mp4"
report "ffplay -autoexit" window ffplay -autoexit -loglevel quiet "$work/clip.mp4"
report "gst-play-1.0" window gst-play-1.0 -q "$work/clip.mp4"
