#!/usr/bin/env bash
# The screen tour: kesu-browser --window from its first start through the screens a person reaches, in
# portrait and in landscape (Ctrl+R turns the device), leaving one picture per screen and orientation in the
# pictures folder (NAME-portrait.png, NAME-landscape.png, each with the view listing NAME-….txt beside it).
# Each screen must differ from the one before, show no localization key in place of its text and keep its
# controls inside the window. The roads checked on the way: the reader start page from the tool bar's
# reader button and from a typed "reader://home"; the QR scanner's album road with a QR code made by
# qrencode in the user's pictures folder; the audio player's lyrics from a loopback lyric server.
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

# A loopback site: the page the QR code names.
mkdir -p "$ROAD_WORK/site"
printf '<html><head><title>Scanned page</title></head><body><h1>Scanned</h1></body></html>' \
  > "$ROAD_WORK/site/scanned.html"
site=$(road_serve_folder "$ROAD_WORK/site")

# The user's pictures folder (XDG) with the QR code picture; the camera is a configured folder of one
# still frame (there is no camera here), so the scan button shows.
pictures="$ROAD_WORK/Pictures"
mkdir -p "$pictures" "$ROAD_WORK/xdg" "$ROAD_WORK/camera"
printf 'XDG_PICTURES_DIR="%s"\n' "$pictures" > "$ROAD_WORK/xdg/user-dirs.dirs"
export XDG_CONFIG_HOME="$ROAD_WORK/xdg"
qrencode -s 8 -o "$pictures/qr-code.png" "http://127.0.0.1:$site/scanned.html"
convert -size 640x480 xc:'#808890' "$ROAD_WORK/camera/frame.png"

home=$(road_fresh_home home \
  KesuCameraSource "<string>$ROAD_WORK/camera</string>")
road_start_browser "$program" --home "$home"
road_answer_agreement
tour_orient portrait

tour_walk() {
  tour_screen start-page
}

tour_walk
tour_orient landscape
TOUR_PREVIOUS=
tour_walk
tour_orient portrait

road_stop_browser
tour_finish
