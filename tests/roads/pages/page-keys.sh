#!/usr/bin/env bash
# Keys in a page, in the window: right after an address is gone to, the page's scrolling keys reach it;
# Space and Page Down scroll a screenful down, End to the page's bottom,
# Home back to its top; Escape goes home (the home screen shows) and a click opens the browser again on
# the same page.
source "$(dirname "$0")/../road-lib.sh"
road_init "$0" "$@"
program=$1
PAGE_TOP=98  # the page's top edge in the portrait window, under the tab strip and the tool bar

# A long page: a blue band at its top, grey and white stripes, a red band at its bottom.
mkdir "$ROAD_WORK/site"
{
  printf '<html><head><title>Keys road</title></head><body style="margin:0">'
  printf '<div style="height:200px;background:#0000c0"></div>'
  for i in $(seq 150); do
    printf '<p style="margin:0;height:40px;background:%s">Line %d</p>' "$([ $((i % 2)) = 0 ] && echo '#fff' || echo '#ccc')" "$i"
  done
  printf '<div style="height:200px;background:#c00000"></div></body></html>'
} > "$ROAD_WORK/site/long.html"
port=$(road_serve_folder "$ROAD_WORK/site")

# The colour of the page at a point (window coordinates) as last drawn, compared with "r g b".
colour_at() {
  road_shot keys
  road_pixel keys "$1" "$2" | awk -v want="$3" '
    { split(want, w, " "); exit !(($1 - w[1])^2 + ($2 - w[2])^2 + ($3 - w[3])^2 < 0.03) }'
}
blue_top() { colour_at 384 "$((PAGE_TOP + 50))" "0 0 0.75"; }
red_bottom() { colour_at 384 1000 "0.75 0 0"; }
stripes() { ! blue_top && ! red_bottom; }

road_start_browser "$program"
road_answer_agreement
road_open_address "127.0.0.1:$port/long.html"
road_wait_for 30 blue_top || road_fail "the long page did not show its top"
# Right after the address was gone to, the scrolling keys go to the page it opened.
road_key Next
road_wait_for 10 stripes || road_fail "Page Down right after the address was gone to did not scroll the page"
road_key Home
road_wait_for 10 blue_top || road_fail "Home right after the address was gone to did not show the page's top"
# Keys go to the page the last press went into.
road_click 700 600

road_key space
road_wait_for 10 stripes || road_fail "Space did not scroll the page"
road_shot after-space
road_key Next
sleep 1
road_shot after-pagedown
[ "$(road_changed_pixels after-space after-pagedown)" -gt 10000 ] || road_fail "Page Down did not scroll the page"
road_key End
road_wait_for 10 red_bottom || road_fail "End did not show the page's bottom"
road_key Home
road_wait_for 10 blue_top || road_fail "Home did not show the page's top"

# Escape: the home screen (dark, the page gone); a click comes back to the page.
home_screen() { road_shot home; awk -v b="$(road_brightness home 768x300+0+700)" 'BEGIN { exit !(b < 0.25) }'; }
road_key Escape
road_wait_for 10 home_screen || road_fail "Escape did not go to the home screen"
road_click 384 512
road_wait_for 10 blue_top || road_fail "a click on the home screen did not bring the page back"
echo "PASS"
