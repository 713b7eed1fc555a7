#!/usr/bin/env bash
# Leaving a page whose looped video plays, as a person does, in portrait and in landscape: a loopback page
# holds a <video loop> of a clip (red, with a tone); it plays in the page from its play control (once
# muted, once with its sound), then another address is typed over it. The typed page shows (green, its
# title's address), however long the playing page takes to let go; never the page that says it cannot
# be opened.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1
road_start_sound

site=$(road_site_folder)
road_make_clip "$site/clip.mp4" red 440 6
for kind in sound muted; do
  attributes=""
  [ "$kind" = muted ] && attributes="muted"
  printf '<html><head><title>Looping video</title></head><body><p>A clip</p><video src="clip.mp4" controls loop %s width=480 height=270></video></body></html>' \
    "$attributes" > "$site/loop-$kind.html"
done
printf '%s' "<html><head><title>Next page</title></head><body style='background:green'><h1>Next</h1></body></html>" > "$site/next.html"
port=$(road_serve_folder "$site")

# The video plays: the page's picture of it stays red while its play control is gone (a playing video's
# controls fade away), read at two points of the picture.
video_playing() {
  road_shot "$1" && road_is_colour "$1" 100 200 red && road_is_colour "$1" "$ROAD_PAGE_VIDEO_X" "$ROAD_PAGE_VIDEO_Y" red
}

road_start_browser "$program"
road_answer_agreement
for turn in portrait landscape; do
  if [ "$turn" = landscape ]; then
    road_turn_landscape
  fi
  for kind in sound muted; do
    what="$turn, $kind"
    road_open_address "127.0.0.1:$port/loop-$kind.html?$turn"
    road_wait_for 40 road_page_video_shown || road_fail "$what: the page's video did not show its first picture"
    road_click "$ROAD_PAGE_VIDEO_X" "$ROAD_PAGE_VIDEO_Y"
    # Past its first round: the clip is 6 s long and loops.
    road_wait_for 20 video_playing "$turn-$kind-playing" || road_fail "$what: the video did not play in the page"
    sleep 8
    road_open_address "127.0.0.1:$port/next.html?$turn-$kind"
    road_wait_for 60 road_page_shows green "$turn-$kind-next" || road_fail "$what: the typed address did not show over the playing video"
    road_logged 'ending its web process|stopped answering|web process of .* ended' &&
      road_fail "$what: the web process was ended on the way to the typed address"
  done
done
echo "PASS"
