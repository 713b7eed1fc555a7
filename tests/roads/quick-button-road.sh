#!/usr/bin/env bash
# The red "⋯" quick-panel button at the window's bottom right, as a person meets it around the reader's start
# page. "reader://home" typed into a tab shows the reader's start page without the button; leaving it by
# the tool bar's home button shows the start page with the button, and leaving it by a typed address shows
# that page with the button. The same again in landscape.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1

site=$(road_site_folder)
printf '%s' '<html><head><title>Plain page</title></head><body><p style="font-size:40px">A plain page</p></body></html>' \
  > "$site/plain.html"
port=$(road_serve_folder "$site")

# The button's red stands a little above its white dots, 23 points in from the window's right edge and 34
# up from its bottom, in either orientation.
quick_button_shown() {
  local w h
  road_shot "$1" || return 1
  read -r w h < <(road_window_size | tr x ' ')
  road_pixel "$1" $((w - 23)) $((h - 34)) | awk '{ exit !($1 > 0.6 && $2 < 0.4 && $3 < 0.35) }'
}
quick_button_gone() { ! quick_button_shown "$1"; }
# The start page: its first utility site's blue mark (where it stands in either orientation).
start_page_shown() {
  road_shot start || return 1
  if road_window_is 768x1024; then road_pixel start 50 158; else road_pixel start 121 158; fi |
    awk '{ exit !($3 > 0.8 && $1 < 0.4) }'
}
# The reader's start page: its orange "my microblog" tile at the top left of its grid.
reader_home_shown() {
  road_shot "$1" || return 1
  road_pixel "$1" 160 300 | awk '{ exit !($1 > 0.85 && $2 > 0.35 && $2 < 0.6 && $3 < 0.35) }'
}

road_start_browser "$program"
road_answer_agreement

for turn in portrait landscape; do
  road_wait_for 10 quick_button_shown "$turn-start" || road_fail "$turn: the start page does not show the quick-panel button"
  road_open_address "reader://home"
  road_wait_for 30 reader_home_shown "$turn-reader" || road_fail "$turn: the reader's start page did not show"
  road_wait_for 10 quick_button_gone "$turn-reader-no-button" ||
    road_fail "$turn: the reader's start page shows the quick-panel button"
  # The tool bar's home button.
  road_click 97 76
  road_wait_for 20 start_page_shown || road_fail "$turn: the home button did not show the start page"
  road_wait_for 10 quick_button_shown "$turn-home" ||
    road_fail "$turn: the quick-panel button did not come back when the home button left the reader's start page"
  road_open_address "reader://home"
  road_wait_for 30 reader_home_shown "$turn-reader-again" || road_fail "$turn: the reader's start page did not show again"
  road_open_address "127.0.0.1:$port/plain.html"
  road_wait_for 20 quick_button_shown "$turn-typed" ||
    road_fail "$turn: the quick-panel button did not come back when a typed address left the reader's start page"
  [ "$turn" = portrait ] || break
  road_key ctrl+r
  road_wait_for 10 road_window_is 1024x768 || road_fail "Ctrl+R did not turn the window"
  road_click 97 76
  road_wait_for 20 start_page_shown || road_fail "landscape: the home button did not show the start page"
done
echo "PASS"
