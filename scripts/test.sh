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
# Every case that failed once and passed when run again, named "BUILD: CASE"; printed at the end.
retried=()
report_retries() {
  if [ ${#retried[@]} -eq 0 ]; then
    echo "test.sh: needed a second try: none"
  else
    local joined
    joined=$(printf '%s, ' "${retried[@]}")
    echo "test.sh: needed a second try: ${joined%, }"
  fi
}
trap report_retries EXIT

# run_ctest BUILD_DIR CTEST_OPTIONS...: runs the chosen cases once; the ones that failed run once more, on
# their own, and are listed at the end even when they pass then. A case that fails both times fails the run.
run_ctest() {
  local dir=$1; shift
  if ctest --test-dir "$dir" --output-on-failure "$@"; then return 0; fi
  local failed=()
  mapfile -t failed < <(sed 's/^[0-9]*://' "$dir/Testing/Temporary/LastTestsFailed.log")
  echo "test.sh: running again once: ${failed[*]}"
  local name
  for name in "${failed[@]}"; do retried+=("$dir: $name"); done
  ctest --test-dir "$dir" --output-on-failure "$@" --rerun-failed
}

# The untrusted-certificate cases talk to openssl s_server, which serves one connection at a time: they run
# on their own after the rest, so other programs' load cannot hold a reload behind a slow earlier connection.
run_ctest build -j"$jobs" --timeout 300 -E '^UntrustedCertificateTest\.'
run_ctest build --timeout 300 -R '^UntrustedCertificateTest\.'

# Sanitizer pass, built once with clang: the engine's and the player core's test programs run again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each libFuzzer target (named fuzz_*) runs briefly from
# its seed corpus. Only those programs and what they link are built.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DKESU_SANITIZE=address -DKESU_BUILD_FUZZ=ON \
  -DKESU_BUILD_TESTS=ON -DKESU_BUILD_BENCH=OFF >/dev/null
mapfile -t sanitized < <(ninja -C build-asan -t targets all |
  grep -oE '^(tests_(p2p|playercore)|fuzz_)[A-Za-z0-9_]*:' | tr -d ':' | sort -u)
cmake --build build-asan -j"$jobs" --target "${sanitized[@]}"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest build-asan -j"$jobs" --timeout 600 -L 'engine|playercore'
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
