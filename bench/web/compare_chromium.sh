#!/bin/sh
# Runs the web view's benchmark (under a private Xvfb when no display is set) and,
# where Debian's chromium is installed, times chromium --headless loading the same kind of pages from a
# loopback python server. Usage: compare_chromium.sh BUILD_DIR
set -eu
build="${1:?build folder}"
bench="$build/bench/web/bench_webview_engines"
if [ -z "${DISPLAY:-}" ]; then run="xvfb-run --auto-servernum"; else run=""; fi
$run "$bench" --benchmark_counters_tabular=true

chromium=$(command -v chromium || true)
if [ -z "$chromium" ]; then
    echo "chromium is not installed: no chromium --headless figures"
    exit 0
fi
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import sys, os
d = sys.argv[1]
big = ["<!DOCTYPE html><html><head><meta charset=utf-8><title>Big</title></head><body>"]
size, i = 0, 0
while size < 1024 * 1024:
    s = ("<div class=item><h3><a href='/a/%d'>Headline %d</a></h3><p>Some text of the article &amp; more "
         "words, <b>bold</b> and <i>italic</i>.</p><ul><li>one</li><li>two</li></ul></div>\n") % (i, i)
    big.append(s); size += len(s); i += 1
big.append("</body></html>")
open(os.path.join(d, "big.html"), "w").write("".join(big))
png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415478"
                    "9c63f8cfc00000030101" "00c9fe92ef0000000049454e44ae426082")
os.makedirs(os.path.join(d, "img"))
imgs = ["<!DOCTYPE html><html><head><title>Images</title></head><body>"]
for n in range(200):
    open(os.path.join(d, "img", "%d.png" % n), "wb").write(png)
    imgs.append("<img src='/img/%d.png' width=40 height=40>" % n)
imgs.append("</body></html>")
open(os.path.join(d, "images.html"), "w").write("".join(imgs))
PY
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd "$work" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
sleep 1
for page in big.html images.html; do
    start=$(date +%s.%N)
    $run "$chromium" --headless --disable-gpu --no-sandbox --dump-dom "http://127.0.0.1:$port/$page" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    printf 'chromium --headless %-12s %8.0f ms (process start included)\n' "$page" "$(echo "($end - $start) * 1000" | bc -l)"
done
