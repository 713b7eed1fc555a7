#!/usr/bin/env bash
# A paused video keeps its picture in place, as a person meets it in the window: a clip (red over blue)
# opened with `--play FILE` plays in the landscape player; paused there, its picture stands fitted in the
# whole window once the controls go, and again after the device is turned around (Ctrl+R twice: the
# landscape player turns upside down and stays landscape), with no new picture to draw. It plays on to its
# end, and the browser is whole again (its menus open over a plain page).
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
# shellcheck source=tour-lib.sh
source "$(dirname "$0")/tour-lib.sh"
program=$1
road_start_sound

site=$(road_site_folder)
road_make_red_over_blue_clip "$site/clip.mkv" 12
printf '<html><head><title>Plain page</title></head><body><p>Nothing to play here</p></body></html>' > "$site/plain.html"
port=$(road_serve_folder "$site")

is_black() { road_pixel "$1" "$2" "$3" | awk '{ exit !($1 < 0.1 && $2 < 0.1 && $3 < 0.1) }'; }
# Red above blue in the middle of the landscape window.
picture_upright() { road_shot player && road_is_colour player 512 250 red && road_is_colour player 512 520 blue; }
# The 16:9 picture fitted into the whole 1024 × 768 window: black bands above 96 and below 672.
picture_fitted() {
  road_shot "$1" && is_black "$1" 512 91 && road_is_colour "$1" 512 101 red &&
    road_is_colour "$1" 512 667 blue && is_black "$1" 512 677
}
# The side panel lies in the window while the controls show.
controls_shown() { [ -n "$(tour_child_button VXPlayerLeftView 1)" ]; }
controls_gone() { ! controls_shown; }
# The controls that came up go by themselves after a moment; a tap on the picture brings them back.
show_controls() {
  road_wait_for 12 controls_gone || road_fail "$1: the player's controls did not go by themselves"
  road_click 512 384
  road_wait_for 5 controls_shown || road_fail "$1: a tap on the picture did not show the player's controls"
  # The bars slide in; a person taps a button once they stand still.
  sleep 1
}
# The play/pause button: the middle one of the control bar.
tap_play_button() {
  local at
  at=$(tour_child_button VXPlayerControlView 2)
  [ -n "$at" ] || road_fail "no play button on the player's control bar"
  # shellcheck disable=SC2086
  road_click $at
}
# The play time in seconds that the controls' top bar shows (its first "00:00:00" text).
shown_time() {
  tour_tree
  grep -o '"00:[0-9][0-9]:[0-9][0-9]"' "$TOUR_TREE" | head -1 | awk -F '[":]' '{ print $3 * 60 + $4 }'
}

road_start_browser "$program" --play "$site/clip.mkv"
road_accept_agreement
road_wait_for 60 road_window_is 1024x768 || road_fail "the window did not turn for the landscape player"
road_wait_for 20 picture_upright || road_fail "no upright picture (red above blue) in the player"

show_controls pause
tap_play_button
sleep 1
paused_at=$(shown_time)
[ -n "$paused_at" ] || road_fail "the controls show no play time"
road_wait_for 12 controls_gone || road_fail "the controls did not go after the pause"
sleep 1
picture_fitted paused || road_fail "paused: the picture is not fitted to the window once the controls went"

road_key ctrl+r
sleep 1
road_key ctrl+r
sleep 2
road_window_is 1024x768 || road_fail "the landscape player did not stay landscape when the device turned around"
road_wait_for 12 controls_gone || road_fail "the controls did not go after the turns"
picture_fitted turned && road_is_colour turned 512 250 red ||
  road_fail "turned around: the paused picture is not upright and fitted to the window"

show_controls "play on"
# The bar's time may lag the pause by its last second.
now_at=$(shown_time)
[ -n "$now_at" ] && [ "$now_at" -le $((paused_at + 1)) ] ||
  road_fail "the video did not stand still while paused (from $paused_at s to ${now_at:-?} s)"
tap_play_button
road_wait_for 40 road_window_is 768x1024 || road_fail "the player did not play on to the clip's end"
# The start page has nothing to add: a plain page is opened for the add-to menu.
road_open_address "127.0.0.1:$port/plain.html"
plain_page_shown() { road_shot plain && road_pixel plain 400 300 | awk '{ exit !($1 > 0.9 && $2 > 0.9 && $3 > 0.9) }'; }
road_wait_for 30 plain_page_shown || road_fail "the plain page did not show after the player"
sleep 1
road_browser_whole after-player
road_stop_browser
echo "PASS"
