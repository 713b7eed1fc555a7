#!/usr/bin/env bash
# A video handed to the video component's player and back, as a person meets it in the window: a loopback
# page whose player element names a clip opens the player by itself; the clip (red over blue, a 440 Hz tone)
# shows upright in the window turned for it and is heard; afterwards the window and the browser are upright
# again and the tool bar's download list, "…" menu and add-to menu open. The same after `--play FILE`.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1
road_start_sound

# The clip: red over blue (an upright picture has red on top), with a loud 440 Hz tone (the player plays at
# its own volume setting).
site="$ROAD_WORK/site"
mkdir -p "$site"
ffmpeg -v error -y -f lavfi -i "color=c=red:s=640x180:r=25:d=8" -f lavfi -i "color=c=blue:s=640x180:r=25:d=8" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=8,volume=7" \
  -filter_complex "[0:v][1:v]vstack[v]" -map "[v]" -map 2:a -c:v libx264 -pix_fmt yuv420p -g 25 \
  -c:a aac -b:a 96k -shortest "$site/clip.mp4" || road_fail "ffmpeg cannot make the clip"
port=$(road_serve_folder "$site")
printf '<html><head><title>Clip page</title></head><body><p>A clip</p><div id="VexoPlayer2" url="http://127.0.0.1:%s/clip.mp4"></div></body></html>' \
  "$port" > "$site/page.html"
printf '<html><head><title>Plain page</title></head><body><p>Nothing to play here</p></body></html>' > "$site/plain.html"

# The player shows the clip upright: red above blue in the middle of the landscape window.
is_red() { road_pixel "$1" "$2" "$3" | awk '{ exit !($1 > 0.6 && $2 < 0.35 && $3 < 0.35) }'; }
is_blue() { road_pixel "$1" "$2" "$3" | awk '{ exit !($3 > 0.6 && $1 < 0.35 && $2 < 0.35) }'; }
picture_upright() { road_shot player && is_red player 512 250 && is_blue player 512 520; }

# The player of a clip: the window turns to landscape, the picture is upright and the tone is heard; at the
# clip's end the player closes and the window is portrait again.
watch_player() {
  local what=$1
  road_start_recording "$what"
  road_wait_for 60 road_window_is 1024x768 || road_fail "$what: the window did not turn for the landscape player"
  road_wait_for 20 picture_upright || road_fail "$what: no upright picture (red above blue) in the player"
  road_wait_for 40 road_window_is 768x1024 || road_fail "$what: the window did not come back to portrait after the clip"
  road_stop_recording
  road_tone_heard "$what" 440 2 || road_fail "$what: the clip's tone was not heard"
}


road_start_browser "$program"
road_answer_agreement
road_window_is 768x1024 || road_fail "the window is not portrait at the start"

# A page hands its clip to the player.
road_open_address "127.0.0.1:$port/page.html"
watch_player page
road_browser_whole after-page

# The same clip from the command line, in the window, on a fresh home: the player comes up once the
# agreement is answered. (On the first run's home the page's tab is restored and would hand its clip over
# again.)
road_stop_browser
road_start_browser "$program" --home "$(road_fresh_home play-home)" --play "$site/clip.mp4"
road_wait_for 30 road_logged "clip.mp4 plays once the first-start agreement is answered" ||
  road_fail "--play on a fresh home did not say it waits for the agreement"
road_accept_agreement
watch_player play-option
# The start page has nothing to add: a plain page is opened for the add-to menu.
road_open_address "127.0.0.1:$port/plain.html"
plain_page_shown() { road_shot plain && road_pixel plain 400 300 | awk '{ exit !($1 > 0.9 && $2 > 0.9 && $3 > 0.9) }'; }
road_wait_for 30 plain_page_shown || road_fail "the plain page did not show after the player"
sleep 1
road_browser_whole after-play-option
road_logged "playing $site/clip.mp4" || road_fail "--play did not say it plays the file"
road_stop_browser
echo "PASS"
