# Shared helpers of the road tests: each road test is a bash script that sources this file, starts
# `kesu-browser --window` on a fresh home under a private X server, acts through X input (xdotool) and
# checks what a person would see (screenshots through ImageMagick) and hear (a private PulseAudio server
# whose only output is a null sink, recorded from its monitor).
#
# Use:
#   source "$(dirname "$0")/road-lib.sh"
#   road_init                    # a private X server and the work folder $ROAD_WORK
#   road_start_browser "$program" [more options]
#   road_answer_agreement
#   road_shot start; road_pixel start 50 158 ...
# Every helper prints what it is waiting for when it fails; road_fail ends the test with the program's
# output. Exit code 77 means skipped (a needed outside program is missing).

set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/private-sound.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/private-display.sh"

ROAD_WORK=
ROAD_XVFB=
ROAD_BROWSER=
ROAD_WINDOW=
ROAD_BACKGROUND=()

# Makes the test's work folder (removed at exit with everything the test started; kept when the road fails)
# and starts a private X server large enough for a 1024 × 1024 window in either orientation.
road_init() {
  local tool
  for tool in Xvfb xdotool import convert compare; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is needed"; exit 77; }
  done
  ROAD_WORK=$(mktemp -d)
  trap road_cleanup EXIT
  display_start "$ROAD_WORK" 1100x1100x24
  local started=$?
  ROAD_XVFB=$XSERVER_PID
  [ "$started" = 0 ] || { cat "$ROAD_WORK/xvfb.log"; road_fail "no X server could be started"; }
}

road_cleanup() {
  [ -n "$ROAD_BROWSER" ] && kill "$ROAD_BROWSER" 2>/dev/null && wait "$ROAD_BROWSER" 2>/dev/null
  local pid
  for pid in "${ROAD_BACKGROUND[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in $(cat "$ROAD_WORK"/http-*.pid 2>/dev/null); do kill "$pid" 2>/dev/null; done
  sound_stop
  [ -n "$ROAD_XVFB" ] && kill "$ROAD_XVFB" 2>/dev/null && wait "$ROAD_XVFB" 2>/dev/null
  if [ -n "${KESU_ROAD_KEEP:-}" ] || [ -n "${ROAD_FAILED:-}" ]; then
    echo "road: work folder kept in $ROAD_WORK"
  else
    rm -rf "$ROAD_WORK"
  fi
}

# Fails the road. Its work folder stays, with the screen as it was then (failed.png) beside the road's
# other pictures, so a failure seen once can be looked at.
road_fail() {
  echo "FAIL: $*"
  ROAD_FAILED=1
  [ -n "${DISPLAY:-}" ] && import -window root "$ROAD_WORK/failed.png" 2>/dev/null
  echo "--- program output (last 80 lines)"
  tail -n 80 "$ROAD_WORK/out.txt" 2>/dev/null
  exit 1
}

# A TCP port on 127.0.0.1 that is free now.
road_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A range "FIRST-LAST" of COUNT ports, each free now for TCP and UDP on all addresses.
road_free_port_range() {
  python3 - "$1" <<'PY'
import random, socket, sys
count = int(sys.argv[1])
def free(port):
    for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
        s = socket.socket(socket.AF_INET, kind)
        try:
            s.bind(("0.0.0.0", port))
        except OSError:
            return False
        finally:
            s.close()
    return True
for _ in range(200):
    first = random.randrange(30000, 60000 - count)
    if all(free(p) for p in range(first, first + count)):
        print(f"{first}-{first + count - 1}")
        sys.exit(0)
sys.exit("no free port range")
PY
}

# Makes the folder of the road's own loopback pages, $ROAD_WORK/site, and prints it: site=$(road_site_folder).
road_site_folder() {
  mkdir -p "$ROAD_WORK/site" && echo "$ROAD_WORK/site"
}

