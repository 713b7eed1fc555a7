#!/usr/bin/env bash
# Streams the 1 GB file from the local media server, libmicrohttpd and, for reference, nginx (Debian's
# nginx-light on a loopback port, started here), three runs; prints the local server's share of
# libmicrohttpd's bytes per second for each run (goal: at least 0.9 in every run).
# Usage: bench/p2p_httpserver/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
bench="$build/bench/p2p_httpserver/bench_p2p_httpserver"
work=$(mktemp -d)
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export KESU_BENCH_DIR="$work/www"
mkdir -p "$KESU_BENCH_DIR" "$work/logs"
# nginx's worker drops to an unprivileged user, which must reach the file.
chmod 755 "$work" "$KESU_BENCH_DIR"
if command -v nginx >/dev/null || [ -x /usr/sbin/nginx ]; then
  port=$((30000 + RANDOM % 20000))
  cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server { listen 127.0.0.1:$port; root $KESU_BENCH_DIR; }
}
CONF
  "$(command -v nginx || echo /usr/sbin/nginx)" -p "$work" -c "$work/nginx.conf" &
  nginx_pid=$!
  export KESU_BENCH_NGINX_PORT=$port
fi
for run in $(seq "$runs"); do
  "$bench" --benchmark_filter=Stream --benchmark_format=json >"$work/run.json"
  python3 - "$work/run.json" "$run" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b.get("bytes_per_second", 0) for b in json.load(open(sys.argv[1]))["benchmarks"]}
local, mhd, nginx = runs.get("BM_LocalServerStream", 0), runs.get("BM_MicrohttpdStream", 0), runs.get("BM_NginxStream", 0)
gb = lambda v: "%.2f GB/s" % (v / 1e9)
print("run %s: local %s, libmicrohttpd %s, nginx %s, local/libmicrohttpd %.2f" %
      (sys.argv[2], gb(local), gb(mhd), gb(nginx) if nginx else "-", local / mhd if mhd else 0))
PY
done
