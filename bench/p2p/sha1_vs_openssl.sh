#!/bin/sh
# Compares the engine's SHA-1 throughput on 1 MiB buffers with `openssl speed` on the same block size.
# Usage: bench/p2p/sha1_vs_openssl.sh [build folder]   (default: build)
set -eu
build=${1:-build}
bench="$build/bench/p2p/bench_p2p_core"
[ -x "$bench" ] || { echo "missing $bench: build the bench_p2p_core target first" >&2; exit 1; }

ours=$("$bench" --benchmark_filter=BM_Sha1OneMiB --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_Sha1OneMiB/ { printf "%.1f", $6 / 1048576 }')
# openssl prints kB/s (1000 bytes) in its last column for the 1048576-byte block.
theirs=$(openssl speed -seconds 2 -bytes 1048576 sha1 2>/dev/null |
    awk '/^sha1/ { v = $NF; sub(/k$/, "", v); printf "%.1f", v * 1000 / 1048576 }')
echo "engine SHA-1:  $ours MiB/s"
echo "openssl sha1:  $theirs MiB/s"
awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "ratio: %.3f (goal: at least 0.95)\n", a / b }'
