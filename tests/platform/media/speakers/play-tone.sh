#!/usr/bin/env bash
# The audio player plays a 440 Hz file on the speakers: a private sound server with a null sink records
# what it hears from the sink's monitor, and sox finds the tone in it. With no server, or when the server
# goes away in the middle, the same run ends well and silently. Exit 77 (skipped) when no server can be started here.
set -uo pipefail
player=$1
work=$(mktemp -d)
daemon=
recorder=
cleanup() {
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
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

# A private server: its own runtime folder, home and socket; a null sink as the only output.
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

parec --latency-msec=20 -d kesu_null.monitor --rate=44100 --channels=1 --format=s16le --raw > "$work/heard.raw" &
recorder=$!
sleep 1  # the recorder is connected and running
timeout 20 "$player" "$work/tone.wav" > "$work/played.out" 2>&1 || { cat "$work/played.out"; fail "the run did not finish"; }
grep -q "playing on the sound server" "$work/played.out" || { cat "$work/played.out"; fail "did not use the server"; }
sleep 1  # the last buffer reaches the recording
kill -INT "$recorder"; wait "$recorder" 2>/dev/null; recorder=

# What was heard, without the silence around it: loud enough, and a 440 Hz tone.
sox -t raw -r 44100 -e signed -b 16 -c 1 "$work/heard.raw" "$work/tone-heard.wav" silence 1 0.02 1% reverse silence 1 0.02 1% reverse 2>/dev/null
stats=$(sox "$work/tone-heard.wav" -n stat 2>&1)
length=$(awk '/^Length/ {print $3}' <<< "$stats")
frequency=$(awk '/^Rough/ {print $3}' <<< "$stats")
rms=$(awk '/^RMS.*amplitude/ {print $3}' <<< "$stats")
echo "heard ${length:-0} s, rough frequency ${frequency:-?} Hz, RMS ${rms:-0}"
awk -v l="${length:-0}" -v f="${frequency:-0}" -v r="${rms:-0}" \
  'BEGIN { exit !(l > 0.5 && f > 430 && f < 450 && r > 0.05) }' || { echo "$stats"; fail "no 440 Hz tone was heard"; }
# The server goes away in the middle of playing: the sound goes on silent and the player finishes.
"$player" "$work/tone.wav" > "$work/vanished.out" 2>&1 &
playing=$!
sleep 0.7
kill -KILL "$daemon"; wait "$daemon" 2>/dev/null; daemon=
wait "$playing" || { cat "$work/vanished.out"; fail "the player did not finish after the server went away"; }
grep -q "finished after" "$work/vanished.out" || { cat "$work/vanished.out"; fail "vanished server run"; }
echo "PASS"
