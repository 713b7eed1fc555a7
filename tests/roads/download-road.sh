#!/usr/bin/env bash
# Downloaded videos played from the download list, as a person meets them in the window: a loopback page
# with an MP4 video and one with an HLS list offer their video in the address bar; its download button asks
# for a name and downloads it; the tool bar's download list shows the finished item, and a tap on it plays
# it in the system movie player screen: the picture (red, then blue) shows with the controls, which hide
# and show again on a tap, and the 440 Hz tone is heard. The MP4 is watched to its end, the HLS download left by
# "Done"; the player closes the list it covered, and the tool bar's button opens it again (its row plays once
# more); after each the download list, the "…" menu and the add-to menu open again. Last, after two turns
# (Ctrl+R twice), a third download's "下载完成" message stands upright in a black strip at the window's top.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
# shellcheck source=tour-lib.sh
source "$(dirname "$0")/tour-lib.sh"
program=$1
road_start_sound

site=$(road_site_folder)
road_make_red_then_blue_clip "$site/clip.mp4" 10
road_make_hls_copy "$site/clip.mp4" "$site/hls" 2
port=$(road_serve_folder "$site")
printf '<html><head><title>Clip %s</title></head><body><p>A clip</p><video src="%s" controls width=480 height=270></video></body></html>' \
  mp4 clip.mp4 > "$site/mp4.html"
printf '<html><head><title>Clip %s</title></head><body><p>A clip</p><video src="%s" controls width=480 height=270></video></body></html>' \
  hls hls/list.m3u8 > "$site/hls.html"
cp "$site/clip.mp4" "$site/turned.mp4"
printf '<html><head><title>Clip %s</title></head><body><p>A clip</p><video src="%s" controls width=480 height=270></video></body></html>' \
  turned turned.mp4 > "$site/turned.html"

colour_is() { awk -v want="$2" '{
  red = $1 > 0.6 && $2 < 0.35 && $3 < 0.35; blue = $3 > 0.6 && $1 < 0.35 && $2 < 0.35
  exit !((want == "red" && red) || (want == "blue" && blue) || (want == "any" && (red || blue))) }' <<< "$1"; }
is_colour() { colour_is "$(road_pixel "$1" "$2" "$3")" "$4"; }
# One look at the player, measured in one pass (on a loaded machine each image tool run costs a second,
# and the clip plays on meanwhile): the colour at the picture's middle and left, and whether the controls
# show. The portrait player shows the 16:9 picture across the middle of the window, its controls above
# ("Done") and below (the play bar).
look_at_player() {
  road_shot player
  local look done_light bar_light
  look=$(convert "$ROAD_WORK/player.png" \
    \( +clone -crop 40x16+8+32 +repage -colorspace gray -format '%[fx:mean]\n' -write info:- +delete \) \
    \( +clone -crop 30x16+369+990 +repage -colorspace gray -format '%[fx:mean]\n' -write info:- +delete \) \
    -format '%[fx:p{384,500}.r] %[fx:p{384,500}.g] %[fx:p{384,500}.b]\n%[fx:p{100,400}.r] %[fx:p{100,400}.g] %[fx:p{100,400}.b]\n' \
    info:-)
  { read -r done_light; read -r bar_light; read -r MIDDLE_COLOUR; read -r LEFT_COLOUR; } <<< "$look"
  CONTROLS_SHOWN=
  awk -v d="$done_light" -v p="$bar_light" 'BEGIN { exit !(d > 0.15 && p > 0.15) }' && CONTROLS_SHOWN=1
  colour_is "$MIDDLE_COLOUR" blue && colour_is "$LEFT_COLOUR" blue && SEEN_BLUE=1
  return 0
}
player_shows() {
  look_at_player
  colour_is "$MIDDLE_COLOUR" "$1" && colour_is "$LEFT_COLOUR" "$1"
}
player_with_controls() { player_shows "$1" && [ -n "$CONTROLS_SHOWN" ]; }
player_without_controls() { player_shows "$1" && [ -z "$CONTROLS_SHOWN" ]; }
back_in_browser() { road_shot back && ! is_colour back 384 500 red && ! is_colour back 384 500 blue &&
  road_brightness back 100x30+0+60 | awk '{ exit !($1 > 0.05) }'; }

