# Shared by scripts/test.sh and scripts/sanitize-all.sh (sourced): ctest runs with one second try that is
# always reported, and the sanitizer pass.

# Every case that failed once and passed when run again, named "BUILD: CASE"; printed at the end.
retried=()
report_retries() {
  if [ ${#retried[@]} -eq 0 ]; then
    echo "needed a second try: none"
  else
    local joined
    joined=$(printf '%s, ' "${retried[@]}")
    echo "needed a second try: ${joined%, }"
  fi
}

# run_ctest BUILD_DIR CTEST_OPTIONS...: runs the chosen cases once; the ones that failed run once more, on
# their own, and are listed at the end even when they pass then. A case that fails both times fails the run.
run_ctest() {
  local dir=$1; shift
  if ctest --test-dir "$dir" --output-on-failure "$@"; then return 0; fi
  local failed=()
  mapfile -t failed < <(sed 's/^[0-9]*://' "$dir/Testing/Temporary/LastTestsFailed.log")
  echo "running again once: ${failed[*]}"
  local name
  for name in "${failed[@]}"; do retried+=("$dir: $name"); done
  ctest --test-dir "$dir" --output-on-failure "$@" --rerun-failed
}

# sanitizer_pass JOBS PROGRAMS_REGEX: builds the test programs whose names match (and every libFuzzer
# target, named fuzz_*) with clang under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan,
# runs their cases with leak detection on, then each fuzzer briefly from its seed corpus. Only those
# programs and what they link are built.
sanitizer_pass() {
  local jobs=$1 programs=$2
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DKESU_SANITIZE=address -DKESU_BUILD_FUZZ=ON \
    -DKESU_BUILD_TESTS=ON -DKESU_BUILD_BENCH=OFF >/dev/null
  local sanitized=()
  mapfile -t sanitized < <(ninja -C build-asan -t targets all | grep -oE '^[A-Za-z0-9_]+:' | tr -d ':' |
    grep -E "^(($programs)|fuzz_[A-Za-z0-9_]+)\$" | sort -u)
  cmake --build build-asan -j"$jobs" --target "${sanitized[@]}"
  # Suppressed: outside libraries only (scripts/sanitizers/). Sanitized programs run several times slower,
  # so the tests' waits on other programs and threads get a longer budget.
  local supp="$PWD/scripts/sanitizers"
  # The accessibility bridge GTK loads is kept out (NO_AT_BRIDGE): its D-Bus connection leaks at exit
  # whenever the session bus cannot be reached, with a stack the fast unwinder cuts short inside libdbus.
  NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:suppressions=$supp/ubsan.supp" \
    KESU_TEST_TIME_SCALE=3 \
    run_ctest build-asan -j"$jobs" --timeout 900 -L "^($programs)\$"
  local f bin corpus seeds
  for f in "${sanitized[@]}"; do
    [[ $f == fuzz_* ]] || continue
    bin=$(find build-asan -type f -name "$f" -perm -u+x | head -n 1)
    corpus=$(mktemp -d)
    seeds="tests/fuzz/${f#fuzz_}/corpus"
    if [ -d "$seeds" ]; then cp -r "$seeds/." "$corpus/"; fi
    echo "fuzz: $f"
    if ! "$bin" -max_total_time="${KESU_FUZZ_SECONDS:-10}" "$corpus" >"$corpus.log" 2>&1; then
      tail -n 40 "$corpus.log"; echo "fuzz: $f found a crash"; return 1
    fi
    tail -n 1 "$corpus.log"
    rm -rf "$corpus" "$corpus.log"
  done
}
