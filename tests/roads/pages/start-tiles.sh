#!/usr/bin/env bash
# The start page's tiles in the window: every utility site of the navigation page shows its name; a
# most-visited slot without a site shows an empty tile, and a tap or a long press on it changes nothing; a
# most-visited tile whose site has stopped answering shows the error page. No local page's file address
# reaches the saved tabs, history or the program's log, neither then nor after a restart.
source "$(dirname "$0")/../road-lib.sh"
road_init "$0" "$@"
program=$1

# Where things are on the portrait screen: the home button, the pager's most-visited tab, the first
# most-visited tile and the caption under it, the last (empty) slot, and the error page's picture.
HOME_X=97 HOME_Y=76
MOST_VISITED_X=278 SEGMENT_Y=998
FIRST_TILE_X=226 FIRST_TILE_Y=241 FIRST_CAPTION="205x20+124+316"
LAST_SLOT_X=541 LAST_SLOT_Y=776 LAST_SLOT_INSIDE="180x100+451+726"
ERROR_PICTURE_Y=346

mkdir "$ROAD_WORK/site"
printf '<html><head><title>Tile road</title></head><body style="margin:0;background:#0000ff"></body></html>' \
  > "$ROAD_WORK/site/tile.html"
port=$(road_serve_folder "$ROAD_WORK/site")

# How many dark pixels (text) a region of a screenshot holds.
dark_pixels() {
  convert "$ROAD_WORK/$1.png" -crop "$2" +repage -colorspace gray -threshold 40% -format '%[fx:round((1-mean)*w*h)]' info:
}
blue_page() { road_shot page; road_pixel page 384 700 | awk '{ exit !($3 > 0.9 && $1 < 0.1 && $2 < 0.1) }'; }
# The error page: white, its picture in the middle of the upper part (not white there).
error_page() {
  road_shot page
  road_pixel page 384 700 | awk '{ exit !($1 > 0.95 && $2 > 0.95 && $3 > 0.95) }' &&
    awk -v b="$(road_brightness page 160x120+304+$ERROR_PICTURE_Y)" 'BEGIN { exit !(b < 0.95) }'
}
# No local page's file address in the home's saved tabs, history and settings, nor in the program's log.
no_file_address() {
  local found
  found=$(grep -rlaE 'localpage_|file://' "$ROAD_WORK/home/Library" --exclude='localpage_*.html' \
    --exclude-dir=WebKit 2>/dev/null)
  [ -z "$found" ] || road_fail "a file address was saved $1: $found"
  ! grep -aE 'file://[^ ]*localpage_' "$ROAD_WORK/out.txt" || road_fail "a file address was logged $1"
}

road_start_browser "$program"
road_answer_agreement

# The navigation page: each of the ten utility sites' logos carries the site's name beside its mark.
road_shot navigation
for row in 123 213; do
  for x in 39 180 321 462 603; do
    n=$(dark_pixels navigation "80x24+$((x + 32))+$((row + 23))")
    [ "$n" -gt 20 ] || road_fail "the utility site at $x,$row shows no name ($n dark pixels)"
  done
done

# A visited page becomes the first most-visited tile; then its site stops answering.
road_open_address "127.0.0.1:$port/tile.html"
road_wait_for 30 blue_page || road_fail "the page did not show"
road_stop_serving "$port"
road_click "$HOME_X" "$HOME_Y"
road_wait_for 30 road_start_page_shown || road_fail "home did not show the start page"
road_click "$MOST_VISITED_X" "$SEGMENT_Y"
tiles_filled() { road_shot tiles; [ "$(dark_pixels tiles "$FIRST_CAPTION")" -gt 20 ]; }
road_wait_for 30 tiles_filled || road_fail "the most-visited tiles did not fill"
sleep 1
road_shot tiles

# The empty slot: one colour inside, no sign; a tap and a long press leave the screen as it was.
spread=$(convert "$ROAD_WORK/tiles.png" -crop "$LAST_SLOT_INSIDE" +repage -colorspace gray -format '%[fx:maxima-minima]' info:)
awk -v s="$spread" 'BEGIN { exit !(s < 0.02) }' || road_fail "the empty slot shows a sign ($spread)"
road_click "$LAST_SLOT_X" "$LAST_SLOT_Y"
sleep 1.5
road_shot tapped
[ "$(road_changed_pixels tiles tapped)" -lt 100 ] || road_fail "a tap on an empty slot changed the screen"
xdotool mousemove --window "$ROAD_WINDOW" "$LAST_SLOT_X" "$LAST_SLOT_Y" mousedown 1
sleep 1.5
xdotool mouseup 1
sleep 1
road_shot pressed
[ "$(road_changed_pixels tiles pressed)" -lt 100 ] || road_fail "a long press on an empty slot changed the screen"

# The tile of the site that stopped answering: the error page.
road_click "$FIRST_TILE_X" "$FIRST_TILE_Y"
road_wait_for 30 error_page || road_fail "no error page for a tile whose site does not answer"
sleep 1
road_stop_browser
no_file_address "after the tile"

# After a restart the tab comes back on the error page, and still no file address is saved.
road_start_browser "$program" --home "$ROAD_WORK/home"
road_wait_for 30 error_page || road_fail "the restored tab does not show the error page"
road_stop_browser
no_file_address "after the restart"
grep -qa "127.0.0.1:$port/tile.html" "$ROAD_WORK"/home/Library -r || road_fail "the tile's address was not saved with its tab"
echo "PASS"