# Serves a folder over HTTP on 127.0.0.1 at a free port; prints the port. Called as port=$(…), a subshell,
# so the server's pid is kept in a file for road_stop_serving and the cleanup. Media files go out with the
# types a media server gives them (the system's type table may name .ts a text file).
road_serve_folder() {
  local folder=$1 port
  port=$(road_free_port)
  python3 - "$port" "$folder" > "$ROAD_WORK/http-$port.log" 2>&1 <<'PY' &
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".mp4": "video/mp4",
                      ".ts": "video/mp2t", ".m3u8": "application/vnd.apple.mpegurl"}
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])),
                                         functools.partial(Handler, directory=sys.argv[2]))
server.serve_forever()
PY
  road_await_server $! "$port" /
  echo "$port"
}

# Keeps a server's pid (PID, listening on PORT) for road_stop_serving and the cleanup, and waits (at most
# 5 s) until it answers PATH.
road_await_server() {
  echo "$1" > "$ROAD_WORK/http-$2.pid"
  local _
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$2$3" && break
    sleep 0.05
  done
}

# Ends the server of road_serve_folder on PORT; once this returns, nothing listens there.
road_stop_serving() {
  local pid
  pid=$(cat "$ROAD_WORK/http-$1.pid")
  kill "$pid" 2>/dev/null
  local _
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  rm -f "$ROAD_WORK/http-$1.pid"
}

# Runs a command in the background for the rest of the test (it is stopped at the end).
road_background() {
  "$@" &
  ROAD_BACKGROUND+=($!)
}

# A fresh home whose settings put the video component's engine on free ports (not the program's own):
# its local media server on any free port, its listening sockets in a range that is free now; and the
# browser's local server of downloaded videos on a port free now; so that a road test runs beside the
# other tests and beside a browser the user has open. Extra settings are "key" "plist-value-xml" pairs, e.g. road_fresh_home home KesuLyricServerURL '<string>http://…</string>'.
road_fresh_home() {
  local home="$ROAD_WORK/$1"; shift
  mkdir -p "$home/Library/Preferences"
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n'
    printf '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
    printf '<plist version="1.0"><dict>\n'
    printf '<key>KesuEngineMediaServerPort</key><integer>0</integer>\n'
    printf '<key>KesuEngineListenPorts</key><string>%s</string>\n' "$(road_free_port_range 40)"
    printf '<key>KesuEngineServerAddress</key><string>127.0.0.1</string>\n'
    printf '<key>LMLocalVideoServerPort</key><integer>%s</integer>\n' "$(road_free_port)"
    while [ $# -ge 2 ]; do
      printf '<key>%s</key>%s\n' "$1" "$2"
      shift 2
    done
    printf '</dict></plist>\n'
  } > "$home/Library/Preferences/com.kesu.browser.plist"
  echo "$home"
}

# Starts the program in its window on a home (made fresh as "home" when none is given with --home) and
# waits for its window; sets ROAD_BROWSER (pid) and ROAD_WINDOW (X window id).
road_start_browser() {
  local program=$1; shift
  local args=("$@") has_home=
  local a
  for a in "${args[@]}"; do [ "$a" = "--home" ] && has_home=1; done
  [ -n "$has_home" ] || args+=(--home "$(road_fresh_home home)")
  "$program" --window "${args[@]}" >> "$ROAD_WORK/out.txt" 2>&1 &
  ROAD_BROWSER=$!
  # Searched again until it shows: a search can fail outright when another window goes away meanwhile.
  local _
  ROAD_WINDOW=
  for _ in $(seq 240); do
    ROAD_WINDOW=$(road_screen_window)
    [ -n "$ROAD_WINDOW" ] && break
    kill -0 "$ROAD_BROWSER" 2>/dev/null || break
    sleep 0.25
  done
  [ -n "$ROAD_WINDOW" ] || road_fail "no window appeared"
}

# The program's window on the screen (its pages' own windows of the same name lie far off the screen).
road_screen_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^kesu-browser$' 2>/dev/null); do
    xdotool getwindowgeometry --shell "$id" 2>/dev/null |
      awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { exit !(x >= 0 && y >= 0) }' && { echo "$id"; return; }
  done
}

