#!/usr/bin/env bash
# A page's video full screen, as a person meets it in the window. A loopback page holds a <video controls>
# of a clip (red and blue by turns, 3 s each) and a "Full screen" button whose tap asks for the video
# full screen. In portrait, the video played from its play control, its own full-screen button shows its
# picture over the whole window (the clip's colour across the screen, no tool bar), and the picture moves on
# from one colour to the other. A Ctrl+R turn while full screen shows the picture over the whole
# landscape window; Escape gives back the page (the tool bar, the video in its place). In landscape the
# page's own button takes the video full screen again, and the exit control of the engine's full-screen
# controls gives the page back. Full screen, the 25 fps video moves at its own pace: its picture changes at
# least 12 times a second, and the space bar pauses it and plays it on. Before all that, a short clip played
# to its end and then shown full screen shows its last picture there and, given back, in its page. Last, in
# landscape and then in portrait: an element taken full screen, left with Escape and the link to the next
# page tapped as soon as the page is back, and that page's element taken full screen, covers the window with
# its colour every time (never a black screen).
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1
road_start_sound

site=$(road_site_folder)
# Red and blue by turns, three seconds each, for two minutes, with a tone: which colour shows tells that
# the picture moves on. A white block steps 8 pixels along a band of the picture (rows 210–250, clear of the
# points the colour is read at) on every frame: how often the band changes tells the picture's pace.
ffmpeg -v error -y -f lavfi -i "color=c=red:s=640x360:r=25:d=120" -f lavfi -i "color=c=blue:s=640x360:r=25:d=120" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=120" -f lavfi -i "color=c=white:s=16x40:r=25:d=120" \
  -filter_complex "[0:v][1:v]overlay=enable='gte(mod(t,6),3)'[c];[c][3:v]overlay=x='mod(n*8,624)':y=210[v]" \
  -map "[v]" -map 2:a -c:v libx264 -pix_fmt yuv420p \
  -g 25 -c:a aac -b:a 96k -shortest "$site/clip.mp4" || road_fail "ffmpeg cannot make the clip"
# Two seconds of red, for a video that ends.
ffmpeg -v error -y -f lavfi -i "color=c=red:s=640x360:r=25:d=2" -c:v libx264 -pix_fmt yuv420p "$site/short.mp4" ||
  road_fail "ffmpeg cannot make the short clip"
printf '%s' '<html><head><title>Short video</title></head><body><p>A short clip</p><video id=v src="short.mp4" controls width=480 height=270></video><p><button style="font-size:30px;width:300px;height:80px" onclick="document.getElementById('"'v'"').requestFullscreen()">Full screen</button></p></body></html>' > "$site/ended.html"
# Two pages, each a coloured block that asks for full screen when tapped and a link to the other.
for page in red:blue blue:red; do
  colour=${page%%:*} next=${page##*:}
  printf '%s' "<html><head><title>Block $colour</title></head><body style='margin:0;font:20px sans-serif'><div style='background:$colour;width:300px;height:150px' onclick='this.requestFullscreen()'></div><p><a href='block-$next.html' style='font-size:40px'>to $next</a></p></body></html>" >"$site/block-$colour.html"
done
printf '%s' '<html><head><title>Video page</title></head><body><p>A clip</p><video id=v src="clip.mp4" controls width=480 height=270></video><p><button style="font-size:30px;width:300px;height:80px" onclick="document.getElementById('"'v'"').requestFullscreen()">Full screen</button></p></body></html>' > "$site/video.html"
port=$(road_serve_folder "$site")

# What a screenshot shows full screen: "red" or "blue" when the clip's colour stands at a few points spread
# over the screen where its 16:9 picture stands (across the middle band of the portrait window, over most of
# the landscape one, away from the engine's control bar) and the strip above the picture is black (nothing
# of the browser shows around it); else "none". One reading of the screenshot: the machine may be busy.
full_screen_colour() {
  local name=$1 points format='' point
  road_shot "$name" || { echo none; return; }
  if road_window_is 768x1024; then points="30,320 384,512 738,700 200,450 600,620 20,60 384,100 748,200"
  else points="30,120 512,384 994,560 250,250 800,200 20,30 512,50 1004,70"; fi
  for point in $points; do format+="%[fx:p{${point}}.r] %[fx:p{${point}}.g] %[fx:p{${point}}.b] "; done
  convert "$ROAD_WORK/$name.png" -format "$format" info: | awk '{
    red = blue = 1
    for (i = 0; i < 5; i++) {
      r = $(3 * i + 1); g = $(3 * i + 2); b = $(3 * i + 3)
      if (!(r > 0.6 && g < 0.35 && b < 0.35)) red = 0
      if (!(b > 0.6 && r < 0.35 && g < 0.35)) blue = 0
    }
    for (i = 5; i < 8; i++) if ($(3 * i + 1) + $(3 * i + 2) + $(3 * i + 3) > 0.15) red = blue = 0
    print red ? "red" : blue ? "blue" : "none" }'
}
# The video's controls are up (they hide a few seconds into play): its full-screen button darkens the top
# left of its picture in the page.
video_controls_shown() { road_shot controls && controls_in_shot; }
controls_in_shot() {
  road_pixel controls 24 163 | awk '{ m = $1; if ($2 > m) m = $2; if ($3 > m) m = $3; exit !(m > 0.35 && m < 0.7) }'
}
# The video has started in the page: the play control in the middle of its picture is gone.
video_started() {
  road_shot controls && { road_is_colour controls "$ROAD_PAGE_VIDEO_X" "$ROAD_PAGE_VIDEO_Y" red ||
    road_is_colour controls "$ROAD_PAGE_VIDEO_X" "$ROAD_PAGE_VIDEO_Y" blue; }
}
# The video stands paused in the page with its controls up (they stay while it is paused): the play/pause
# control at the left of their bar shows the play triangle (solid at its middle), not the two bars of pause
# (a gap between them).
video_paused_with_controls() {
  road_shot controls && controls_in_shot || return 1
  road_pixel controls 70 389 | awk '{ exit !($1 + $2 + $3 > 2.4) }' &&
    road_pixel controls 73 386 | awk '{ exit !($1 + $2 + $3 < 2.4) }'
}
# What a tap on the video's full-screen button led to: "full" once its picture covers the window, "page"
# while the page shows the video paused with its controls up (the tap fell on the picture, the controls
# having hidden).
full_screen_or_paused() {
  if full_screen_shows_clip "$1"; then tapped=full; return 0; fi
  if video_paused_with_controls; then tapped=page; return 0; fi
  return 1
}
full_screen_shows() { [ "$(full_screen_colour "$2")" = "$1" ]; }
full_screen_shows_clip() { [ "$(full_screen_colour "$1")" != none ]; }
# The page is back in the browser: its tool bar across the window's top and the video in its place in the
# page (its picture red or blue).
page_back() {
  road_shot "$1" || return 1
  awk -v l="$(road_brightness "$1" 100x30+0+60)" 'BEGIN { exit !(l > 0.05) }' || return 1
  road_is_colour "$1" 100 200 red || road_is_colour "$1" 100 200 blue
}

