#!/usr/bin/env bash
# Tap to sound, in the window: the same clip (H.264/AAC with a loud 440 Hz tone from its first moment) played
# by a page's own <video> (a tap on its play control) and by the download list's player (a tap on the
# downloaded row). What is timed is the tap to the first sound reaching the private sound server's null sink.
# The page is loaded anew for each round (a new media pipeline each time) and looked at a while before the
# tap, as a person reads a page before playing its video; the player is left by "Done" after each round.
# Prints each round and the medians of both.
# usage: bench/webvideo/tap_to_sound.sh BUILD_DIR [ROUNDS] [READING_SECONDS]   (default 5 rounds, 10 s)
source "$(dirname "$0")/../../tests/roads/road-lib.sh"
build=${1:?usage: tap_to_sound.sh BUILD_DIR [ROUNDS] [READING_SECONDS]}
rounds=${2:-5}
reading=${3:-10}
program="$build/app/kesu-browser"
[ -x "$program" ] || { echo "build kesu-browser first ($program)"; exit 1; }
road_init "$0"
road_start_sound

site="$ROAD_WORK/site"
mkdir -p "$site"
road_make_red_then_blue_clip "$site/clip.mp4"
port=$(road_serve_folder "$site")
printf '<html><head><title>Clip</title></head><body><p>A clip</p><video src="clip.mp4" controls width=480 height=270></video></body></html>' \
  > "$site/clip.html"

# Taps at X,Y and prints the seconds until the null sink first plays something audible (60 when nothing in 60 s).
tap_to_sound() {
  local onset="$ROAD_WORK/onset" tapped _
  sound_watch road_null "$onset"
  tapped=$(date +%s.%N)
  road_click "$1" "$2"
  for _ in $(seq 600); do [ -s "$onset" ] && break; sleep 0.1; done
  if [ -s "$onset" ]; then awk -v a="$(cat "$onset")" -v b="$tapped" 'BEGIN { printf "%.2f\n", a - b }'; else echo 60; fi
  kill "$SOUND_WATCHER" 2>/dev/null
}
player_closed() { road_shot back && road_brightness back 100x30+0+60 | awk '{ exit !($1 > 0.05) }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

road_start_browser "$program"
road_answer_agreement
: > "$ROAD_WORK/page.txt"
for round in $(seq "$rounds"); do
  road_open_address "127.0.0.1:$port/clip.html"
  road_wait_for 40 road_page_video_shown || road_fail "the page's video did not show its first picture"
  sleep "$reading"
  took=$(tap_to_sound "$ROAD_PAGE_VIDEO_X" "$ROAD_PAGE_VIDEO_Y")
  echo "page player, round $round: $took s"
  echo "$took" >> "$ROAD_WORK/page.txt"
done

road_download_page_video clip "127.0.0.1:$port/clip.html" 1
: > "$ROAD_WORK/list.txt"
for round in $(seq "$rounds"); do
  took=$(tap_to_sound 600 182)
  echo "download list's player, round $round: $took s"
  echo "$took" >> "$ROAD_WORK/list.txt"
  road_click 35 41
  road_wait_for 10 player_closed || road_fail "\"Done\" did not leave the player"
  sleep 1
done
echo "tap to sound (median of $rounds): page player $(median < "$ROAD_WORK/page.txt") s," \
  "download list's player $(median < "$ROAD_WORK/list.txt") s"
