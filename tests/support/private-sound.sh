# A private PulseAudio sound server for tests that check what a program plays (sourced by test scripts):
# its own runtime folder, home and socket, and a null sink as its only output, recorded from the sink's
# monitor and measured with sox.

SOUND_DAEMON=
SOUND_RECORDER=
SOUND_WATCHER=

# sound_start FOLDER SINK: starts the server with its files in FOLDER and the null sink SINK as default
# output; exports PULSE_SERVER (and the runtime folder and home it uses) for the programs started after it.
# Exits 77 (skipped) when no server can be started here.
sound_start() {
  local folder=$1 sink=$2
  mkdir -m 700 -p "$folder/run" "$folder/home"
  local socket="$folder/run/native"
  HOME="$folder/home" XDG_RUNTIME_DIR="$folder/run" XDG_CONFIG_HOME="$folder/home" \
    pulseaudio --daemonize=no --system=false -n --exit-idle-time=-1 --use-pid-file=no \
    --disallow-exit=yes --log-target=stderr \
    --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
    --load="module-null-sink sink_name=$sink rate=44100 channels=2" > "$folder/daemon.log" 2>&1 &
  SOUND_DAEMON=$!
  export PULSE_SERVER="unix:$socket"
  local _
  for _ in $(seq 100); do
    pactl info > /dev/null 2>&1 && break
    kill -0 "$SOUND_DAEMON" 2>/dev/null || break
    sleep 0.1
  done
  if ! pactl info > /dev/null 2>&1; then
    echo "SKIP: no PulseAudio daemon can be started here:"
    sed 's/^/  /' "$folder/daemon.log" | tail -5
    exit 77
  fi
  pactl set-default-sink "$sink"
}

sound_stop() {
  [ -n "$SOUND_WATCHER" ] && kill "$SOUND_WATCHER" 2>/dev/null
  SOUND_WATCHER=
  [ -n "$SOUND_RECORDER" ] && kill "$SOUND_RECORDER" 2>/dev/null
  SOUND_RECORDER=
  [ -n "$SOUND_DAEMON" ] && kill "$SOUND_DAEMON" 2>/dev/null && wait "$SOUND_DAEMON" 2>/dev/null
  SOUND_DAEMON=
}

# sound_record SINK FILE: records what the sink plays (44.1 kHz mono 16-bit raw) until sound_record_end.
sound_record() {
  parec --latency-msec=20 -d "$1.monitor" --rate=44100 --channels=1 --format=s16le --raw > "$2" &
  SOUND_RECORDER=$!
}

sound_record_end() {
  [ -n "$SOUND_RECORDER" ] || return 0
  kill -INT "$SOUND_RECORDER"; wait "$SOUND_RECORDER" 2>/dev/null; SOUND_RECORDER=
}

# sound_watch SINK FILE: from now on notes when the sink first plays something audible: the wall-clock time
# (seconds since the epoch) of the first loud 10 ms is written to FILE. Returns once the sink is being
# listened to (FILE.listening), so a sound started after it is not missed.
sound_watch() {
  rm -f "$2" "$2.listening"
  parec --latency-msec=10 -d "$1.monitor" --rate=44100 --channels=1 --format=s16le --raw 2>/dev/null |
    python3 -c '
import array, sys, time
out = sys.argv[1]
listening = False
while True:
    chunk = sys.stdin.buffer.read(882)
    if len(chunk) < 882:
        break
    if not listening:
        open(out + ".listening", "w").close()
        listening = True
    if max(map(abs, array.array("h", chunk))) > 1000:
        with open(out, "w") as f:
            f.write("%.3f\n" % time.time())
        break
' "$2" > /dev/null &
  SOUND_WATCHER=$!
  local _
  for _ in $(seq 100); do [ -e "$2.listening" ] && break; sleep 0.05; done
}

# sound_measure RAW: "LENGTH FREQUENCY RMS" of a recording without the silence around it (seconds, the
# rough frequency in Hz, the RMS amplitude); zeros when nothing was heard.
sound_measure() {
  local raw=$1
  sox -t raw -r 44100 -e signed -b 16 -c 1 "$raw" "$raw.wav" \
    silence 1 0.02 1% reverse silence 1 0.02 1% reverse 2>/dev/null
  local stats
  stats=$(sox "$raw.wav" -n stat 2>&1)
  awk '/^Length/ {l=$3} /^Rough/ {f=$3} /^RMS.*amplitude/ {r=$3}
       END {printf "%s %s %s\n", (l ? l : 0), (f ? f : 0), (r ? r : 0)}' <<< "$stats"
}
