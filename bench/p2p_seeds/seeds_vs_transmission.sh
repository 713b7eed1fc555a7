#!/bin/sh
# Whole-process times of the engine's seed code against transmission on the same inputs:
#   1. parsing a seed of 20,000 files (seed_tool parse vs transmission-show), the seed in the page cache;
#   2. building the seed of a 1 GiB file (seed_tool make vs transmission-create), the file in the page
#      cache for both (each is run once to warm the cache, then timed).
# Usage: bench/p2p_seeds/seeds_vs_transmission.sh [build folder]   (default: build)
set -eu
build=${1:-build}
tool="$build/bench/p2p_seeds/seed_tool"
[ -x "$tool" ] || { echo "missing $tool: build the seed_tool target first" >&2; exit 1; }
for t in transmission-show transmission-create python3; do
    command -v "$t" >/dev/null || { echo "missing $t (scripts/install-deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/seedbench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Seconds (wall clock) of the best of three runs of a command.
best_of_three() {
    best=""
    for i in 1 2 3; do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

# A seed of 20,000 files, written directly (no need for the files themselves).
python3 - "$work/many.torrent" <<'PY'
import sys
def s(b): return str(len(b)).encode() + b":" + b
files = b""
total = 0
for i in range(20000):
    n = 1000 + i * 37
    total += n
    files += b"d6:lengthi%de4:pathl" % n + s(b"folder%d" % (i % 50)) + s(b"file-%d.mp4" % i) + b"ee"
plen = 262144
pieces = (total + plen - 1) // plen
seed = (b"d8:announce" + s(b"http://127.0.0.1:6969/announce") + b"4:infod5:filesl" + files + b"e4:name" +
        s(b"pack") + b"12:piece lengthi%de6:pieces" % plen + s(b"p" * (pieces * 20)) + b"ee")
open(sys.argv[1], "wb").write(seed)
PY
"$tool" parse "$work/many.torrent" >/dev/null
transmission-show "$work/many.torrent" >/dev/null
ours=$(best_of_three "$tool" parse "$work/many.torrent")
theirs=$(best_of_three transmission-show "$work/many.torrent")
echo "parse 20,000-file seed: seed_tool ${ours}s, transmission-show ${theirs}s"
echo "$ours $theirs" | awk '{ if ($2 > 0) printf "  ratio: %.2f\n", $1 / $2 }'

head -c 1073741824 /dev/urandom > "$work/clip.mp4"
cat "$work/clip.mp4" > /dev/null
ours=$(best_of_three "$tool" make "$work/clip.mp4" "$work/ours")
theirs=$(best_of_three sh -c 'rm -f "$1"; transmission-create -o "$1" -s 512 "$2"' sh "$work/theirs.torrent" "$work/clip.mp4")
echo "make seed of 1 GiB: seed_tool ${ours}s, transmission-create ${theirs}s (both 512 KiB pieces)"
echo "$ours $theirs" | awk '{ if ($2 > 0) printf "  ratio: %.2f\n", $1 / $2 }'
