#!/usr/bin/env bash
# Sets up, builds and runs the browser headless for a few seconds.
# Extra arguments go to kesu-browser (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The web view's engine needs an X display: without one, the rest of this script runs again under one
# private Xvfb (with its own authority cookie), which ends with it.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" bash "$PWD/scripts/run.sh" "$@"
fi
bash scripts/build.sh build-run -DKESU_BUILD_TESTS=OFF -DKESU_BUILD_BENCH=OFF -- kesu-browser
if [ $# -eq 0 ]; then
  set -- --run-for 3 --snapshot build-run/snapshot.png
fi
exec build-run/app/kesu-browser "$@"
