#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, then the engine's, the player core's and the platform's
# suites again under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzers briefly. A case
# that fails runs once more; every case that needed that is listed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The web view's engine needs an X display: without one, the rest of this script runs again under one
# private Xvfb (with its own authority cookie), which ends with it. The server does not reset when its
# last client leaves: a test program that connects while it resets is turned away.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp -noreset" bash "$PWD/scripts/test.sh" "$@"
fi
jobs=$(nproc)
start=$(date +%s)

bash scripts/build.sh build -DKESU_BUILD_TESTS=ON -DKESU_BUILD_BENCH=ON -DKESU_SANITIZE=
source scripts/test-lib.sh
trap 'echo -n "test.sh: "; report_retries' EXIT

run_ctest build -j"$jobs" --timeout 300

# Sanitizer pass, built once with clang: the engine's, the player core's and the platform's (web view bridge,
# HTTP server, property lists, views, devices) test programs run again under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak detection, and every fuzzer (the parsers of pages, playlists, links and
# replies of the browser and the video component among them) runs briefly. The platform's media player
# program, kit's, the browser's, the video component's and the program's test programs would take CI past its
# 2-core hour: scripts/sanitize-all.sh runs every test program that way.
sanitizer_pass "$jobs" 'tests_(p2p|playercore)[A-Za-z0-9_]*|tests_platform_(base|device|foundation|foundation_net|net|ui|ui_controllers|web)'

echo "test.sh: finished in $(( $(date +%s) - start )) s"
