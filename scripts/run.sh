#!/usr/bin/env bash
# Sets up, builds and runs the browser.
# Without arguments: a loopback web server serves the demo site (scripts/demo-site) and the browser starts
# on a fresh home (a first start). With a display (DISPLAY set) it opens in a desktop window, where the
# mouse touches and the keys type, until the window is closed; the demo address is
# http://127.0.0.1:8765/index.html. Without one it runs headless: it agrees to the agreement alert, types
# the demo address into the address bar and writes build-run/snapshot.png; it prints its tabs and the
# page's title and address.
# With arguments, they go to kesu-browser (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The web view's engine needs an X display: without one, the rest of this script runs again under one
# private Xvfb (with its own authority cookie), which ends with it, headless.
if [ -z "${DISPLAY:-}" ]; then
  export KESU_RUN_HEADLESS=1
  exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" bash "$PWD/scripts/run.sh" "$@"
fi
bash scripts/build.sh build-run -DKESU_BUILD_TESTS=OFF -DKESU_BUILD_BENCH=OFF -- kesu-browser
if [ $# -gt 0 ]; then
  exec build-run/app/kesu-browser "$@"
fi
home=$(mktemp -d)
python3 -m http.server 8765 --bind 127.0.0.1 --directory scripts/demo-site >"$home.http.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$home" "$home.http.log"' EXIT
# Wait (at most 5 s) for the server to listen.
for _ in $(seq 50); do
  if python3 -c 'import socket; socket.create_connection(("127.0.0.1", 8765), 0.2)' 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "${KESU_RUN_HEADLESS:-}" ]; then
  echo "run: the demo site is at http://127.0.0.1:8765/index.html; close the window to end"
  build-run/app/kesu-browser --window --home "$home/home"
  exit
fi
build-run/app/kesu-browser --home "$home/home" --run-for 1 --touches scripts/demo-touches.txt \
  --snapshot build-run/snapshot.png
