#!/usr/bin/env bash
# Private browsing chosen in the "…" menu, in the window: the menu goes, the private tab shows with the mode
# switch in the tab bar and, the first time, a tip under that switch saying what it does; a tap takes the tip
# away, and the tool bar then answers the next tap. A private page that sets a cookie, local storage and a
# database leaves no file of its own under the home, and its address is written nowhere there.
source "$(dirname "$0")/../road-lib.sh"
road_init "$0" "$@"
program=$1

# Where things are on the portrait screen: the "…" button, the menu's private browsing cell, the mode switch
# at the tab bar's right end, the tip under it (over the tool bar's right end), and a point inside the open menu.
MORE_X=741 MORE_Y=76
PRIVATE_CELL_X=519 PRIVATE_CELL_Y=255
SWITCH_X=746 SWITCH_Y=38
TIP="180x30+556+62"
MENU_X=614 MENU_Y=360

mkdir "$ROAD_WORK/site"
cat > "$ROAD_WORK/site/private.html" <<'HTML'
<html><head><title>Private road</title></head><body style="margin:0;background:#8000c0">
<script>
document.cookie = "road=private-marker; max-age=86400";
localStorage.setItem("road", "private-marker");
indexedDB.open("road", 1).onupgradeneeded = e => e.target.result.createObjectStore("s").put("private-marker", "k");
</script></body></html>
HTML
port=$(road_serve_folder "$ROAD_WORK/site")

# How many light pixels (text on the tip) a region of a screenshot holds.
light_pixels() {
  convert "$ROAD_WORK/$1.png" -crop "$2" +repage -colorspace gray -threshold 70% -format '%[fx:round(mean*w*h)]' info:
}
# The tip: a dark balloon with light text over the light tool bar's right end.
tip_in() { awk -v b="$(road_brightness "$1" "$TIP")" 'BEGIN { exit !(b < 0.4) }' && [ "$(light_pixels "$1" "$TIP")" -gt 40 ]; }
dark_screen() { road_shot private; awk -v b="$(road_brightness private 768x600+0+300)" 'BEGIN { exit !(b < 0.2) }'; }
tip_shown() { road_shot private; tip_in private; }
menu_open() { road_shot menu; road_pixel menu "$MENU_X" "$MENU_Y" | awk '{ exit !($1 > 0.9 && $2 > 0.9 && $3 > 0.9) }'; }
purple_page() { road_shot page; road_pixel page 384 700 | awk '{ exit !($1 > 0.4 && $1 < 0.6 && $2 < 0.1 && $3 > 0.7) }'; }
home_files() { (cd "$ROAD_WORK/home" && find . -type f | sort); }

road_start_browser "$program"
road_answer_agreement
road_click "$MORE_X" "$MORE_Y"
road_wait_for 10 menu_open || road_fail "the \"…\" menu did not open"
road_click "$PRIVATE_CELL_X" "$PRIVATE_CELL_Y"
road_wait_for 10 dark_screen || road_fail "the private tab did not show"
road_wait_for 10 tip_shown || road_fail "no tip under the mode switch"
road_pixel private "$SWITCH_X" "$SWITCH_Y" | awk '{ exit !($3 > 0.6) }' || road_fail "the tab bar shows no mode switch"
home_files > "$ROAD_WORK/files-before.txt"

# A tap takes the tip away; the "…" button then opens its menu, and a tap beside the menu closes it.
road_click 384 600
sleep 1
road_shot after-tip
awk -v b="$(road_brightness after-tip "$TIP")" 'BEGIN { exit !(b > 0.6) }' || road_fail "the tip stayed after a tap"
road_click "$MORE_X" "$MORE_Y"
road_wait_for 10 menu_open || road_fail "the tool bar did not answer the tap after the tip"
road_click 200 600
sleep 1
! menu_open || road_fail "the menu stayed open"

road_open_address "127.0.0.1:$port/private.html"
road_wait_for 30 purple_page || road_fail "the private page did not show"
sleep 2
road_stop_browser
home_files > "$ROAD_WORK/files-after.txt"
new_files=$(comm -13 "$ROAD_WORK/files-before.txt" "$ROAD_WORK/files-after.txt")
echo "new files: $new_files"
echo "$new_files" | grep -q '^./Library/WebKit/' && road_fail "the private page left files in the page engine's folders"
found=$(grep -rlaE "127\.0\.0\.1:$port|private-marker|Private road" "$ROAD_WORK/home")
[ -z "$found" ] || road_fail "the private page is written under the home: $found"
echo "PASS"
