#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, then the engine's and the player core's suites
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
start=$(date +%s)

bash scripts/build.sh build -DKESU_BUILD_TESTS=ON -DKESU_BUILD_BENCH=ON -DKESU_SANITIZE=
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300

# Sanitizer pass: only the engine and player-core test programs (and what they link) are built.
cmake -S . -B build-asan -G Ninja -DKESU_SANITIZE=address -DKESU_BUILD_BENCH=OFF >/dev/null
mapfile -t sanitized < <(ninja -C build-asan -t targets all | grep -oE '^tests_(p2p|playercore)[A-Za-z0-9_]*:' | tr -d ':' | sort -u)
if [ ${#sanitized[@]} -gt 0 ]; then
  cmake --build build-asan -j"$jobs" --target "${sanitized[@]}"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600 -L 'engine|playercore'
fi
# Fuzz pass: each libFuzzer target (named fuzz_*) runs briefly on its seed corpus, built with clang.
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKESU_BUILD_FUZZ=ON -DKESU_SANITIZE=address \
    -DKESU_BUILD_BENCH=OFF >/dev/null
  mapfile -t fuzzers < <(ninja -C build-fuzz -t targets all | grep -oE '^fuzz_[A-Za-z0-9_]*:' | tr -d ':' | sort -u)
  if [ ${#fuzzers[@]} -gt 0 ]; then
    cmake --build build-fuzz -j"$jobs" --target "${fuzzers[@]}"
    for f in "${fuzzers[@]}"; do
      bin=$(find build-fuzz -type f -name "$f" -perm -u+x | head -n 1)
      corpus=$(mktemp -d)
      seeds="tests/fuzz/${f#fuzz_}/corpus"
      if [ -d "$seeds" ]; then cp -r "$seeds/." "$corpus/"; fi
      echo "fuzz: $f"
      if ! "$bin" -max_total_time="${KESU_FUZZ_SECONDS:-20}" "$corpus" >"$corpus.log" 2>&1; then
        tail -n 40 "$corpus.log"; echo "fuzz: $f found a crash"; exit 1
      fi
      tail -n 1 "$corpus.log"
      rm -rf "$corpus" "$corpus.log"
    done
  fi
fi

echo "test.sh: finished in $(( $(date +%s) - start )) s"