road_start_browser "$program"
road_answer_agreement

# A video played to its end, then shown full screen by the page's button (under the video), shows its last
# picture over the window; Escape gives it back to its page showing that picture, not a white box.
road_open_address "127.0.0.1:$port/ended.html"
road_wait_for 40 road_page_video_shown || road_fail "the short video did not show its first picture"
road_click "$ROAD_PAGE_VIDEO_X" "$ROAD_PAGE_VIDEO_Y"
sleep 4
road_click 160 470
road_wait_for 8 full_screen_shows red fs-ended ||
  road_fail "the ended video shown full screen does not show its last picture over the window"
road_key Escape
road_wait_for 8 page_back page-ended-back || road_fail "the ended video given back does not show its last picture in its page"

road_open_address "127.0.0.1:$port/video.html"
road_wait_for 40 road_page_video_shown || road_fail "the page's video did not show its first picture with its play control"

# Portrait: the play control plays the video in the page; its controls then show its own full-screen
# button at the top left of its picture, and hide a few seconds into play. A person who finds them gone
# taps the picture: they come back with the video paused (a tap on a video pauses it) and stay while it is
# paused. A tap on the button just after they hid falls on the picture the same way, and the person taps
# the button again. A video that went full screen paused plays on there from the space bar.
road_click "$ROAD_PAGE_VIDEO_X" "$ROAD_PAGE_VIDEO_Y"
road_wait_for 10 video_started || road_fail "portrait: the play control did not start the video"
paused=
if ! controls_in_shot; then
  road_click 248 350
  road_wait_for 5 video_paused_with_controls ||
    road_fail "portrait: a tap on the playing video did not bring its controls back, with the video paused"
  paused=1
fi
road_click 38 163
tapped=
if [ -n "$paused" ]; then
  road_wait_for 8 full_screen_shows_clip fs-portrait && tapped=full
else
  road_wait_for 8 full_screen_or_paused fs-portrait
fi
if [ "$tapped" = page ]; then
  paused=1
  road_click 38 163
  road_wait_for 8 full_screen_shows_clip fs-portrait && tapped=full
fi
[ "$tapped" = full ] ||
  road_fail "portrait: the video's full-screen button did not show its picture over the whole window"
[ -n "$paused" ] && road_key space
# The picture over the whole window is the clip's, whichever colour it plays now; it turns to the other.
first=$(full_screen_colour fs-portrait)
other=red; [ "$first" = red ] && other=blue
road_wait_for 8 full_screen_shows "$other" fs-portrait-later ||
  road_fail "portrait: the full-screen picture did not move on from $first to $other"