# Ends the program as the window's close would (SIGTERM: the application terminates with its state saved).
road_stop_browser() {
  [ -n "$ROAD_BROWSER" ] || return 0
  kill -TERM "$ROAD_BROWSER"
  local _ status
  for _ in $(seq 200); do kill -0 "$ROAD_BROWSER" 2>/dev/null || break; sleep 0.1; done
  wait "$ROAD_BROWSER"; status=$?
  ROAD_BROWSER=
  [ "$status" = 0 ] || road_fail "the program ended with $status"
}

# The window's size as "WIDTHxHEIGHT" (it follows the screen's orientation).
road_window_size() {
  xdotool getwindowgeometry "$ROAD_WINDOW" | awk '/Geometry:/ {print $2}'
}

# A screenshot of the window's area, $ROAD_WORK/NAME.png (copied to $KESU_ROAD_SHOTS when set).
road_shot() {
  local size x y
  size=$(road_window_size)
  eval "$(xdotool getwindowgeometry --shell "$ROAD_WINDOW" | grep -E '^(X|Y)=')"
  import -window root -crop "${size}+${X}+${Y}" +repage "$ROAD_WORK/$1.png"
  if [ -n "${KESU_ROAD_SHOTS:-}" ]; then
    mkdir -p "$KESU_ROAD_SHOTS"
    cp "$ROAD_WORK/$1.png" "$KESU_ROAD_SHOTS/$1.png"
  fi
}

# The mean brightness (0..1) of a region "WxH+X+Y" of a screenshot.
road_brightness() {
  convert "$ROAD_WORK/$1.png" -crop "$2" -colorspace gray -format '%[fx:mean]' info:
}

# The colour "r g b" (each 0..1) of one pixel of a screenshot.
road_pixel() {
  convert "$ROAD_WORK/$1.png" -crop "1x1+$2+$3" -format '%[fx:r] %[fx:g] %[fx:b]' info:
}

# How many pixels differ between two screenshots.
road_changed_pixels() {
  local n
  n=$(compare -metric AE "$ROAD_WORK/$1.png" "$ROAD_WORK/$2.png" null: 2>&1)
  echo "${n%%.*}"
}

# Repeats a check (a command) every half second for up to SECONDS; true once it holds. A wait of more than
# ten seconds is printed with its time, so a road that runs out of time shows where it was slow.
road_wait_for() {
  local seconds=$1; shift
  local _ began=$SECONDS
  for _ in $(seq $((seconds * 2))); do
    if "$@"; then
      [ $((SECONDS - began)) -gt 10 ] && echo "road: waited $((SECONDS - began)) s for: $*"
      return 0
    fi
    sleep 0.5
  done
  [ "$seconds" -ge 10 ] && echo "road: nothing after $((SECONDS - began)) s, checking once more: $*"
  "$@"
}

# Seconds (with fractions) since a moment taken with `date +%s.%N`.
road_seconds_since() {
  awk -v then="$1" -v now="$(date +%s.%N)" 'BEGIN { printf "%.2f\n", now - then }'
}

# Clicks (a tap) at window coordinates.
road_click() {
  xdotool mousemove --window "$ROAD_WINDOW" "$1" "$2" click 1
}

road_type() {
  xdotool type --window "$ROAD_WINDOW" --delay 10 "$1"
}

road_key() {
  xdotool key --window "$ROAD_WINDOW" "$@"
}

# True when the program's output has a line matching the extended regular expression.
road_logged() {
  grep -Eq "$1" "$ROAD_WORK/out.txt"
}

# The agreement alert of a first start (a dark blue box over the dimmed screen) is answered with its
# accept button once it shows; then the start page shows (its first utility site's logo: a blue mark).
road_answer_agreement() {
  road_accept_agreement
  road_wait_for 30 road_start_page_shown || road_fail "the start page did not show after the agreement"
}

# Only the accept click, once the alert shows (for a start whose first screen is not the start page).
road_accept_agreement() {
  local _ shown=
  for _ in $(seq 120); do
    road_shot agreement
    if road_pixel agreement 300 400 | awk '{ exit !($1 < 0.3 && $3 > $1) }'; then shown=1; break; fi
    sleep 0.5
  done
  [ -n "$shown" ] || road_fail "the first start's agreement alert did not show"
  road_click 384 707
}

