#!/usr/bin/env bash
# The audio player plays a 440 Hz file on the speakers: a private sound server with a null sink records
# what it hears from the sink's monitor, and sox finds the tone in it. With no server, or when the server
# goes away in the middle, the same run ends well and silently. Exit 77 (skipped) when no server can be started here.
set -uo pipefail
source "$(dirname "$0")/../../../support/private-sound.sh"
player=$1
work=$(mktemp -d)
cleanup() {
  sound_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

sox -n -r 44100 -c 1 "$work/tone.wav" synth 1.5 sine 440 || fail "sox cannot make the tone"

# No server: the program plays silently and finishes.
mkdir -m 700 "$work/none"
XDG_RUNTIME_DIR="$work/none" PULSE_SERVER="unix:$work/none/absent" timeout 20 "$player" "$work/tone.wav" \
  > "$work/silent.out" 2>&1 || { cat "$work/silent.out"; fail "the silent run did not finish"; }
grep -q "silent: no sound server" "$work/silent.out" || { cat "$work/silent.out"; fail "no-server run"; }

# A private server whose only output is a null sink, recorded while the program plays.
sound_start "$work/sound" kesu_null
sound_record kesu_null "$work/heard.raw"
sleep 1  # the recorder is connected and running
timeout 20 "$player" "$work/tone.wav" > "$work/played.out" 2>&1 || { cat "$work/played.out"; fail "the run did not finish"; }
grep -q "playing on the sound server" "$work/played.out" || { cat "$work/played.out"; fail "did not use the server"; }
sleep 1  # the last buffer reaches the recording
sound_record_end

# What was heard, without the silence around it: loud enough, and a 440 Hz tone.
read -r length frequency rms < <(sound_measure "$work/heard.raw")
echo "heard $length s, rough frequency $frequency Hz, RMS $rms"
awk -v l="$length" -v f="$frequency" -v r="$rms" \
  'BEGIN { exit !(l > 0.5 && f > 430 && f < 450 && r > 0.05) }' || fail "no 440 Hz tone was heard"
# The server goes away in the middle of playing: the sound goes on silent and the player finishes.
"$player" "$work/tone.wav" > "$work/vanished.out" 2>&1 &
playing=$!
sleep 0.7
kill -KILL "$SOUND_DAEMON"; wait "$SOUND_DAEMON" 2>/dev/null; SOUND_DAEMON=
wait "$playing" || { cat "$work/vanished.out"; fail "the player did not finish after the server went away"; }
grep -q "finished after" "$work/vanished.out" || { cat "$work/vanished.out"; fail "vanished server run"; }
echo "PASS"
