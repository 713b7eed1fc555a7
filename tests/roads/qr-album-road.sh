#!/usr/bin/env bash
# A QR code picked from the album opens its page: the user's pictures folder (XDG) holds a QR code (made
# by qrencode) naming a loopback page; the address bar's scan button opens the scanner, its album button the
# picker on that folder, and a tap on the picture loads the page in the tab.
#
# Usage: qr-album-road.sh PROGRAM
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=road-lib.sh
source "$here/road-lib.sh"
road_init "$0" "$@"
# shellcheck source=tour-lib.sh
source "$here/tour-lib.sh"
program=$1
command -v qrencode > /dev/null || { echo "SKIP: qrencode is needed"; exit 77; }
TOUR_TREE="$ROAD_WORK/view-tree.txt"
export KESU_VIEW_TREE_FILE="$TOUR_TREE"

road_qr_scene code.png
port=$ROAD_QR_PORT

home=$(road_fresh_home home KesuCameraSource "<string>$ROAD_CAMERA</string>")
road_start_browser "$program" --home "$home"
road_answer_agreement

# The scan button: the address bar's 35 × 29 button.
tour_tree
scan=$(awk 'NR > 1 && $2 == "platform::Button" && / control/ && !/ clipped/ && $5 == 35 && $6 == 29 {
    printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2; exit }' "$TOUR_TREE")
[ -n "$scan" ] || road_fail "the address bar shows no scan button"
# shellcheck disable=SC2086
road_click $scan
road_wait_for 10 tour_shows "相册" || road_fail "the scanner did not open (no album button)"
tour_tap "相册"
road_wait_for 10 tour_shows "code.png" || road_fail "the album picker does not show the pictures folder's code.png"
tour_tap "code.png"

page_open() { tour_shows "Scanned page"; }
road_wait_for 20 page_open || road_fail "the scanned page did not open (no tab titled \"Scanned page\")"
grep -q 'GET /scanned.html' "$ROAD_WORK/http-$port.log" || road_fail "the page was not asked for"
# The scanner and the picker are gone: the page is what shows.
tour_shows "相册" && road_fail "the scanner still shows over the page"
road_shot scanned
road_stop_browser
echo PASS
