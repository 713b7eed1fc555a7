#!/usr/bin/env bash
# A video handed to the video component's player and back, as a person meets it in the window: a loopback
# page whose player element names a clip opens the player by itself; the clip (red over blue, a 440 Hz tone)
# shows upright in the window turned for it and is heard at the player's stored volume; the fill mode chosen
# on its side panel holds when a tap hides the controls; afterwards the window and the browser are upright
# again and the tool bar's download list, "…" menu and add-to menu open. The same after `--play FILE`, both
# on the next start (whose restored page opens no player by itself) and on a fresh home.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
# shellcheck source=tour-lib.sh
source "$(dirname "$0")/tour-lib.sh"
program=$1
road_start_sound

# The clip: red over blue (an upright picture has red on top), with a loud 440 Hz tone. The player plays at
# its own volume, the level its slider shows: the level stored in the home (a fresh home's is set here).
site=$(road_site_folder)
road_make_red_over_blue_clip "$site/clip.mp4" 20
port=$(road_serve_folder "$site")
stored_level=0.35
# The clip's tone as the file holds it: the level a recording of the player has at full volume.
ffmpeg -v error -y -i "$site/clip.mp4" -vn -ac 1 -ar 44100 -f s16le "$ROAD_WORK/clip-tone.raw" ||
  road_fail "ffmpeg cannot decode the clip's sound"
read -r _ _ full_rms < <(sound_measure "$ROAD_WORK/clip-tone.raw")
printf '<html><head><title>Clip page</title></head><body><p>A clip</p><div id="VexoPlayer2" url="http://127.0.0.1:%s/clip.mp4"></div></body></html>' \
  "$port" > "$site/page.html"
printf '<html><head><title>Plain page</title></head><body><p>Nothing to play here</p></body></html>' > "$site/plain.html"

# The player shows the clip upright: red above blue in the middle of the landscape window.
is_red() { road_pixel "$1" "$2" "$3" | awk '{ exit !($1 > 0.6 && $2 < 0.35 && $3 < 0.35) }'; }
is_blue() { road_pixel "$1" "$2" "$3" | awk '{ exit !($3 > 0.6 && $1 < 0.35 && $2 < 0.35) }'; }
picture_upright() { road_shot player && is_red player 512 250 && is_blue player 512 520; }

# The player's controls, found in the program's view listing: the centre "x y" of the side panel's
# scale-mode button (its second button) while it lies in the window, else nothing.
scale_button() { tour_child_button VXPlayerLeftView 2; }
controls_shown() { [ -n "$(scale_button)" ]; }
controls_gone() { [ -z "$(scale_button)" ]; }
# The picture fills the window's height: red near its top edge, in the black band that the fitted 16:9
# picture leaves there (0–96), below the controls' top bar when they show.
picture_fills() { road_shot filled && is_red filled 512 88 && is_red filled 100 88; }

# The fill mode chosen on the side panel holds when a tap on the picture hides the controls again. The
# controls that came up with the player go by themselves after a moment; a tap on the picture brings them
# back.
choose_fill_mode() {
  local what=$1 at
  road_wait_for 10 controls_gone || road_fail "$what: the player's controls did not go by themselves"
  road_click 512 384
  road_wait_for 5 controls_shown || road_fail "$what: a tap on the picture did not show the player's controls"
  # The panel slides in; a person taps its button once it stands still.
  sleep 1
  at=$(scale_button)
  # shellcheck disable=SC2086
  road_click $at
  road_wait_for 5 picture_fills || road_fail "$what: the scale-mode button did not make the picture fill the window"
  # (Shown controls also hide by themselves some seconds after the last touch: then there is nothing to tap.)
  controls_shown && road_click 512 384
  road_wait_for 12 controls_gone || road_fail "$what: the controls did not go after a tap on the picture"
  sleep 1
  picture_fills && is_red filled 512 30 || road_fail "$what: the fill mode fell back to fit when the controls went"
}

# The player of a clip: the window turns to landscape, the picture is upright and the tone is heard at the
# player's volume (with "modes": the fill mode chosen holds when the controls go); at the clip's end the
# player closes and the window is portrait again.
watch_player() {
  local what=$1 modes=${2:-}
  road_start_recording "$what"
  road_wait_for 60 road_window_is 1024x768 || road_fail "$what: the window did not turn for the landscape player"
  road_wait_for 20 picture_upright || road_fail "$what: no upright picture (red above blue) in the player"
  [ -z "$modes" ] || choose_fill_mode "$what"
  road_wait_for 40 road_window_is 768x1024 || road_fail "$what: the window did not come back to portrait after the clip"
  road_stop_recording
  road_tone_heard "$what" 440 2 || road_fail "$what: the clip's tone was not heard"
  tone_at_stored_level "$what" || road_fail "$what: the clip was not heard at the player's volume ($stored_level)"
}

# True when the recording WHAT holds the tone at the stored level of the player's volume (±25 %).
tone_at_stored_level() {
  local rms
  read -r _ _ rms < <(sound_measure "$ROAD_WORK/$1.raw")
  echo "$1: the tone at $(awk -v r="$rms" -v f="$full_rms" 'BEGIN { printf "%.2f", r / f }') of its full level; the player's volume is $stored_level"
  awk -v r="$rms" -v f="$full_rms" -v want="$stored_level" 'BEGIN { exit !(f > 0 && r / f > want * 0.75 && r / f < want * 1.25) }'
}


road_start_browser "$program" --home "$(road_fresh_home home currentVolume "<real>$stored_level</real>")"
road_answer_agreement
road_window_is 768x1024 || road_fail "the window is not portrait at the start"

# A page hands its clip to the player.
road_open_address "127.0.0.1:$port/page.html"
watch_player page modes
road_browser_whole after-page

# The next start restores the page's tab: the restored page keeps its clip in its overlay and opens no
# player by itself, so `--play FILE` plays the file; after it the restored page stays without a player.
road_stop_browser
road_start_browser "$program" --home "$ROAD_WORK/home" --play "$site/clip.mp4"
road_wait_for 40 road_logged "playing $site/clip.mp4" ||
  road_fail "--play did not play the file after a restart with the page's tab"
! road_logged "a player screen is shown already" ||
  road_fail "the restored page opened the player by itself and --play was refused"
watch_player restored-play
sleep 3
road_window_is 768x1024 || road_fail "a player came up again over the restored page"
road_browser_whole after-restored-play

# The same clip from the command line, in the window, on a fresh home: the player comes up once the
# agreement is answered.
road_stop_browser
road_start_browser "$program" --home "$(road_fresh_home play-home currentVolume "<real>$stored_level</real>")" \
  --play "$site/clip.mp4"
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