road_start_page_shown() {
  road_shot start
  road_pixel start 50 158 | awk '{ exit !($3 > 0.8 && $1 < 0.4) }'
}

# Types an address into the address bar and confirms it (portrait layout).
road_open_address() {
  road_click 450 78
  sleep 0.3
  road_type "$1"
  road_key Return
}

# A private PulseAudio server whose only output is a null sink; the program started after this sends its
# sound there (PULSE_SERVER). Exit 77 when the sound tools are missing or no server can be started here.
road_start_sound() {
  local tool
  for tool in ffmpeg parec sox pulseaudio pactl; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is needed"; exit 77; }
  done
  sound_start "$ROAD_WORK/pulse" road_null
}

# Records what the null sink plays into $ROAD_WORK/NAME.raw until road_stop_recording.
road_start_recording() {
  sound_record road_null "$ROAD_WORK/$1.raw"
}

road_stop_recording() {
  sound_record_end
}

# True when a recording holds at least MIN_SECONDS of a tone near FREQUENCY Hz (±3 %), loud enough to hear.
road_tone_heard() {
  local name=$1 frequency=$2 min_seconds=${3:-0.5}
  local length rough rms
  read -r length rough rms < <(sound_measure "$ROAD_WORK/$name.raw")
  echo "heard $length s, rough frequency $rough Hz, RMS $rms"
  awk -v l="$length" -v f="$rough" -v r="$rms" -v want="$frequency" -v min="$min_seconds" \
    'BEGIN { exit !(l >= min && f > want * 0.97 && f < want * 1.03 && r > 0.02) }'
}

# The level a recording was heard at against the level of the media file's own sound (both without the
# silence around them, the file mixed to mono as the recording is): prints "RECORDED FILE RATIO" (RMS
# amplitudes). road_sound_level NAME FILE
road_sound_level() {
  local name=$1 file=$2 recorded own
  ffmpeg -v error -y -i "$file" -vn -ac 1 -ar 44100 -f s16le "$ROAD_WORK/$name.file.raw" ||
    road_fail "ffmpeg cannot read the sound of $file"
  read -r _ _ recorded < <(sound_measure "$ROAD_WORK/$name.raw")
  read -r _ _ own < <(sound_measure "$ROAD_WORK/$name.file.raw")
  awk -v r="$recorded" -v f="$own" 'BEGIN { printf "%s %s %.3f\n", r, f, (f > 0 ? r / f : 0) }'
}

# A media clip made by ffmpeg: a solid colour picture with a sine tone (FREQUENCY Hz) of SECONDS.
# Format follows the file's extension (.mp4: H.264/AAC).
road_make_clip() {
  local file=$1 colour=${2:-red} frequency=${3:-440} seconds=${4:-6}
  ffmpeg -v error -y -f lavfi -i "color=c=$colour:s=640x360:r=25:d=$seconds" \
    -f lavfi -i "sine=frequency=$frequency:sample_rate=44100:duration=$seconds" \
    -c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -b:a 96k -shortest "$file" ||
    road_fail "ffmpeg cannot make $file"
}

# A clip whose picture is red for SECONDS, then blue for SECONDS, with a loud 440 Hz tone throughout (a
# player plays at its own volume setting): which colour shows tells how far it played. .mp4: H.264/AAC.
road_make_red_then_blue_clip() {
  local file=$1 seconds=${2:-4}
  ffmpeg -v error -y -f lavfi -i "color=c=red:s=640x360:r=25:d=$seconds" \
    -f lavfi -i "color=c=blue:s=640x360:r=25:d=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$((seconds * 2)),volume=7" \
    -filter_complex "[0:v][1:v]concat=n=2:v=1:a=0[v]" -map "[v]" -map 2:a -c:v libx264 -pix_fmt yuv420p \
    -g 25 -c:a aac -b:a 96k -shortest "$file" || road_fail "ffmpeg cannot make $file"
}

