#!/usr/bin/env bash
# A page's own video, as a person meets it in the window: a loopback page holds a <video controls> of a
# clip (red, then blue, with a 440 Hz tone); its first picture shows in the page with the play control, a
# click on the control plays it in the page (the picture turns from red to blue where the video stands) and
# the tone is heard. The same clip as an HLS list (.m3u8) plays the same way in a second page.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1
road_start_sound

site="$ROAD_WORK/site"
mkdir -p "$site"
road_make_red_then_blue_clip "$site/clip.mp4"
road_make_hls_copy "$site/clip.mp4" "$site/hls" 1
port=$(road_serve_folder "$site")
# The video stands at 8,141–488,411 of the portrait window (the page starts under the tool bar at 98).
for page in video:clip.mp4 hls:hls/list.m3u8; do
  printf '<html><head><title>Video page</title></head><body><p>A clip</p><video src="%s" controls width=480 height=270></video></body></html>' \
    "${page#*:}" > "$site/${page%%:*}.html"
done

is_colour() { road_pixel "$1" "$2" "$3" | awk -v want="$4" '{
  red = $1 > 0.6 && $2 < 0.35 && $3 < 0.35; blue = $3 > 0.6 && $1 < 0.35 && $2 < 0.35
  exit !((want == "red" && red) || (want == "blue" && blue)) }'; }
# The first picture is drawn in the page; the play control darkens the middle of it.
first_picture_shown() {
  road_shot page && is_colour page 100 200 red && ! is_colour page 248 276 red
}
turned_blue() { road_shot playing && is_colour playing 100 200 blue && is_colour playing 400 380 blue; }

# Opens the page WHAT.html, plays its video from the play control and checks picture and sound.
play_page_video() {
  local what=$1
  road_open_address "127.0.0.1:$port/$what.html"
  road_wait_for 40 first_picture_shown || road_fail "$what: the page's video did not show its first picture with its play control"
  road_start_recording "page-$what"
  road_click 248 276
  road_wait_for 25 turned_blue || road_fail "$what: the video did not play in the page after a click on its play control"
  road_stop_recording
  road_tone_heard "page-$what" 440 2 || road_fail "$what: the video's tone was not heard"
}

road_start_browser "$program"
road_answer_agreement
play_page_video video
play_page_video hls
[ "$(road_window_size)" = 768x1024 ] || road_fail "the window turned while the page's video played"
echo "PASS"
