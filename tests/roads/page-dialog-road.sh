#!/usr/bin/env bash
# A page's alert waits for the person, as long as they take, in portrait and in landscape. A loopback page
# asks with an alert as soon as it has loaded, and again when its button is tapped; each alert is left open
# for 15 s, then answered with its button. The alert stays up all the while, the page is still there after
# the answer (its script goes on: the page turns green, and blue after the tap), and the browser's own menus open.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1

site=$(road_site_folder)
printf '%s' "<html><head><title>Asking page</title></head><body style='margin:0'><button id=b style='width:300px;height:150px;font-size:30px' onclick=\"alert('Tapped'); document.body.style.background='blue'\">Ask</button><script>window.onload = function() { setTimeout(function() { alert('Loaded'); document.body.style.background = 'green'; }, 0); };</script></body></html>" > "$site/ask.html"
port=$(road_serve_folder "$site")

# The alert is up: the page under it is dimmed (its white turns grey) and the alert's box stands in the
# middle of the window.
alert_shown() { road_page_shows dimmed "$1"; }
# Leaves the alert open 15 s, checks it is still up and the page was not ended, then answers it.
wait_and_answer() {
  local turn=$1 colour=$2
  road_wait_for 20 alert_shown "$turn-alert" || road_fail "$turn: the page's alert did not show"
  sleep 15
  alert_shown "$turn-alert-later" || road_fail "$turn: the alert went before it was answered"
  road_logged 'ending its web process|stopped answering' && road_fail "$turn: the page's web process was ended while its alert waited"
  # The alert's only button, under its message in the middle of the window.
  local w h
  read -r w h < <(road_window_size | tr x ' ')
  road_click $((w / 2)) $((h / 2 + 40))
  road_wait_for 10 road_page_shows "$colour" "$turn-answered" || road_fail "$turn: after the alert's answer the page is not there (its script did not go on)"
  road_logged 'web process of .* ended' && road_fail "$turn: the page's web process ended"
}

road_start_browser "$program"
road_answer_agreement
for turn in portrait landscape; do
  if [ "$turn" = landscape ]; then
    road_turn_landscape
  fi
  road_open_address "127.0.0.1:$port/ask.html?$turn"
  wait_and_answer "$turn-loaded" green
  road_click 150 170
  wait_and_answer "$turn-tapped" blue
done
road_key ctrl+r
road_wait_for 10 road_window_is 768x1024 || road_fail "Ctrl+R did not turn the window back"
road_browser_whole after-alerts
echo "PASS"