# A 16:9 clip whose picture is red over blue (an upright picture has red on top), with a loud 440 Hz tone
# (a player plays at its own volume setting), of SECONDS. Format follows the file's extension.
road_make_red_over_blue_clip() {
  local file=$1 seconds=${2:-20}
  ffmpeg -v error -y -f lavfi -i "color=c=red:s=640x180:r=25:d=$seconds" \
    -f lavfi -i "color=c=blue:s=640x180:r=25:d=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds,volume=7" \
    -filter_complex "[0:v][1:v]vstack[v]" -map "[v]" -map 2:a -c:v libx264 -pix_fmt yuv420p -g 25 \
    -c:a aac -b:a 96k -shortest "$file" || road_fail "ffmpeg cannot make $file"
}

# A 25 fps clip of SECONDS whose picture changes on every frame (a blue bar steps across a red ground by
# 8 pixels a frame), with a 440 Hz tone. .mp4: H.264/AAC.
road_make_moving_clip() {
  local file=$1 seconds=${2:-20}
  ffmpeg -v error -y -f lavfi -i "color=c=red:s=640x360:r=25:d=$seconds" -f lavfi -i "color=c=blue:s=40x360:r=25:d=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
    -filter_complex "[0:v][1:v]overlay=x='mod(n*8,600)':y=0[v]" -map "[v]" -map 2:a -c:v libx264 -pix_fmt yuv420p \
    -g 25 -c:a aac -b:a 96k -shortest "$file" || road_fail "ffmpeg cannot make $file"
}

# The clip as a complete HLS list (list.m3u8 and its segments) in FOLDER, cut every SECONDS seconds:
# road_make_hls_copy CLIP FOLDER SECONDS.
road_make_hls_copy() {
  mkdir -p "$2"
  ffmpeg -v error -y -i "$1" -c copy -f hls -hls_time "$3" -hls_list_size 0 -hls_playlist_type vod \
    "$2/list.m3u8" || road_fail "ffmpeg cannot make the HLS list"
}

road_window_is() { [ "$(road_window_size)" = "$1" ]; }

# Where the portrait tool bar's buttons are: the add-to menu "★+", the download list and the "…" menu.
ROAD_BAR_Y=76
ROAD_ADD_X=176
ROAD_DOWNLOAD_X=697
ROAD_MORE_X=741

# A tap on a tool-bar button at X,Y opens its popover over the page (NAME says which, for the failure and
# the screenshots); a tap beside it (on the page) closes it again.
road_opens_popover() {
  local name=$1 x=$2 y=$3
  road_window_is 768x1024 || road_fail "the window is not portrait before the $name is opened"
  road_shot "before-$name"
  road_click "$x" "$y"
  local changed= _
  for _ in $(seq 10); do
    sleep 0.5
    road_shot "$name"
    changed=$(road_changed_pixels "before-$name" "$name")
    [ "${changed:-0}" -gt 4000 ] && break
  done
  echo "$name: $changed pixels changed"
  [ "${changed:-0}" -gt 4000 ] || road_fail "the $name did not open"
  road_click 384 900
  sleep 1
}

# After a player screen (WHEN names the moment): the browser is laid out upright in the portrait window
# (its tool bar across the top), and the tool bar's download list, "…" menu and add-to menu open.
road_browser_whole() {
  local when=$1
  road_shot "$when"
  # The tool bar spans the portrait window: its right end (the "…" button's bar) is drawn like its left.
  awk -v l="$(road_brightness "$when" 100x30+0+60)" -v r="$(road_brightness "$when" 100x30+668+60)" \
    'BEGIN { exit !(l > 0.05 && r > 0.05 && (l - r < 0.25 && r - l < 0.25)) }' ||
    road_fail "$when: the browser is not laid out across the portrait window"
  road_opens_popover "download-list-$when" "$ROAD_DOWNLOAD_X" "$ROAD_BAR_Y"
  road_opens_popover "more-menu-$when" "$ROAD_MORE_X" "$ROAD_BAR_Y"
  road_opens_popover "add-to-menu-$when" "$ROAD_ADD_X" "$ROAD_BAR_Y"
}

