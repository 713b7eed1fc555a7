#!/usr/bin/env bash
# Runs the WiFi transfer benchmark and prints the screen's share of the bare server's upload throughput
# (goal: at least 0.9) and the main-thread time of one ten-row refresh (goal: under 1000 us).
# Usage: bench/vexo_settings/run.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/vexo_settings/bench_vexo_settings" --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
bare = runs["BM_UploadsToBareServer"]["bytes_per_second"]
screen = runs["BM_UploadsToTransferScreen"]["bytes_per_second"]
tick = runs["BM_RefreshTenRows"]["real_time"]
print(f"bare server {bare / 1e6:.0f} MB/s, transfer screen {screen / 1e6:.0f} MB/s, share {screen / bare:.3f}")
print(f"ten-row refresh {tick:.1f} us on the main thread")
PY
