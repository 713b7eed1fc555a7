#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # foundation
  libssl-dev libicu-dev libcurl4-openssl-dev zlib1g-dev libminizip-dev
  libxml2-dev libsqlite3-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libmicrohttpd-dev
  # drawing, text, images
  libcairo2-dev libpango1.0-dev libjpeg62-turbo-dev libpng-dev libgif-dev
  fontconfig fonts-liberation fonts-wqy-zenhei
  # web view page engine (WebKitGTK in an offscreen GTK window), its media elements, and the private
  # X display the program and the tests use when none is set
  libwebkit2gtk-4.1-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good xvfb xauth
  # media: the system players decode with GStreamer (H.264/AAC/MPEG-4 through libav, MP3, WebM,
  # HLS lists); the page engine plays <video>/<audio> with the same plug-ins and sounds through the
  # sound server's sink; gst-play-1.0 is the benchmark's reference player
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-bad gstreamer1.0-libav
  gstreamer1.0-pulseaudio gstreamer1.0-tools gstreamer1.0-plugins-base-apps
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # engine and barcode; Video4Linux cameras through libv4l2
  libtinyxml-dev libzxing-dev libv4l-dev
  # QR cross-checks: zbarimg reads our codes, qrencode makes camera fixtures, libqrencode is the
  # encoder oracle of the tests and the benchmark
  zbar-tools qrencode libqrencode-dev
  # test peers and fixtures
  ffmpeg python3 curl
  # the records database read back by its tests
  sqlite3
  # cjpeg, the JPEG encoder the page snapshot benchmark compares with
  libjpeg-turbo-progs
  # xmllint, the HTML parser the page video benchmark compares with
  libxml2-utils
  # RFC 3489 STUN server for the NAT test
  stun-server
  # TLS test server with a self-signed certificate for the web view's untrusted-certificate test
  openssl
  # seed tools to cross-check info hashes
  transmission-cli mktorrent aria2
  # a client that serves all or part of a file (Debian's python3, /usr/bin/python3)
  python3-libtorrent
  # network namespaces and veth pairs for the local-network search test
  iproute2
  # the reader's article database and layout files, listed by the channel-load test and its benchmark
  sqlite3 xxd
  # reference web server of the local media server's benchmark
  nginx-light
  # BitTorrent tracker for the engine program's seed test
  opentracker
  # independent OAuth 1.0a signature verifier for the version-1 microblog client's test
  python3-oauthlib
  # the desktop window's sound on the speakers (PulseAudio's simple API), and its shown-running checks:
  # a private sound server with a null sink and its recorder, tone analysis, screenshots and X input
  libpulse-dev pulseaudio pulseaudio-utils sox imagemagick xdotool
  # Info-ZIP, which makes the start page's resource archives in its tests and is the extraction benchmark's
  # reference
  zip unzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "install-deps: all packages present"
fi
