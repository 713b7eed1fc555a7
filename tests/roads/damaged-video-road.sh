#!/usr/bin/env bash
# A damaged video, as a person meets it in the window: a clip cut short (its index at the end lost) opened
# with `--play FILE`, and a clip whose start is overwritten downloaded from a loopback page and tapped in the
# download list. The player screen goes by itself, with no black player left behind: from the command line
# it says the file is damaged ("视频文件已损坏，无法播放") and goes with that message; the download list's
# system player closes when its playback fails. The browser is back, upright and whole, each time.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
# shellcheck source=tour-lib.sh
source "$(dirname "$0")/tour-lib.sh"
program=$1
damaged_text="视频文件已损坏，无法播放"

site=$(road_site_folder)
road_make_red_then_blue_clip "$ROAD_WORK/whole.mp4" 4
size=$(stat -c %s "$ROAD_WORK/whole.mp4")
head -c $((size / 2)) "$ROAD_WORK/whole.mp4" > "$ROAD_WORK/cut.mp4"
cp "$ROAD_WORK/whole.mp4" "$site/garbled.mp4"
dd if=/dev/urandom of="$site/garbled.mp4" bs=4096 count=1 conv=notrunc status=none
port=$(road_serve_folder "$site")
printf '<html><head><title>Plain page</title></head><body><p>Nothing to play here</p></body></html>' > "$site/plain.html"
printf '<html><head><title>Clip garbled</title></head><body><p>A clip</p><video src="garbled.mp4" controls width=480 height=270></video></body></html>' \
  > "$site/garbled.html"

# A player screen of either kind is in the window.
player_shown() { tour_tree; [ -n "$(tour_find --class VXFFmpegPlayerView)$(tour_find --class PlayerView)" ]; }
damaged_said() { tour_shows "$damaged_text"; }
# The message was said and the player has gone with it; the browser's tool bar is drawn across the window.
gone_with_message() {
  ! player_shown && road_window_is 768x1024
}

# Waits for the damaged file's message (WHAT names the way the file was opened), then for the player to go.
player_goes_with_message() {
  local what=$1 began
  road_wait_for 30 damaged_said || road_fail "$what: the player did not say the file is damaged"
  began=$(date +%s.%N)
  road_shot "$what-message"
  road_wait_for 5 gone_with_message || road_fail "$what: the player stayed after its message"
  echo "$what: the player was seen gone $(road_seconds_since "$began") s after its message was seen"
}

# From the command line, on a fresh home: the player comes up once the agreement is answered.
road_start_browser "$program" --play "$ROAD_WORK/cut.mp4"
road_accept_agreement
player_goes_with_message play-option
# The message fades out over the browser, which takes no taps until it has gone: a person waits for that.
message_gone() { tour_tree; [ -z "$(tour_find --class RDProgressHUD)" ]; }
road_wait_for 10 message_gone || road_fail "play-option: the damaged file's message stayed over the browser"
# The start page has nothing to add: a plain page is opened for the add-to menu.
road_open_address "127.0.0.1:$port/plain.html"
plain_page_shown() { tour_shows "Plain page"; }
road_wait_for 30 plain_page_shown || road_fail "the plain page did not show after the player"
sleep 1
road_browser_whole after-play-option
road_stop_browser

# From the download list, on a fresh home of its own.
road_start_browser "$program" --home "$(road_fresh_home list-home)"
road_answer_agreement
road_download_page_video garbled "127.0.0.1:$port/garbled.html" 1
road_click 600 182
# The list's player (the system movie player) reports the failure and closes by itself.
list_player_gone() { road_logged "media file://[^ ]*/VideoDownload/" && ! player_shown && road_window_is 768x1024; }
road_wait_for 20 list_player_gone || road_fail "download-list: the damaged download's player did not go by itself"
road_click 384 900
sleep 1
road_browser_whole after-download-list
road_stop_browser
echo "PASS"