# Plays the download list's first row: the red picture with the controls, then (with "taps") the controls
# hide and show again on a tap on the picture, and the picture turns blue: the player plays on. (A blue
# picture seen while the controls were checked counts: a slow machine may take that long.)
play_first_row() {
  local what=$1 taps=${2:-}
  SEEN_BLUE=
  road_start_recording "$what"
  road_click 600 182
  road_wait_for 20 player_with_controls red || road_fail "$what: the player shows no red picture with its controls"
  if [ -n "$taps" ]; then
    road_click 384 500
    road_wait_for 5 player_without_controls any || road_fail "$what: a tap on the picture did not hide the controls"
    road_click 384 500
    road_wait_for 5 player_with_controls any || road_fail "$what: a second tap did not show the controls again"
  fi
  [ -n "$SEEN_BLUE" ] || road_wait_for 15 player_shows blue ||
    road_fail "$what: the picture did not turn blue: the player does not play on"
}

road_start_browser "$program"
road_answer_agreement

road_download_page_video mp4 "127.0.0.1:$port/mp4.html" 1
play_first_row mp4 taps
road_wait_for 20 back_in_browser || road_fail "mp4: the player did not close at the clip's end"
road_stop_recording
road_tone_heard mp4 440 2 || road_fail "mp4: the clip's tone was not heard"
# The player closed the list it covered: the page shows, and the tool bar's button opens the list, whose row
# plays the clip again ("Done" leaves it).
list_shown() { road_download_rows_finished 1; }
sleep 1
! list_shown || road_fail "mp4: the download list came back with the page after the player"
road_click "$ROAD_DOWNLOAD_X" "$ROAD_BAR_Y"
road_wait_for 10 list_shown || road_fail "mp4: the tool bar's button did not open the download list after the player"
road_click 600 182
road_wait_for 20 player_shows any || road_fail "mp4: a tap on the list's row after the player did not play the clip"
road_click 35 41
road_wait_for 10 back_in_browser || road_fail "mp4: \"Done\" did not leave the player"
sleep 1
road_browser_whole after-mp4

road_download_page_video hls "127.0.0.1:$port/hls.html" 2
play_first_row hls
road_stop_recording
road_click 35 41
road_wait_for 10 back_in_browser || road_fail "hls: \"Done\" did not leave the player"
road_tone_heard hls 440 2 || road_fail "hls: the list's tone was not heard"
sleep 1
road_browser_whole after-hls

# Two turns stand the interface upside down, the window portrait again. The finished download's message then
# lies across the window's top (in the program's view listing), a black strip with light text, and nothing
# of it at the window's bottom, where the message lay before it turned with the interface.
road_key ctrl+r
road_wait_for 10 road_window_is 1024x768 || road_fail "the first Ctrl+R did not turn the window"
road_key ctrl+r
road_wait_for 10 road_window_is 768x1024 || road_fail "the second Ctrl+R did not turn the window"
toast_on_top() {
  tour_tree
  [ "$(awk '$2 == "kit::StatusBarOverlay" { print $3, $4, $5, $6; exit }' "$TOUR_TREE")" = "0 0 768 20" ] &&
    road_shot toast &&
    awk -v top="$(road_brightness toast 768x20+0+0)" -v bottom="$(road_brightness toast 768x20+0+1004)" \
      'BEGIN { exit !(top > 0.01 && top < 0.3 && bottom > 0.5) }'
}
road_start_page_download turned "127.0.0.1:$port/turned.html"
road_wait_for 40 toast_on_top || road_fail "turned: the finished download's message is not upright across the window's top"
grep -q '"Clip turned 下载完成"$' "$TOUR_TREE" || road_fail "turned: the message does not say the download finished"
road_stop_browser
echo "PASS"
