#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, then the engine's and the player core's suites
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
start=$(date +%s)

bash scripts/build.sh build
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300

# Sanitizer pass: only the engine and player-core test programs (and what they link) are built.
cmake -S . -B build-asan -G Ninja -DKESU_SANITIZE=address -DKESU_BUILD_BENCH=OFF >/dev/null
mapfile -t sanitized < <(ninja -C build-asan -t targets all | grep -oE '^tests_(p2p|playercore)[A-Za-z0-9_]*:' | tr -d ':' | sort -u)
if [ ${#sanitized[@]} -gt 0 ]; then
  cmake --build build-asan -j"$jobs" --target "${sanitized[@]}"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600 -L 'engine|playercore'
fi
echo "test.sh: finished in $(( $(date +%s) - start )) s"