# True when a screenshot's pixel is the clip's red or blue: road_is_colour NAME X Y red|blue.
road_is_colour() {
  road_pixel "$1" "$2" "$3" | awk -v want="$4" '{
    c["red"] = $1 > 0.6 && $2 < 0.35 && $3 < 0.35; c["blue"] = $3 > 0.6 && $1 < 0.35 && $2 < 0.35
    c["green"] = $2 > 0.4 && $1 < 0.2 && $3 < 0.2; c["yellow"] = $1 > 0.8 && $2 > 0.8 && $3 < 0.3
    c["dimmed"] = $1 < 0.8 && $2 < 0.8 && $3 < 0.8
    exit !c[want] }'
}

# Turns the window to landscape with Ctrl+R, as a person does, and waits until it has turned.
road_turn_landscape() {
  road_key ctrl+r
  road_wait_for 10 road_window_is 1024x768 || road_fail "Ctrl+R did not turn the window"
}

# A screenshot NAME whose page shows COLOUR (as road_is_colour names it) at the window's right edge, half
# way down: where a page's own background shows beside its content. road_page_shows COLOUR NAME
road_page_shows() {
  road_shot "$2" || return 1
  local w h
  read -r w h < <(road_window_size | tr x ' ')
  road_is_colour "$2" $((w - 20)) $((h / 2)) "$1"
}

# How many distinct pictures a second the screen shows in the area W × H at X,Y of the screen: ffmpeg
# records it at 25 pictures a second for SECONDS (hashes of the pictures in $ROAD_WORK/NAME.md5), and each
# picture that differs from the one before counts. road_pictures_per_second NAME W H X Y SECONDS
road_pictures_per_second() {
  local name=$1 w=$2 h=$3 x=$4 y=$5 seconds=$6
  ffmpeg -v error -y -f x11grab -framerate 25 -video_size "${w}x$h" -i "$DISPLAY+$x,$y" -t "$seconds" \
    -f framemd5 "$ROAD_WORK/$name.md5" || return 1
  awk -F, -v s="$seconds" '!/^#/ { if (n++ && $6 != last) changes++; last = $6 }
    END { printf "%.1f\n", changes / s }' "$ROAD_WORK/$name.md5"
}

# A page whose only content is <p>…</p><video controls width=480 height=270> of a red-then-blue clip: the
# video stands at 8,141–488,411 of the portrait window (the page starts under the tool bar at 98), its play
# control in the middle.
ROAD_PAGE_VIDEO_X=248
ROAD_PAGE_VIDEO_Y=276
# The video's first picture is drawn in the page; the play control darkens the middle of it.
road_page_video_shown() {
  road_shot page && road_is_colour page 100 200 red && ! road_is_colour page "$ROAD_PAGE_VIDEO_X" "$ROAD_PAGE_VIDEO_Y" red
}

# The address bar's video download button (a blue badge), the name dialog's "下载" button and the first
# rows' icons in the download list (a green tick once finished).
road_is_blue_control() {
  road_pixel "$1" "$2" "$3" | awk '{ exit !($3 > 0.8 && $1 < 0.35 && $2 > 0.4 && $2 < 0.7) }'
}
road_download_button_shown() { road_shot page && road_is_blue_control page 565 76; }
road_name_dialog_shown() { road_shot dialog && road_is_blue_control dialog 471 610; }
# The page is no longer dimmed under the dialog.
road_name_dialog_gone() {
  road_shot page && road_pixel page 700 900 | awk '{ exit !($1 > 0.95 && $2 > 0.95 && $3 > 0.95) }'
}
road_download_row_finished() {
  [ "$(convert "$ROAD_WORK/list.png" -crop "24x30+466+$((168 + 62 * ($1 - 1)))" -fx 'g - r > 0.25 && g > 0.6' \
    -format '%[fx:mean]' info:)" != 0 ]
}
# COUNT rows (the newest first), all finished.
road_download_rows_finished() {
  local count=$1 row
  road_shot list
  for row in $(seq "$count"); do road_download_row_finished "$row" || return 1; done
}

