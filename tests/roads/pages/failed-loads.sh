#!/usr/bin/env bash
# Failed loads in the window: a closed port typed into a fresh tab shows the error page under the typed
# address; after two pages a failing address shows the error page, and its back button the second page
# again, drawn anew (the page the user was on); the tool bar's back then shows the first page, its forward
# the second and reload the same. A second failure from there: the tool bar's back also shows the second
# page. The address bar shows each page's address. A page that stops answering after its load gets its
# error page, and an address typed then whose page stops answering while it loads gets its own. A port the
# page engine refuses is logged with its reason. Two failing addresses typed in a row (two silent servers,
# two refused ports), upright and sideways, each get their own error page. No file or blank address
# reaches the saved tabs or history.
source "$(dirname "$0")/../road-lib.sh"
road_init "$0" "$@"
program=$1

# Where things are on the portrait screen: the tool bar's back and forward and the address bar's reload
# button, the tab bar's new tab button, the address text, the error page's picture and its back button.
TOOLBAR_Y=76 BACK_X=22 FORWARD_X=70 RELOAD_X=657 NEW_TAB_X=242 NEW_TAB_Y=38
BAR="370x26+270+63"
ERROR_PICTURE_Y=346 ERROR_BACK_X=520 ERROR_BACK_Y=507

mkdir "$ROAD_WORK/site"
for page in a:00a000 b:ff9900; do
  printf '<html><head><title>Page %s</title></head><body style="margin:0;background:#%s">' "${page%%:*}" "${page#*:}" \
    > "$ROAD_WORK/site/${page%%:*}.html"
  printf '<p style="font-size:40px">Page %s</p></body></html>' "${page%%:*}" >> "$ROAD_WORK/site/${page%%:*}.html"
done
# Two pages that stop answering: one loops two seconds after its load (green), one in its head.
printf '<html><head><title>Late loop</title></head><body style="margin:0;background:#00a000"><p>Late loop</p>%s</body></html>' \
  '<script>onload = function() { setTimeout(function() { while (true) {} }, 2000) }</script>' > "$ROAD_WORK/site/late-loop.html"
printf '<html><head><title>Head loop</title><script>while (true) {}</script></head><body>Head loop</body></html>' \
  > "$ROAD_WORK/site/head-loop.html"
port=$(road_serve_folder "$ROAD_WORK/site")
dead=$(road_free_port)

# The page area's colour at a point below the bars, compared with "r g b".
page_is() {
  road_shot page
  road_pixel page 384 700 | awk -v want="$1" '
    { split(want, w, " "); exit !(($1 - w[1])^2 + ($2 - w[2])^2 + ($3 - w[3])^2 < 0.03) }'
}
green() { page_is "0 0.63 0"; }
orange() { page_is "1 0.6 0"; }
# The error page: white, its picture in the middle of the upper part (not white there), a third down upright
# and a quarter down sideways.
error_page() {
  local picture="160x120+304+$ERROR_PICTURE_Y"
  road_window_is 1024x768 && picture="160x110+432+222"
  road_shot page
  road_pixel page 384 700 | awk '{ exit !($1 > 0.95 && $2 > 0.95 && $3 > 0.95) }' &&
    awk -v b="$(road_brightness page "$picture")" 'BEGIN { exit !(b < 0.95) }'
}
# The address bar as drawn (compared between screens that show the same address).
bar() { road_shot "$1"; convert "$ROAD_WORK/$1.png" -crop "$BAR" +repage "$ROAD_WORK/$1-bar.png"; }
same_bar() {
  local n
  n=$(compare -metric AE "$ROAD_WORK/$1-bar.png" "$ROAD_WORK/$2-bar.png" null: 2>&1)
  [ "${n%%.*}" -lt 50 ] 2>/dev/null
}

road_start_browser "$program"
road_answer_agreement

# A fresh tab: the closed port's error page under the typed address.
road_open_address "127.0.0.1:$dead/c.html"
road_wait_for 30 error_page || road_fail "no error page for a failed load in a fresh tab"
sleep 1; bar fresh-failed

road_open_address "127.0.0.1:$port/a.html"
road_wait_for 30 green || road_fail "page A did not show"
road_open_address "127.0.0.1:$port/b.html"
road_wait_for 30 orange || road_fail "page B did not show"
sleep 1; bar page-b
road_open_address "127.0.0.1:$dead/c.html"
road_wait_for 30 error_page || road_fail "no error page for a failed load after two pages"
sleep 1; bar failed
same_bar fresh-failed failed || road_fail "the address bar does not show the failed address"