[ "$(road_changed_pixels fs-portrait fs-portrait-later)" -gt 100000 ] || road_fail "portrait: the full-screen picture did not change"
# The block's band of the 16:9 picture across the portrait window (the picture stands at 296–728).
eval "$(xdotool getwindowgeometry --shell "$ROAD_WINDOW" | grep -E '^(X|Y)=')"
rate=$(road_pictures_per_second fs-pace 700 40 $((X + 34)) $((Y + 552)) 6) || road_fail "ffmpeg did not record the screen"
echo "portrait full screen: $rate distinct pictures a second"
awk -v r="$rate" 'BEGIN { exit !(r >= 12) }' ||
  road_fail "portrait: the 25 fps video full screen showed only $rate distinct pictures a second (at least 12 wanted)"

# The space bar pauses the video full screen (its picture stands still) and plays it on.
road_key space
sleep 1
rate=$(road_pictures_per_second fs-paused 700 40 $((X + 34)) $((Y + 552)) 2) || road_fail "ffmpeg did not record the screen"
echo "portrait full screen after space: $rate distinct pictures a second"
awk -v r="$rate" 'BEGIN { exit !(r < 1) }' || road_fail "portrait: the space bar did not pause the video full screen"
road_key space
sleep 1
# Over four seconds, as the first measure's six: a shorter sample is at the mercy of a busy machine's moment.
rate=$(road_pictures_per_second fs-played-on 700 40 $((X + 34)) $((Y + 552)) 4) || road_fail "ffmpeg did not record the screen"
echo "portrait full screen after space again: $rate distinct pictures a second"
awk -v r="$rate" 'BEGIN { exit !(r >= 12) }' || road_fail "portrait: the space bar did not play the video on full screen"

# A turn while full screen: the picture stands over the whole landscape window.
road_key ctrl+r
road_wait_for 10 road_window_is 1024x768 || road_fail "Ctrl+R did not turn the window while full screen"
road_wait_for 8 full_screen_shows_clip fs-landscape || road_fail "landscape: the full-screen picture does not cover the turned window"
road_key Escape
road_wait_for 8 page_back page-after-escape || road_fail "landscape: Escape did not give back the page"

# In landscape the page's own button asks for full screen; a tap on the picture brings the full-screen
# controls back (and pauses the video, as a click on a video does), and the exit control of their bar (right
# of its middle) leaves it.
road_click 160 464
road_wait_for 8 full_screen_shows_clip fs-landscape-again || road_fail "landscape: the page's full-screen button did not show the video over the whole window"
road_click 512 384
sleep 0.5
road_click 685 693
road_wait_for 8 page_back page-after-exit || road_fail "landscape: the full-screen controls' exit did not give back the page"
road_window_is 1024x768 || road_fail "the window turned when full screen was left"

# The block's colour over the whole window: its corners, its middle and the strip where the bars stood.
# One reading of the screenshot for all six points: the machine may be busy.
block_covers() {
  local colour=$1 name=$2 w h point format=''
  road_shot "$name" || return 1
  read -r w h < <(road_window_size | tr x ' ')
  for point in "10,10" "$((w - 10)),10" "$((w / 2)),80" "$((w / 2)),$((h / 2))" "10,$((h - 10))" \
    "$((w - 10)),$((h - 10))"; do
    format+="%[fx:p{${point}}.r] %[fx:p{${point}}.g] %[fx:p{${point}}.b] "
  done
  convert "$ROAD_WORK/$name.png" -format "$format" info: | awk -v want="$colour" '{
    for (i = 0; i < 6; i++) {
      r = $(3 * i + 1); g = $(3 * i + 2); b = $(3 * i + 3)
      if (want == "red" && !(r > 0.6 && g < 0.35 && b < 0.35)) exit 1
      if (want == "blue" && !(b > 0.6 && r < 0.35 && g < 0.35)) exit 1
    }
    exit !(NF == 18) }'
}
# The block's page in the browser: the tool bar across the top, the block at the page's top left.
block_page_back() {
  road_shot "$2" || return 1
  awk -v l="$(road_brightness "$2" 100x30+0+60)" 'BEGIN { exit !(l > 0.05) }' || return 1
  road_is_colour "$2" 150 170 "$1"
}
# Rounds of: the block full screen, Escape, the link to the other page tapped as soon as the page is back.
quick_rounds() {
  local turn=$1 colour=red next round
  road_open_address "127.0.0.1:$port/block-red.html"
  road_wait_for 20 block_page_back red "$turn-block-start" || road_fail "$turn: the red block's page did not show"
  for round in 1 2 3 4; do
    next=blue; [ "$colour" = blue ] && next=red
    road_click 150 170
    road_wait_for 8 block_covers "$colour" "$turn-block-fs$round" ||
      road_fail "$turn, round $round: the $colour block taken full screen does not cover the window with its colour"
    road_key Escape
    road_wait_for 8 block_page_back "$colour" "$turn-block-back$round" ||
      road_fail "$turn, round $round: Escape did not give back the $colour block's page"
    road_click 90 290
    road_wait_for 20 block_page_back "$next" "$turn-block-next$round" ||
      road_fail "$turn, round $round: the link did not open the $next block's page"
    colour=$next
  done
}
quick_rounds landscape
road_key ctrl+r
road_wait_for 10 road_window_is 768x1024 || road_fail "Ctrl+R did not turn the window back to portrait"
quick_rounds portrait
echo "PASS"
