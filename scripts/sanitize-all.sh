#!/usr/bin/env bash
# Builds every test program with clang under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)
# and runs all their cases with leak detection on, then every fuzzer briefly: the wider form of the
# sanitizer pass of scripts/test.sh, which leaves out kit's, the browser's, the video component's and the
# program's test programs to stay within CI's time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp -noreset" bash "$PWD/scripts/sanitize-all.sh" "$@"
fi
start=$(date +%s)
source scripts/test-lib.sh
trap 'echo -n "sanitize-all.sh: "; report_retries' EXIT
sanitizer_pass "$(nproc)" 'tests_[A-Za-z0-9_]+'
echo "sanitize-all.sh: finished in $(( $(date +%s) - start )) s"
