#!/usr/bin/env bash
# Makes the fuzzers' seed corpora (tests/fuzz/<target>/corpus) from real samples: seeds written by
# mktorrent and transmission-create, STUN replies as stund sends them on loopback, own frames, peer-wire
# streams and reliable-UDP datagrams from the engine's own encoders, zam files from the test writer, and
# request heads, URLs, pages and property lists of the kinds the tests use. Needs a built tree (build/) and
# the packages of scripts/install-deps.sh. Run from anywhere; rewrites the generated seeds.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=tests/fuzz
build=${1:-build}
work=$(mktemp -d)
stund_pid=
cleanup() {
  if [ -n "$stund_pid" ]; then kill "$stund_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
generated=(bencode btcutter framecutter httprequest peerwire picturelist rudp stun url vexoframe zam)
for t in "${generated[@]}"; do rm -rf "$root/$t/corpus"; mkdir -p "$root/$t/corpus"; done

# Seeds from two seed makers: one file and a folder of files, public and private, with and without comment.
mkdir -p "$work/album/disc 1"
head -c 300000 /dev/urandom >"$work/movie.ts"
head -c 70000 /dev/urandom >"$work/album/disc 1/track01.mp3"
head -c 50000 /dev/urandom >"$work/album/cover.jpg"
mktorrent -a http://127.0.0.1:6969/announce -l 15 -o "$root/bencode/corpus/mktorrent-single.torrent" "$work/movie.ts" >/dev/null
mktorrent -a http://127.0.0.1:6969/announce -a http://127.0.0.2:6969/announce -p -c "loopback seed" -l 16 \
  -o "$root/bencode/corpus/mktorrent-folder-private.torrent" "$work/album" >/dev/null
transmission-create -o "$root/bencode/corpus/transmission-single.torrent" -t http://127.0.0.1:6969/announce \
  -s 32 "$work/movie.ts" >/dev/null
transmission-create -o "$root/bencode/corpus/transmission-folder.torrent" -t http://127.0.0.1:6969/announce \
  -c "two files" -p -s 16 "$work/album" >/dev/null

# STUN: binding requests to stund on two loopback addresses and the replies it sends.
port=$((20000 + RANDOM % 20000))
stund -h 127.0.0.1 -a 127.0.0.2 -p "$port" -o $((port + 1)) >/dev/null 2>&1 &
stund_pid=$!
sleep 0.5
python3 - "$root/stun/corpus" "$port" <<'PY'
import os, socket, struct, sys
out, port = sys.argv[1], int(sys.argv[2])
def request(tid, change=None):
    attrs = b""
    if change is not None:
        attrs = struct.pack(">HHI", 0x0003, 4, change)  # CHANGE-REQUEST
    return struct.pack(">HH", 0x0001, len(attrs)) + tid + attrs
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
s.settimeout(1.0)
for name, change in (("plain", None), ("change-port", 0x02), ("change-address-port", 0x06)):
    tid = os.urandom(16)
    packet = request(tid, change)
    open(os.path.join(out, "request-" + name), "wb").write(packet)
    s.sendto(packet, ("127.0.0.1", port))
    try:
        reply, _ = s.recvfrom(2048)
        open(os.path.join(out, "reply-" + name), "wb").write(reply)
    except socket.timeout:
        pass
PY
kill "$stund_pid" 2>/dev/null || true
wait "$stund_pid" 2>/dev/null || true
stund_pid=

# Peer-wire streams for the BitTorrent and HTTP-POST cutters: a kind byte, a cut byte, then the stream.
# Peer wire sessions: a BitTorrent peer and an own peer handshake (the harness puts in the task's hash),
# then bit fields, interest, requests, pieces, refusals, chokes and keep-alives.
python3 - "$root/peerwire/corpus" <<'PY'
import os, struct, sys
out = sys.argv[1]
def msg(i, body=b""): return struct.pack(">IB", len(body) + 1, i) + body
def rec(link, m): return bytes([link]) + struct.pack(">H", len(m)) + m
def hs(proto, pid): return bytes([19]) + proto.ljust(19, b"\0")[:19] + bytes(8) + bytes(20) + pid
bt = hs(b"BitTorrent protocol", b"-AR1360-abcdefghijkl")
own = hs(b"VEXO protocolex", b"VEXO0058000000000042")
req = lambda i, b, l: msg(6, struct.pack(">III", i, b, l))
sessions = {
    "bt-download": [rec(0x80, bt), rec(0, msg(5, b"\xf8")), rec(0, msg(1)), rec(0, msg(7, struct.pack(">II", 0, 0) + bytes(300))),
                    rec(0, struct.pack(">I", 0)), rec(0, msg(0)), rec(0, msg(1)), rec(0, msg(4, struct.pack(">I", 2)))],
    "own-upload": [rec(0x81, own), rec(1, msg(5, b"\x00")), rec(1, msg(2)), rec(1, req(0, 0, 16384)),
                   rec(1, req(9, 0, 16384)), rec(1, msg(11, req(0, 0, 16384))), rec(1, msg(9, bytes(20))),
                   rec(1, msg(0xA1, bytes(12))), rec(1, msg(31))],
    "tracker-link": [rec(3, msg(20, bytes([127, 0, 0, 1, 0x1A, 0xE1]) * 2 + b"\x01")), rec(3, msg(21)),
                     rec(3, msg(23, struct.pack(">II", 0, 5) + bytes(8)))],
    "second-handshake": [rec(0x82, bt), rec(0x82, bt), rec(2, msg(0x33))],
}
for name, records in sessions.items():
    open(os.path.join(out, name), "wb").write(b"".join(records))
PY

python3 - "$root/btcutter/corpus" <<'PY'
import os, struct, sys
out = sys.argv[1]
def msg(i, body=b""): return struct.pack(">IB", len(body) + 1, i) + body
hs = bytes([19]) + b"BitTorrent protocol" + bytes(8) + bytes(range(0xDA, 0xDA + 20)) + b"-VX0300-loopbackpeer"
stream = hs + msg(5, b"\xff" * 16) + msg(2) + msg(6, struct.pack(">III", 0, 0, 16384)) \
    + msg(7, struct.pack(">II", 0, 0) + bytes(range(256)) * 4) + struct.pack(">I", 0) + msg(4, struct.pack(">I", 3))
for kind in range(3):
    for cut in (0, 13, 255):
        open(os.path.join(out, "wire-kind%d-cut%d" % (kind, cut)), "wb").write(bytes([kind, cut]) + stream)
post = b"POST /vexo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n" % len(stream) + stream
open(os.path.join(out, "http-post"), "wb").write(bytes([1, 40]) + post)
PY

# Request heads for the local media server: two bytes choose the file length, then the head.
python3 - "$root/httprequest/corpus" <<'PY'
import os, sys
out = sys.argv[1]
task = "/1000/29854B8901A96666AD9E30D6E8D19A3FEBCC8462/movie.ts"
heads = {
    "task": "GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % task,
    "task-range": "GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=100-199\r\nConnection: Keep-Alive\r\n\r\n" % task,
    "task-suffix": "GET %s HTTP/1.1\r\nRange: bytes=-100\r\nUser-Agent: VexoPlayer/1.0\r\n\r\n" % task,
    "task-multi": "GET %s HTTP/1.1\r\nRange: bytes=0-1,2-3\r\n\r\n" % task,
    "task-tag": "GET %s?tag=6F1ED002AB5595859014EBF0951522D9&save=false HTTP/1.1\r\nSource: http://127.0.0.1/a\r\n\r\n" % task,
    "task-escaped": "GET /1000/29854B8901A96666AD9E30D6E8D19A3FEBCC8462/caf%C3%A9%20clip.ts HTTP/1.1\r\nReferer: http://127.0.0.1/p?x=1\r\n\r\n",
    "nplus": "GET /N+/tmp/tv%20file.ts HTTP/1.1\r\nUser-Agent: RMA/1.0\r\nRange: bytes=16000-\r\n\r\n",
    "pac": "GET /vexo.pac HTTP/1.1\r\n\r\n",
    "crossdomain": "GET /crossdomain.xml HTTP/1.0\r\n\r\n",
    "web-medium": "GET http://video.example/get/clip.flv?start=4096 HTTP/1.1\r\nHost: video.example\r\n\r\n",
}
for name, head in heads.items():
    open(os.path.join(out, name), "wb").write(bytes([10, 0]) + head.encode())
PY

# Picture lists of the reader server: sized pictures, placeholders, bare addresses, the microblog form
# and the entries the parser skips.
python3 - "$root/picturelist/corpus" <<'PY'
import os, sys
out = sys.argv[1]
base = "http://127.0.0.1/pic/c1/4503599627370496"
lists = {
    "sized": base + "-a.jpg||size:800*600",
    "placeholder-small": "*;" + base + "-b.jpg||size:90*60",
    "mixed": "*;" + base + "-a.jpg||size:1200*500;;" + base + "-c.jpg||size:300*450;*",
    "microblog": "http://127.0.0.1/t.jpg;http://127.0.0.1/m.jpg;http://127.0.0.1/l.jpg",
    "skipped": "u||size:1*2*3;u||size:10x20;bare-address;u||size:;||size:*;u||size:5*6||size:7*8",
    "signs-and-blanks": "u||size: -12*+34;u||size:99999999999999999999*1;\u4e2d||size:0*0",
}
for name, text in lists.items():
    open(os.path.join(out, name), "w").write(text)
PY

# URLs of the kinds pages and the engine use.
python3 - "$root/url/corpus" <<'PY'
import os, sys
out = sys.argv[1]
urls = [
    "http://127.0.0.1:18022/1000/29854B8901A96666AD9E30D6E8D19A3FEBCC8462/movie.ts",
    "https://user:pass@www.example.com:8443/a/b/../c;p?q=1&r=%20#frag",
    "file:///var/mobile/Documents/clip%20one.mp4",
    "//cdn.example.net/lib.js?v=3",
    "../images/./logo.png",
    "http://[::1]:8080/index.html",
    "mailto:someone@example.com?subject=hi",
    "http://xn--bcher-kva.example/%E4%B8%AD%E6%96%87?%zz",
]
for i, url in enumerate(urls):
    open(os.path.join(out, "url-%d" % i), "w").write(url)
PY

# Own frames, datagram records and zam files from the engine's encoders and the zam test writer.
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=96x64:rate=10:duration=2 -f lavfi -i sine=duration=2 \
  -c:v libvpx -g 5 -c:a libvorbis "$work/av.webm"
c++ -std=c++20 -O1 -I. "$root/seeds/SeedWriter.cpp" "$build/p2p/net/libp2p_net.a" "$build/p2p/core/libp2p_core.a" \
  "$build/platform/base/libplatform_base.a" $(pkg-config --libs libavformat libavcodec libavutil openssl sqlite3 \
  spdlog fmt icu-uc zlib minizip) -lpthread -o "$work/seed_writer"
"$work/seed_writer" "$root" "$work/av.webm"
echo "seeds written"
