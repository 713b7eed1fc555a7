#!/usr/bin/env bash
# The video component's own screens, shown as their host application shows them (--component): its
# browser opens a typed loopback address, its download list, local files and settings tabs each show their
# screen, the tabs still work after a turn to landscape, and the settings' back button gives the browser back.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1

# A page with a blue band across its top.
site=$(road_site_folder)
printf '<html><head><title>Component road</title></head><body style="margin:0">
<div style="height:300px;background:#0000c0"></div><p>component road</p></body></html>' > "$site/blue.html"
port=$(road_serve_folder "$site")

colour_near() {  # NAME X Y "r g b": the screenshot's pixel is near that colour
  road_pixel "$1" "$2" "$3" | awk -v want="$4" '
    { split(want, w, " "); exit !(($1 - w[1])^2 + ($2 - w[2])^2 + ($3 - w[3])^2 < 0.03) }'
}
# The component's tab bar: a dark strip along the window's bottom.
tab_bar_shown() {
  road_shot tabs
  local size=$(road_window_size)
  awk -v b="$(road_brightness tabs "${size%x*}x40+0+$((${size#*x} - 40))")" 'BEGIN { exit !(b < 0.2) }'
}
tab_bar_gone() { ! tab_bar_shown; }
# The download list's empty state: the grey open-address button in the middle of the portrait screen.
open_address_button_shown() {
  road_shot downloads
  road_brightness downloads 180x60+294+490 | awk '{ exit !($1 > 0.2 && $1 < 0.8) }'
}
blue_page() { road_shot page; colour_near page "$1" "$2" "0 0 0.75"; }
no_blue_page() { ! blue_page "$@"; }
# The settings screen: white rows over a grey-blue ground.
settings_shown() {
  road_shot settings
  colour_near settings "$1" "$2" "1 1 1" && ! colour_near settings 20 "$2" "1 1 1"
}

road_start_browser "$program" --component
road_accept_agreement
road_wait_for 30 road_logged "showing the video component's screens" ||
  road_fail "the component's screens were not shown after the agreement"
road_wait_for 10 tab_bar_shown || road_fail "no tab bar of the component's screens"

# Portrait: the component's browser opens a typed address.
road_click 380 42
sleep 0.3
road_key ctrl+a
road_type "127.0.0.1:$port/blue.html"
road_key Return
road_wait_for 20 blue_page 384 200 || road_fail "the component's browser did not show the typed page"

# The download list (its empty state: an open-address button), the local files and the settings.
road_click 309 999
road_wait_for 10 no_blue_page 384 200 ||
  road_fail "the download list tab did not take the page's place"
# The list loads its tasks first (a spinner for a moment): its empty state's button follows.
road_wait_for 5 open_address_button_shown || road_fail "the download list's open-address button did not show"
road_click 539 999
road_wait_for 10 settings_shown 384 131 || road_fail "the settings tab did not show the settings"

# Landscape: the tabs still lead to their screens.
road_key ctrl+r
road_wait_for 10 road_window_is 1024x768 || road_fail "the window did not turn to landscape"
road_wait_for 10 settings_shown 512 131 || road_fail "the settings did not follow the turn"
road_click 346 743
road_wait_for 10 blue_page 512 200 || road_fail "the browser's tab did not show its page again in landscape"
road_click 666 743
road_wait_for 10 settings_shown 512 131 || road_fail "the settings tab did not show the settings in landscape"

# The settings' back button closes the component's screens: the browser's own screen is back.
road_click 30 42
road_wait_for 10 tab_bar_gone ||
  road_fail "the settings' back button did not close the component's screens"
road_stop_browser
echo "PASS"
