#!/usr/bin/env bash
# A QR code picked from the album opens its page: the user's pictures folder (XDG) holds a QR code (made
# by qrencode) naming a loopback page; the address bar's scan button opens the scanner, its album button the
# picker on that folder, and a tap on the picture loads the page in the tab. Then the QR code of that page's
# address is generated and saved: the saved photo reads as the address (zbarimg), the album lists it, and
# picking it opens the page again. The scanner popover keeps its buttons inside it, upright and sideways.
#
# Usage: qr-album-road.sh PROGRAM
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=road-lib.sh
source "$here/road-lib.sh"
road_init "$0" "$@"
# shellcheck source=tour-lib.sh
source "$here/tour-lib.sh"
program=$1
for tool in qrencode zbarimg; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is needed"; exit 77; }
done

road_qr_scene code.png
port=$ROAD_QR_PORT

home=$(road_fresh_home home KesuCameraSource "<string>$ROAD_CAMERA</string>")
road_start_browser "$program" --home "$home"
road_answer_agreement

# The scan button: the address bar's 35 × 29 button.
open_scanner() {
  tour_tree
  local scan
  scan=$(awk 'NR > 1 && $2 == "platform::Button" && / control/ && !/ clipped/ && $5 == 35 && $6 == 29 {
      printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2; exit }' "$TOUR_TREE")
  [ -n "$scan" ] || road_fail "the address bar shows no scan button"
  # shellcheck disable=SC2086
  road_click $scan
  road_wait_for 10 tour_shows "相册" || road_fail "the scanner did not open (no album button)"
  # A person taps once the popover has come up, not while it slides in.
  tour_settle
}
open_scanner
tour_tap "相册"
road_wait_for 10 tour_shows "code.png" || road_fail "the album picker does not show the pictures folder's code.png"
tour_tap "code.png"

page_open() { tour_shows "Scanned page"; }
road_wait_for 20 page_open || road_fail "the scanned page did not open (no tab titled \"Scanned page\")"
grep -q 'GET /scanned.html' "$ROAD_WORK/http-$port.log" || road_fail "the page was not asked for"
# The scanner and the picker are gone: the page is what shows.
tour_shows "相册" && road_fail "the scanner still shows over the page"
road_shot scanned
address="http://127.0.0.1:$port/scanned.html"

# The scanner's buttons lie inside its popover (the 330-point box around them), none cut by its edge.
GENERATE="生成当前网址的二维码"
buttons_inside_popover() {
  tour_tree
  local problem
  problem=$(awk -v generate="$GENERATE" '
    NR == 1 { next }
    { depth[NR] = $1; x[NR] = $3; y[NR] = $4; w[NR] = $5; h[NR] = $6; line[NR] = $0 }
    /"相册"$/ && / control/ && !album { album = NR }
    END {
      if (!album) { print "no album button"; exit }
      # Up the ancestors of the album button to the first one 330 points wide.
      level = depth[album]
      for (i = album - 1; i > 1; i--) {
        if (depth[i] >= level) continue
        level = depth[i]
        if (w[i] == 330) { box = i; break }
      }
      if (!box) { print "no 330-point popover around the album button"; exit }
      for (i = box + 1; i <= NR && depth[i] > depth[box]; i++) {
        if (line[i] !~ / control/ || w[i] <= 0) continue
        if (x[i] < x[box] - 1 || y[i] < y[box] - 1 || x[i] + w[i] > x[box] + w[box] + 1 || y[i] + h[i] > y[box] + h[box] + 1)
          print "outside the popover " x[box] "," y[box] " " w[box] "x" h[box] ": " line[i]
        if (line[i] ~ "\"" generate "\"$") seen = 1
      }
      if (!seen) print "no generate button in the popover"
    }' "$TOUR_TREE")
  [ -z "$problem" ] || road_fail "$1: $problem"
}

open_scanner
buttons_inside_popover "the upright scanner"
road_shot scanner-portrait

# The page's own QR code, saved to the album: a photo that reads as the address.
tour_tap "$GENERATE"
road_wait_for 10 tour_shows "保存" || road_fail "the generated code's screen did not open"
road_shot generated
tour_tap "保存"
saved="$home/Media/DCIM/100APPLE/IMG_0001.JPG"
road_wait_for 10 test -s "$saved" || road_fail "no photo saved in the album ($(ls -R "$home/Media" 2>&1 | paste -sd' '))"
road_shot saved
read_code=$(zbarimg --raw -q "$saved" 2>/dev/null)
[ "$read_code" = "$address" ] ||
  road_fail "the saved photo does not read as the address (zbarimg: \"$read_code\"; mean brightness $(convert "$saved" -colorspace gray -format '%[fx:mean]' info:))"

# The album lists the saved photo, and picking it opens the page it names.
tour_tap "  返回"
road_wait_for 10 tour_shows "相册" || road_fail "back from the generated code did not show the scanner"
tour_settle
tour_tap "相册"
road_wait_for 10 tour_shows "IMG_0001.JPG" || road_fail "the album picker does not list the saved photo"
tour_tap "IMG_0001.JPG"
asked_twice() { [ "$(grep -c 'GET /scanned.html' "$ROAD_WORK/http-$port.log")" -ge 2 ]; }
road_wait_for 20 asked_twice || road_fail "the saved photo's code did not open its page"
road_wait_for 10 page_open || road_fail "the page of the saved photo's code does not show"

# Sideways: the scanner's buttons still lie inside its popover.
tour_orient landscape
open_scanner
buttons_inside_popover "the sideways scanner"
road_shot scanner-landscape
road_stop_browser
echo PASS
