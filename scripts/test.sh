#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, then the engine's and the player core's suites again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzers briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The web view's engine needs an X display: without one, the rest of this script runs again under one
# private Xvfb (with its own authority cookie), which ends with it.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" bash "$PWD/scripts/test.sh" "$@"
fi
jobs=$(nproc)
start=$(date +%s)

bash scripts/build.sh build -DKESU_BUILD_TESTS=ON -DKESU_BUILD_BENCH=ON -DKESU_SANITIZE=
# The untrusted-certificate cases talk to openssl s_server, which serves one connection at a time: they run
# on their own after the rest, so other programs' load cannot hold a reload behind a slow earlier connection.
# A check that fails runs once more and is reported only if it fails again: the window, web-engine and
# wall-clock checks meet their time limits unevenly on a small machine running two programs at once, while
# a real fault fails both runs.
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300 --repeat until-pass:2 -E '^UntrustedCertificateTest\.'
ctest --test-dir build --output-on-failure --timeout 300 -R '^UntrustedCertificateTest\.'

# Sanitizer pass, built once with clang: the engine's and the player core's test programs run again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each libFuzzer target (named fuzz_*) runs briefly from
# its seed corpus. Only those programs and what they link are built.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DKESU_SANITIZE=address -DKESU_BUILD_FUZZ=ON \
  -DKESU_BUILD_TESTS=ON -DKESU_BUILD_BENCH=OFF >/dev/null
mapfile -t sanitized < <(ninja -C build-asan -t targets all |
  grep -oE '^(tests_(p2p|playercore)|fuzz_)[A-Za-z0-9_]*:' | tr -d ':' | sort -u)
cmake --build build-asan -j"$jobs" --target "${sanitized[@]}"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600 -L 'engine|playercore'
for f in "${sanitized[@]}"; do
  [[ $f == fuzz_* ]] || continue
  bin=$(find build-asan -type f -name "$f" -perm -u+x | head -n 1)
  corpus=$(mktemp -d)
  seeds="tests/fuzz/${f#fuzz_}/corpus"
  if [ -d "$seeds" ]; then cp -r "$seeds/." "$corpus/"; fi
  echo "fuzz: $f"
  if ! "$bin" -max_total_time="${KESU_FUZZ_SECONDS:-10}" "$corpus" >"$corpus.log" 2>&1; then
    tail -n 40 "$corpus.log"; echo "fuzz: $f found a crash"; exit 1
  fi
  tail -n 1 "$corpus.log"
  rm -rf "$corpus" "$corpus.log"
done

echo "test.sh: finished in $(( $(date +%s) - start )) s"