# Back from the error page: the page the user was on (B), not the one before it.
road_click "$ERROR_BACK_X" "$ERROR_BACK_Y"
road_wait_for 30 orange || road_fail "the error page's back button did not show page B (the page under it)"
bar_is_b() { bar "$1"; same_bar page-b "$1"; }
road_wait_for 10 bar_is_b back-from-error || road_fail "the address bar does not show page B's address after back"
road_click "$BACK_X" "$TOOLBAR_Y"
road_wait_for 30 green || road_fail "the tool bar's back from page B did not show page A"
road_click "$FORWARD_X" "$TOOLBAR_Y"
road_wait_for 30 orange || road_fail "forward did not show page B drawn"
road_wait_for 10 bar_is_b forward || road_fail "the address bar does not show page B's address after forward"
road_click "$RELOAD_X" "$TOOLBAR_Y"
sleep 1
road_wait_for 30 orange || road_fail "reload did not show page B"
road_wait_for 30 bar_is_b reloaded || road_fail "page B's reload did not end"

# Failing again from page B: the tool bar's back shows page B too.
road_open_address "127.0.0.1:$dead/c.html"
road_wait_for 30 error_page || road_fail "no error page for the second failed load"
road_click "$BACK_X" "$TOOLBAR_Y"
road_wait_for 30 orange || road_fail "the tool bar's back from the error page did not show page B"
road_wait_for 10 bar_is_b toolbar-back || road_fail "the address bar does not show page B's address after the tool bar's back"

# A port the page engine refuses, in a new tab: the failure and its reason are logged; its code is not one the
# error page is shown for, so none shows.
road_click "$NEW_TAB_X" "$NEW_TAB_Y"
road_wait_for 30 road_start_page_shown || road_fail "the new tab did not show the start page"
road_open_address "127.0.0.1:9/blocked.html"
refused_logged() { road_logged 'request fail \[http://127\.0\.0\.1:9/blocked\.html\] .*restricted network port, code 103'; }
road_wait_for 30 refused_logged || road_fail "no log line for the refused port"
sleep 1
! error_page || road_fail "an error page showed for the refused port"

# Pages that stop answering, in the same tab: one whose script loops two seconds after it loaded gets its
# error page; an address typed then, whose page loops in its head, gets its own error page under its own
# address, with nothing of the first page left on screen meanwhile.
road_open_address "127.0.0.1:$port/late-loop.html"
road_wait_for 30 green || road_fail "the page that loops late did not show"
road_wait_for 30 error_page || road_fail "no error page for the page that stopped answering after its load"
sleep 1; bar late-failed
road_open_address "127.0.0.1:$port/head-loop.html"
head_failed_without_old_page() { ! green && error_page; }
for _ in $(seq 30); do
  green && road_fail "the first stuck page's content shows under the second stuck page's address"
  error_page && break
  sleep 1
done
road_wait_for 5 head_failed_without_old_page || road_fail "no error page for the page that stopped answering in its head"
sleep 1; bar head-failed
same_bar late-failed head-failed && road_fail "the second stuck page's error page stands under the first page's address"

# Two failing addresses in a row, upright and sideways: a page that never answers, then another; a refused
# port, then another. Each gets its own error page under its own address; page A's address, shown before
# them, does not come back to the address bar meanwhile.
hang=$(road_free_port)
road_background python3 -c '
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(50)
held = []
while True:
    held.append(server.accept()[0])' "$hang"
# From page A: the first address's error page, then the second's; the program ends a silent page at 30 s.
two_failures() {
  local name=$1 first=$2 second=$3
  road_open_address "127.0.0.1:$port/a.html"
  road_wait_for 30 green || road_fail "page A did not show ($name)"
  sleep 1; bar "$name-a"
  road_open_address "$first"
  road_wait_for 45 error_page || road_fail "no error page for $first ($name)"
  sleep 1; bar "$name-first"
  road_open_address "$second"
  sleep 2; bar "$name-waiting"
  same_bar "$name-a" "$name-waiting" && road_fail "page A's address came back while $second loaded ($name)"
  road_wait_for 45 error_page || road_fail "no error page for the second failing address $second ($name)"
  sleep 1; bar "$name-second"
  same_bar "$name-first" "$name-second" && road_fail "the second error page stands under the first address ($name)"
  same_bar "$name-waiting" "$name-second" || road_fail "the second error page is not under its address ($name)"
}
for orientation in upright sideways; do
  if [ "$orientation" = sideways ]; then
    road_key ctrl+r
    road_wait_for 10 road_window_is 1024x768 || road_fail "Ctrl+R did not turn the window"
  fi
  two_failures "$orientation-silent" "127.0.0.1:$hang/one.html" "127.0.0.1:$hang/two.html"
  two_failures "$orientation-refused" "127.0.0.1:$dead/one.html" "127.0.0.1:$dead/two.html"
done

road_stop_browser
grep -q "normal tab \"Page b\" http://127.0.0.1:$port/b.html" "$ROAD_WORK/out.txt" || road_fail "page B's tab is not kept"
if grep -rlaE "localpage_|about:blank" "$ROAD_WORK/home/Library" --include='*.plist' --include='*.v1' --include='*.db' 2>/dev/null; then
  road_fail "a file or blank address was saved"
fi
echo "PASS"
