#!/usr/bin/env bash
# Back after a move within a page and a reload, as a person does, in portrait and in landscape. A loopback
# page (yellow) moves to another address of its own when its button is tapped (history.pushState: the
# page turns blue, nothing is loaded); the tool bar's reload loads that address (a red page); the tool
# bar's back then lands on the first page: it is asked of the server again and shows yellow, and the
# load ends (the address bar's reload button is back in place of its stop button).
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1

site=$(road_site_folder)
printf '%s' "<html><head><title>First page</title></head><body style='margin:0;background:yellow'><button style='width:300px;height:150px;font-size:30px' onclick=\"history.pushState({}, '', 'moved.html'); document.body.style.background = 'blue'\">Move</button></body></html>" > "$site/first.html"
printf '%s' "<html><head><title>Moved page</title></head><body style='background:red'><h1>Moved</h1></body></html>" > "$site/moved.html"
port=$(road_serve_folder "$site")

# The address bar's reload button (a stop button while a load goes on) as a small picture of its own.
button_crop() {
  convert "$ROAD_WORK/$1.png" -crop "24x24+$((RELOAD_X - 12))+$((ROAD_BAR_Y - 12))" +repage "$ROAD_WORK/$1-button.png"
}
# No load goes on: the reload button looks as it did once the first page had loaded.
load_ended() {
  road_shot "$1" && button_crop "$1" || return 1
  local changed
  changed=$(compare -metric AE -fuzz 10% "$ROAD_WORK/$TURN-idle-button.png" "$ROAD_WORK/$1-button.png" null: 2>&1)
  [ "${changed%%.*}" -lt 30 ]
}
# Requests the server was asked for the first page so far.
first_requests() { grep -c 'GET /first.html' "$ROAD_WORK/http-$port.log"; }

road_start_browser "$program"
road_answer_agreement
# The tool bar's back button and the address bar's reload button: the address bar stretches with the window.
BACK_X=17
for turn in portrait landscape; do
  TURN=$turn RELOAD_X=657
  if [ "$turn" = landscape ]; then
    road_turn_landscape
    RELOAD_X=913
  fi
  road_open_address "127.0.0.1:$port/first.html"
  road_wait_for 30 road_page_shows yellow "$turn-first" || road_fail "$turn: the first page did not show"
  sleep 3
  road_shot "$turn-idle" && button_crop "$turn-idle"
  road_click 150 170
  road_wait_for 10 road_page_shows blue "$turn-moved" || road_fail "$turn: the page's button did not move it"
  sleep 1
  road_click "$RELOAD_X" "$ROAD_BAR_Y"
  road_wait_for 30 road_page_shows red "$turn-reloaded" || road_fail "$turn: the reload did not load the moved address"
  sleep 2
  asked=$(first_requests)
  road_click "$BACK_X" "$ROAD_BAR_Y"
  road_wait_for 30 road_page_shows yellow "$turn-back" || road_fail "$turn: back did not land on the first page"
  [ "$(first_requests)" -gt "$asked" ] || road_fail "$turn: back did not ask the server for the first page"
  road_wait_for 10 load_ended "$turn-ended" || road_fail "$turn: the load of the first page did not end"
done
echo "PASS"
