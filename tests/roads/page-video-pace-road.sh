#!/usr/bin/env bash
# A page's own video moves on the screen at its own pace, as a person sees it, on a busy two-core machine:
# the program runs on two processor cores, each kept busy by another program the whole time. A loopback
# page holds a <video controls> of a 25 fps clip whose picture changes on every frame; after a tap on its
# play control the screen is recorded where the video stands, and the video's area must show at least
# 12 distinct pictures a second, in portrait and, after a turn, in landscape.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1
command -v ffmpeg > /dev/null || { echo "SKIP: ffmpeg is needed"; exit 77; }
command -v taskset > /dev/null || { echo "SKIP: taskset is needed"; exit 77; }
road_start_sound

site=$(road_site_folder)
road_make_moving_clip "$site/clip.mp4" 60
printf '<html><head><title>Video page</title></head><body><p>A clip</p><video src="clip.mp4" controls loop width=480 height=270></video></body></html>' \
  > "$site/video.html"
port=$(road_serve_folder "$site")

# Two cores of those this test may use, each kept busy by a loop of its own; the program runs on them.
cores=$(python3 -c 'import os; print(",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2]))')
for core in ${cores//,/ }; do
  road_background taskset -c "$core" sh -c 'while :; do :; done'
done
printf '#!/bin/sh\nexec taskset -c %s "%s" "$@"\n' "$cores" "$program" > "$ROAD_WORK/on-two-cores"
chmod +x "$ROAD_WORK/on-two-cores"

# The video's area on the screen, clear of its controls' bar along its bottom: "W H X Y" from the window's
# top left and the video's place in the window (portrait 8,141–488,411; landscape the same page under the
# landscape tool bar).
video_area() {
  eval "$(xdotool getwindowgeometry --shell "$ROAD_WINDOW" | grep -E '^(X|Y)=')"
  echo "400 180 $((X + 48)) $((Y + $1 + 20))"
}
# Records the playing video and checks its pace; NAME says where.
check_pace() {
  local name=$1 top=$2 rate
  rate=$(road_pictures_per_second "$name" $(video_area "$top") 6) || road_fail "$name: ffmpeg did not record the screen"
  echo "$name: $rate distinct pictures a second"
  awk -v r="$rate" 'BEGIN { exit !(r >= 12) }' ||
    road_fail "$name: the page's 25 fps video showed only $rate distinct pictures a second (at least 12 wanted)"
}

road_start_browser "$ROAD_WORK/on-two-cores"
road_answer_agreement
road_open_address "127.0.0.1:$port/video.html"
road_wait_for 40 road_page_video_shown || road_fail "the page's video did not show its first picture"
sleep 3
road_click "$ROAD_PAGE_VIDEO_X" "$ROAD_PAGE_VIDEO_Y"
# The controls' bar fades a few seconds after the tap; the pointer leaves the video.
xdotool mousemove --window "$ROAD_WINDOW" 700 1000
sleep 4
check_pace portrait 141
road_key ctrl+r
road_wait_for 20 road_window_is 1024x768 || road_fail "the window did not turn to landscape"
sleep 4
road_shot landscape
check_pace landscape "${LANDSCAPE_VIDEO_TOP:-141}"
echo "PASS"
