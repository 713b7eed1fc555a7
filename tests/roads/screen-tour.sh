#!/usr/bin/env bash
# The screen tour: kesu-browser --window from its first start through the screens a person reaches, in
# portrait and in landscape (Ctrl+R turns the device), leaving one picture per screen and orientation in the
# pictures folder (NAME-portrait.png, NAME-landscape.png, each with the view listing NAME-….txt beside it).
# Each screen must differ from the one before, show no localization key in place of its text and keep its
# controls inside the window. The roads taken at the end: the reader start page from a typed
# "reader://home"; the QR scanner and its album picker, which shows the user's
# pictures folder with a QR code made by qrencode.
#
# Usage: screen-tour.sh PROGRAM PICTURES-FOLDER RESOURCES-FOLDER
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=road-lib.sh
source "$here/road-lib.sh"
road_init "$0" "$@"
# shellcheck source=tour-lib.sh
source "$here/tour-lib.sh"
program=$1
tour_init "$2" "$3"
command -v qrencode > /dev/null || { echo "SKIP: qrencode is needed"; exit 77; }

# The QR code of a loopback page in the user's pictures folder, and a camera of one still frame.
road_qr_scene qr-code.png

home=$(road_fresh_home home \
  KesuCameraSource "<string>$ROAD_CAMERA</string>")
road_start_browser "$program" --home "$home"
road_answer_agreement
tour_orient portrait

# The tool bar's image buttons (44 points high or more), left to right: 1 back, 2 forward, 3 home,
# 4 bookmarks; "last" is the "…" menu button.
toolbar_button() {
  tour_tree
  awk -v want="$1" 'NR == 1 { next }
    $2 == "platform::Button" && / control/ && !/ clipped/ && $4 > 30 && $4 < 110 && $6 >= 40 {
      x[++n] = $3 + $5 / 2; y[n] = $4 + $6 / 2 }
    END {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t; t = y[i]; y[i] = y[j]; y[j] = t }
      k = (want == "last") ? n : want + 0
      if (k >= 1 && k <= n) printf "%d %d\n", x[k], y[k] }' "$TOUR_TREE"
}
# A button of the address bar by its size: "33 32" the add-to button, "35 29" the scan button.
address_bar_button() {
  tour_tree
  awk -v w="$1" -v h="$2" 'NR > 1 && $2 == "platform::Button" && / control/ && !/ clipped/ && $5 == w && $6 == h {
      printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2; exit }' "$TOUR_TREE"
}
# A button of the light title bar by its title.
bar_button() {
  tour_tree
  awk -v want="\"$1\"" 'NR > 1 && $2 == "browser::LMButton" && !/ clipped/ && substr($0, length($0) - length(want) + 1) == want {
      printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2; exit }' "$TOUR_TREE"
}
tap_at() {
  [ -n "$1" ] || road_fail "$2 is not shown"
  # shellcheck disable=SC2086
  road_click $1
}
# Closes what is open over the page (a popover, the panel) by a tap on the page's far corner.
dismiss() {
  local size
  size=$(road_window_size)
  road_click $((${size%x*} - 60)) $((${size#*x} - 120))
  sleep 0.7
}

tour_walk() {
  tour_screen start-page

  # The "…" menu, the settings and their sub-pages (each below the title bar, with its back button).
  tap_at "$(toolbar_button last)" "the menu button"
  tour_screen more-menu
  tour_tap "设置"
  tour_screen settings
  tour_tap "快捷面板位置"
  tour_screen settings-quick-panel-side
  tap_at "$(bar_button "设置")" "the back button"
  tour_screen settings-back
  tour_tap "打开链接"
  tour_screen settings-open-links
  tap_at "$(bar_button "设置")" "the back button"
  tap_at "$(bar_button "完成")" "the done button"
  sleep 0.7

  # The left panel (closed again by a tap beside it).
  tap_at "$(toolbar_button 4)" "the bookmarks button"
  tour_screen left-panel
  dismiss
}

# The roads checked once (portrait): a typed reader address, the QR scanner's album road, the add-to menu.
tour_roads() {
  road_open_address "reader://home"
  tour_screen reader-typed-address
  tap_at "$(address_bar_button 35 29)" "the scan button"
  tour_screen qr-scanner
  tour_tap "相册"
  tour_screen qr-album
  tour_shows "qr-code.png" || tour_problem "the album picker does not show the pictures folder's QR code"
}

tour_walk
tour_orient landscape
TOUR_PREVIOUS=
tour_walk
tour_orient portrait
tour_roads

road_stop_browser
tour_finish
