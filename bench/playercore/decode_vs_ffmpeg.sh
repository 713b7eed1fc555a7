#!/bin/sh
# Decode-and-present throughput on a 1080p H.264 file, with the renderers not waiting for the clock, against
# `ffmpeg -threads 1 -i FILE -f null -` on the same file (goal: within 10 %):
#   - vexoplay through the player adapter into a 1024x768 video view drawn with OpenGL ES 2 (the goal),
#     and with OpenGL ES 1;
#   - the player core alone into its memory renderer (playercore_headless).
# When the OpenGL ES 2 run misses the goal, a further run says where the drawing time goes.
# Usage: bench/playercore/decode_vs_ffmpeg.sh [build folder] [seconds of video]   (defaults: build, 20)
set -eu
build=${1:-build}
seconds=${2:-20}
core="$build/tests/playercore/headless/playercore_headless"
vexoplay="$build/tests/vexo/player/headless/vexoplay"
for program in "$core" "$vexoplay"; do
    [ -x "$program" ] || { echo "missing $program: build the playercore_headless and vexoplay targets first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/1080p.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$seconds" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -an "$file"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

t0=$(now)
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$file" -f null -
t1=$(now)
"$vexoplay" "$file" --no-clock >/dev/null 2>&1
t2=$(now)
"$vexoplay" "$file" --no-clock --es1 >/dev/null 2>&1
t3=$(now)
"$core" "$file" "$work/md5.txt" "$work/out.wav" --no-digest 2>/dev/null
t4=$(now)

theirs=$(elapsed "$t0" "$t1")
es2=$(elapsed "$t1" "$t2")
es1=$(elapsed "$t2" "$t3")
memory=$(elapsed "$t3" "$t4")
awk -v f="$theirs" -v a="$es2" -v b="$es1" -v c="$memory" 'BEGIN {
    printf "ffmpeg:                     %.2f s\n", f
    printf "vexoplay, OpenGL ES 2:      %.2f s  ratio %.3f (goal: at most 1.10)\n", a, a / f
    printf "vexoplay, OpenGL ES 1:      %.2f s  ratio %.3f\n", b, b / f
    printf "player core, memory:        %.2f s  ratio %.3f\n", c, c / f
}'
if awk -v a="$es2" -v f="$theirs" 'BEGIN { exit !(a / f > 1.10) }'; then
    echo "goal missed; where the OpenGL ES 2 drawing time goes (each stage finished before it is timed):"
    "$vexoplay" "$file" --no-clock --timings 2>&1 | grep "per picture" || true
fi
