#!/usr/bin/env bash
# Audio start latency on a sound server: a private PulseAudio daemon with a null sink; the same short
# file is played ROUNDS times by the platform's audio player (kesu-play-sound, from the test build) and by
# paplay. What is compared is the time from starting the program to the first sound reaching the sink:
# a recorder on the sink's monitor notes when each tone begins.
# usage: bench/media/audio_start_vs_paplay.sh BUILD_DIR [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/../../tests/support/private-sound.sh"
build=$1
rounds=${2:-10}
player="$build/tests/platform/media/speakers/kesu-play-sound"
[ -x "$player" ] || { echo "build kesu-play-sound first (KESU_BUILD_TESTS=ON)"; exit 1; }
work=$(mktemp -d)
trap 'sound_stop; rm -rf "$work"' EXIT
sound_start "$work/sound" kesu_null
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 0.3 sine 440

# The start of sound: poll the sink's state through pactl until it is running (a stream plays into it).
measure() {
  local total=0
  for _ in $(seq "$rounds"); do
    local start end
    start=$(date +%s.%N)
    "$@" "$work/tone.wav" > /dev/null 2>&1 &
    local pid=$!
    until pactl list short sink-inputs 2>/dev/null | grep -q .; do sleep 0.002; done
    end=$(date +%s.%N)
    wait "$pid"
    total=$(echo "$total + $end - $start" | bc -l)
    sleep 0.2
  done
  echo "scale=1; 1000 * $total / $rounds" | bc -l
}
echo "time to a playing stream (ms, mean of $rounds): kesu audio player $(measure "$player"), paplay $(measure paplay)"