# Starts the download of the video of the page at ADDRESS under the name the dialog proposes (the page's
# title): "下载" in the name dialog. WHAT names the page in a failure.
road_start_page_download() {
  local what=$1 address=$2
  road_open_address "$address"
  road_wait_for 40 road_download_button_shown || road_fail "$what: the address bar offers no download of the page's video"
  road_click 600 76
  road_wait_for 10 road_name_dialog_shown || road_fail "$what: the download button asked for no name"
  road_click 471 610
}

# Downloads the video of the page at ADDRESS; the download list is left open and holds COUNT finished rows.
road_download_page_video() {
  local what=$1 address=$2 count=$3
  road_start_page_download "$what" "$address"
  road_wait_for 10 road_name_dialog_gone || road_fail "$what: the name dialog did not close after \"下载\""
  road_click "$ROAD_DOWNLOAD_X" "$ROAD_BAR_Y"
  road_wait_for 40 road_download_rows_finished "$count" || road_fail "$what: the download list shows no finished download"
}

# A scene for the QR scanner: a loopback page "Scanned page" (served on ROAD_QR_PORT), the user's pictures
# folder (XDG) holding a QR code of its address as NAME, and a camera that is a configured folder of one grey
# frame (there is no camera here; the scan button shows and the camera finds no code by itself). The fresh
# home takes the camera with: KesuCameraSource "<string>$ROAD_CAMERA</string>". Needs qrencode.
road_qr_scene() {
  local name=$1 pictures="$ROAD_WORK/Pictures"
  mkdir -p "$ROAD_WORK/site" "$pictures" "$ROAD_WORK/xdg" "$ROAD_WORK/camera"
  printf '<html><head><title>Scanned page</title></head><body><h1>Scanned</h1></body></html>' \
    > "$ROAD_WORK/site/scanned.html"
  ROAD_QR_PORT=$(road_serve_folder "$ROAD_WORK/site")
  printf 'XDG_PICTURES_DIR="%s"\n' "$pictures" > "$ROAD_WORK/xdg/user-dirs.dirs"
  export XDG_CONFIG_HOME="$ROAD_WORK/xdg"
  qrencode -s 8 -o "$pictures/$name" "http://127.0.0.1:$ROAD_QR_PORT/scanned.html"
  ROAD_CAMERA="$ROAD_WORK/camera"
  convert -size 640x480 xc:'#808890' "$ROAD_CAMERA/frame.png"
}

# A lyric search server on 127.0.0.1 at a free port (prints the port): a search ("/?ar=…&ti=…") is answered
# with a GBK list of one candidate, whose lyric text ("/lrc/0", GB 18030) times forty lines "Line N of the
# song" four seconds apart after the title TITLE and the artist ARTIST. Each request's path is appended to
# $ROAD_WORK/lyric-requests.txt. A fresh home takes it with: KesuLyricServerURL "<string>http://127.0.0.1:PORT</string>".
road_lyric_server() {
  local title=$1 artist=$2 port
  port=$(road_free_port)
  python3 - "$port" "$ROAD_WORK/lyric-requests.txt" "$title" "$artist" > "$ROAD_WORK/http-$port.log" 2>&1 <<'PY' &
import http.server, sys
port, log, title, artist = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
lyric = f"[ti:{title}]\n[ar:{artist}]\n" + "".join(
    f"[{4 * i // 60:02d}:{4 * i % 60:02d}.00]Line {i} of the song\n" for i in range(40))
search = (f'<?xml version="1.0" encoding="GBK"?>\n<VexoLrc>\n<item author="{artist}" title="{title}" '
          f'url="http://127.0.0.1:{port}/lrc/0"/>\n</VexoLrc>\n')
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log, "a") as out:
            out.write(self.path + "\n")
        body = lyric.encode("gb18030") if self.path.startswith("/lrc/") else search.encode("gbk")
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
PY
  road_await_server $! "$port" /ready
  rm -f "$ROAD_WORK/lyric-requests.txt"
  echo "$port"
}
