#!/usr/bin/env bash
# The reader's pictures: GIF decoding against ffmpeg on the same 500 × 500 picture of 100 frames, the CPU
# of one playing GIF over 10 s, and a still picture's decode and JPEG re-encode on the main thread.
#   bench/reader/pictures.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/reader/bench_reader_pictures" "$work/moving.gif" 2>/dev/null
start=$(date +%s.%N)
for _ in 1 2 3 4 5; do ffmpeg -loglevel error -i "$work/moving.gif" -f null -; done
end=$(date +%s.%N)
python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); print('ffmpeg decode: 500 frames in %.1f ms: %.0f frames/s (process start included)' % (s*1000, 500/s))" "$start" "$end"
