#!/usr/bin/env bash
# Sets up, builds and runs the browser headless for a few seconds.
# Extra arguments go to kesu-browser (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build-run -DKESU_BUILD_TESTS=OFF -DKESU_BUILD_BENCH=OFF -- kesu-browser
if [ $# -eq 0 ]; then
  set -- --run-for 3 --snapshot build-run/snapshot.png
fi
exec build-run/app/kesu-browser "$@"
