#!/usr/bin/env bash
# A page's video full screen, as a person meets it in the window. A loopback page holds a <video controls
# loop> of a clip (red for 3 s, then blue for 3 s) and a "Full screen" button whose tap asks for the video
# full screen. In portrait, the video's own full-screen button shows its picture over the whole window (the
# clip's red across the screen, no tool bar); a tap on the play control of the full-screen controls plays it
# there and the picture turns blue. A Ctrl+R turn while full screen shows the picture over the whole
# landscape window; Escape gives back the page (the tool bar, the video in its place). In landscape the
# page's own button takes the video full screen again, and the exit control of the engine's full-screen
# controls gives the page back.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1
road_start_sound

site="$ROAD_WORK/site"
mkdir -p "$site"
road_make_red_then_blue_clip "$site/clip.mp4" 3
printf '%s' '<html><head><title>Video page</title></head><body><p>A clip</p><video id=v src="clip.mp4" controls loop width=480 height=270></video><p><button style="font-size:30px;width:300px;height:80px" onclick="document.getElementById('"'v'"').requestFullscreen()">Full screen</button></p></body></html>' > "$site/video.html"
port=$(road_serve_folder "$site")

# The clip's colour (red or blue) at a few points of a screenshot, spread over the screen where the 16:9
# picture stands full screen: across the middle band of the portrait window, or over most of the landscape
# one. The points are away from the engine's control bar.
picture_shows() {
  local shot=$1 colour=$2 size points point
  size=$(road_window_size)
  if [ "$size" = 768x1024 ]; then points="30,320 384,512 738,700 200,450 600,620"; else points="30,120 512,384 994,560 250,250 800,200"; fi
  for point in $points; do road_is_colour "$shot" "${point%,*}" "${point#*,}" "$colour" || return 1; done
}
# The picture fills the window's width full screen, and nothing of the browser shows around it: the strips
# above and below the picture are black.
full_screen_shows() {
  local colour=$1 name=$2 size w h
  road_shot "$name" && picture_shows "$name" "$colour" || return 1
  size=$(road_window_size); w=${size%x*}; h=${size#*x}
  if [ "$size" = 768x1024 ]; then
    awk -v b="$(road_brightness "$name" "${w}x100+0+40")" 'BEGIN { exit !(b < 0.05) }'
  else
    awk -v b="$(road_brightness "$name" "${w}x40+0+20")" 'BEGIN { exit !(b < 0.05) }'
  fi
}
# The page is back in the browser: its tool bar across the window's top and the video in its place in the
# page (its picture red or blue).
page_back() {
  road_shot "$1" || return 1
  awk -v l="$(road_brightness "$1" 100x30+0+60)" 'BEGIN { exit !(l > 0.05) }' || return 1
  road_is_colour "$1" 100 200 red || road_is_colour "$1" 100 200 blue
}

road_start_browser "$program"
road_answer_agreement
road_open_address "127.0.0.1:$port/video.html"
road_wait_for 40 road_page_video_shown || road_fail "the page's video did not show its first picture with its play control"

# Portrait: the video's own full-screen button, at the top left of its picture.
road_click 38 163
road_wait_for 8 full_screen_shows red fs-portrait ||
  road_fail "portrait: the video's full-screen button did not show its picture over the whole window"
# The full-screen controls' play button, in the middle of their bar at the bottom.
road_click 384 949
road_wait_for 10 full_screen_shows blue fs-portrait-playing ||
  road_fail "portrait: the play control of the full-screen video did not play it (the picture did not move on)"
[ "$(road_changed_pixels fs-portrait fs-portrait-playing)" -gt 100000 ] || road_fail "portrait: the full-screen picture did not change"

# A turn while full screen: the picture stands over the whole landscape window.
road_key ctrl+r
road_wait_for 10 road_window_is 1024x768 || road_fail "Ctrl+R did not turn the window while full screen"
fs_landscape() { full_screen_shows red fs-landscape || full_screen_shows blue fs-landscape; }
road_wait_for 8 fs_landscape || road_fail "landscape: the full-screen picture does not cover the turned window"
road_key Escape
road_wait_for 8 page_back page-after-escape || road_fail "landscape: Escape did not give back the page"

# In landscape the page's own button asks for full screen; the exit control of the full-screen bar (right of
# its middle) leaves it.
road_click 160 490
road_wait_for 8 fs_landscape || road_fail "landscape: the page's full-screen button did not show the video over the whole window"
road_click 512 384
sleep 0.5
road_click 685 693
road_wait_for 8 page_back page-after-exit || road_fail "landscape: the full-screen controls' exit did not give back the page"
road_window_is 1024x768 || road_fail "the window turned when full screen was left"
echo "PASS"
