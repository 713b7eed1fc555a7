#!/usr/bin/env bash
# Closing the window keeps what the person did, as a person meets it on the next start: two pages opened
# in two tabs, one of which set a lasting cookie, and a setting the first start writes (the agreement
# answered). The window is closed a few seconds after the start, while the program's background start-up
# (the video component's engine) is still under way; then the tabs, the history, the cookie and the
# settings are on disk, and the next start shows both tabs again without asking for the agreement.
#
# Usage: close-road.sh PROGRAM
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=road-lib.sh
source "$here/road-lib.sh"
road_init "$0" "$@"
program=$1
command -v sqlite3 > /dev/null || { echo "SKIP: sqlite3 is needed"; exit 77; }

site=$(road_site_folder)
printf '<html><head><title>First page</title><script>document.cookie="kept=yes; max-age=86400; path=/"</script></head><body style="background:green"><h1>First</h1></body></html>' > "$site/first.html"
printf '<html><head><title>Second page</title></head><body style="background:green"><h1>Second</h1></body></html>' > "$site/second.html"
port=$(road_serve_folder "$site")
home=$(road_fresh_home home)
library="$home/Library"


road_start_browser "$program" --home "$home"
road_answer_agreement
# A typed page shows: its green fills the page.
page_shown() { road_shot "$1" && road_pixel "$1" 700 600 | awk '{ exit !($2 > 0.4 && $1 < 0.2 && $3 < 0.2) }'; }
road_open_address "127.0.0.1:$port/first.html"
road_wait_for 60 page_shown first || road_fail "the first typed address did not show"
sleep 2
road_click 241 38  # the tab bar's new tab button
# A person types the next address once the new tab shows its start page, and closes the window once the
# page they typed shows, however long a busy machine takes for either.
road_wait_for 30 road_start_page_shown || road_fail "the new tab did not show the start page"
road_open_address "127.0.0.1:$port/second.html"
road_wait_for 60 page_shown second || road_fail "the second tab's typed address did not show"
sleep 1
road_stop_browser

grep -q "first.html" "$library/.caches/LMTabItems.plist" && grep -q "second.html" "$library/.caches/LMTabItems.plist" ||
  road_fail "the tabs were not saved at the close"
for page in first second; do
  [ "$(sqlite3 "$library/.caches/history.v1" ".dump" | grep -c "$page.html")" -gt 0 ] ||
    road_fail "the history does not hold the $page page after the close"
done
[ "$(sqlite3 "$library/WebKit/Cookies.sqlite" "select value from moz_cookies where name = 'kept'")" = yes ] ||
  road_fail "the first page's lasting cookie was not kept"
grep -aq "KesuEngineServerAddress" "$library/Preferences/com.kesu.browser.plist" ||
  road_fail "the settings file lost its settings"

# The next start: no agreement asked again (the start page or a restored page shows), both tabs are there.
: > "$ROAD_WORK/out.txt"
road_start_browser "$program" --home "$home"
sleep 8
road_shot restarted
road_pixel restarted 300 400 | awk '{ exit !($1 < 0.3 && $3 > $1) }' && road_fail "the agreement was asked again after the close"
road_stop_browser
for page in first second; do
  road_logged "normal tab.*127\.0\.0\.1:$port/$page\.html" || road_fail "the $page page's tab was not restored after the close"
done
echo "PASS"
