#!/usr/bin/env bash
# A page's own video, as a person meets it in the window: a loopback page holds a <video controls> of a
# clip (red, then blue, with a 440 Hz tone); its first picture shows in the page with the play control, a
# click on the control plays it in the page (the picture turns from red to blue where the video stands) and
# the tone is heard at the clip's own level. The same clip as an HLS list (.m3u8) plays the same way in a second page.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1
road_start_sound

site=$(road_site_folder)
# Red for 2 s, then blue: a picture drawn late on a busy machine still shows the turn well within the wait.
road_make_red_then_blue_clip "$site/clip.mp4" 2
road_make_hls_copy "$site/clip.mp4" "$site/hls" 1
port=$(road_serve_folder "$site")
for page in video:clip.mp4 hls:hls/list.m3u8; do
  printf '<html><head><title>Video page</title></head><body><p>A clip</p><video src="%s" controls width=480 height=270></video></body></html>' \
    "${page#*:}" > "$site/${page%%:*}.html"
done

# Two points of the video blue, clear of its controls (their bar along its bottom stays a few seconds after
# the tap), read from one screenshot in one pass: the loop below looks often.
turned_blue() {
  road_shot playing &&
    convert "$ROAD_WORK/playing.png" -format '%[fx:p{100,200}.r] %[fx:p{100,200}.g] %[fx:p{100,200}.b] %[fx:p{400,300}.r] %[fx:p{400,300}.g] %[fx:p{400,300}.b]' info: |
    awk '{ exit !($3 > 0.6 && $1 < 0.35 && $2 < 0.35 && $6 > 0.6 && $4 < 0.35 && $5 < 0.35) }'
}

# Opens the page WHAT.html, reads it a while (the video waits with its first picture), plays its video from
# the play control and checks picture and sound: a person waits a few seconds, not more, for a video to
# start after a tap. Within 8 s of the tap the tone has begun and the picture has turned blue (2 s into the
# clip).
play_page_video() {
  local what=$1 tapped
  road_open_address "127.0.0.1:$port/$what.html"
  road_wait_for 40 road_page_video_shown || road_fail "$what: the page's video did not show its first picture with its play control"
  sleep 10
  road_start_recording "page-$what"
  sound_watch road_null "$ROAD_WORK/page-$what.onset"
  tapped=$(date +%s.%N)
  road_click "$ROAD_PAGE_VIDEO_X" "$ROAD_PAGE_VIDEO_Y"
  local blue=
  while road_seconds_since "$tapped" | awk '{ exit !($1 < 8) }'; do
    turned_blue && { blue=1; break; }
    sleep 0.3
  done
  echo "$what: picture blue after $(road_seconds_since "$tapped") s"
  [ -n "$blue" ] || road_fail "$what: the video did not play in the page within 8 s of a click on its play control"
  [ -s "$ROAD_WORK/page-$what.onset" ] || road_fail "$what: no sound within 8 s of the click"
  awk -v a="$(cat "$ROAD_WORK/page-$what.onset")" -v b="$tapped" \
    'BEGIN { printf "sound %.2f s after the click\n", a - b; exit !(a - b <= 8) }' ||
    road_fail "$what: the video's sound began more than 8 s after the click"
  road_stop_recording
  road_tone_heard "page-$what" 440 2 || road_fail "$what: the video's tone was not heard"
  # The page's sound reaches the speakers at the clip's own level (within 1 dB).
  local level
  level=$(road_sound_level "page-$what" "$site/clip.mp4")
  echo "$what: heard at RMS ${level% *} of the clip's, a ratio of ${level##* }"
  awk -v r="${level##* }" 'BEGIN { exit !(r > 0.89 && r < 1.12) }' ||
    road_fail "$what: the video's sound was heard at ${level##* } of the clip's own level"
}

road_start_browser "$program"
road_answer_agreement
play_page_video video
play_page_video hls
[ "$(road_window_size)" = 768x1024 ] || road_fail "the window turned while the page's video played"
echo "PASS"
