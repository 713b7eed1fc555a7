#!/usr/bin/env bash
# The screen tour: kesu-browser --window from its first start through the screens a person reaches, in
# portrait and in landscape (Ctrl+R turns the device), leaving one picture per screen and orientation in the
# pictures folder (NAME-portrait.png, NAME-landscape.png, each with the view listing NAME-….txt beside it).
# Each screen must differ from the one before, show no localization key in place of its text and keep its
# controls inside the window. The roads taken at the end, in portrait: the download list (one finished and
# one paused download in the home's download database), the add-to menu and its add-bookmark form over a
# loopback page, the sign-in form from the left panel, the reader start page from a typed "reader://home"
# and a channel from its tile, and the QR scanner and its album picker, which shows the user's pictures
# folder with a QR code made by qrencode. Then a strip restored with twelve tabs, in both orientations and
# after a tab is closed. Last, the audio player of a tagged song with its lyrics from a
# loopback lyric server, in both orientations: the program opened with the song (`--play`, as the desktop
# opens a file with it), since the browser's own screens hand the video component links and addresses only,
# never a local audio file.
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
# A page to add to the bookmarks, on the same loopback site.
site=$ROAD_QR_PORT
printf '<html><head><title>Plain page</title></head><body><p>A page to add</p></body></html>' \
  > "$ROAD_WORK/site/plain.html"

# A tagged song and the lyric server that knows it.
lyric_port=$(road_lyric_server "Tour song" "歌手")
ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=180 -c:a libmp3lame -b:a 64k \
  -metadata artist=歌手 -metadata title="Tour song" "$ROAD_WORK/song.mp3" || road_fail "ffmpeg cannot make the song"

home=$(road_fresh_home home \
  KesuCameraSource "<string>$ROAD_CAMERA</string>" \
  KesuLyricServerURL "<string>http://127.0.0.1:$lyric_port</string>")
# The download list's rows: a finished and a paused download (plain files, type 1).
tour_download_database "$home" \
  "(1.0, 1048576, 1, 'http://127.0.0.1:$site/finished.mp4', 'Finished clip', 1048576, 3),
   (0.4, 1048576, 1, 'http://127.0.0.1:$site/paused.mp4', 'Paused clip', 400000, 4)"
road_start_browser "$program" --home "$home"
road_answer_agreement
tour_orient portrait

# A button of the address bar by its size: "33 32" the add-to button, "35 29" the scan button.
address_bar_button() {
  tour_tree
  awk -v w="$1" -v h="$2" 'NR > 1 && $2 == "platform::Button" && / control/ && !/ clipped/ && $5 == w && $6 == h {
      printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2; exit }' "$TOUR_TREE"
}
tour_walk() {
  tour_screen start-page

  # The "…" menu, the settings and their sub-pages (each below the title bar, with its back button).
  tour_tap_at "$(tour_toolbar_button last)" "the menu button"
  tour_screen more-menu
  tour_tap "设置"
  tour_screen settings
  tour_tap "快捷面板位置"
  tour_screen settings-quick-panel-side
  tour_tap_at "$(tour_bar_button "设置")" "the back button"
  tour_screen settings-back
  tour_tap "打开链接"
  tour_screen settings-open-links
  tour_tap_at "$(tour_bar_button "设置")" "the back button"
  tour_tap_at "$(tour_bar_button "完成")" "the done button"
  sleep 0.7

  # The left panel (closed again by a tap beside it).
  tour_tap_at "$(tour_toolbar_button 4)" "the bookmarks button"
  tour_screen left-panel
  tour_dismiss
}

# The frame "x y width height" of the first shown view with that text (or class, with --class).
view_frame() {
  local mode=text
  [ "$1" = "--class" ] && { mode=class; shift; }
  awk -v mode="$mode" -v want="$1" 'NR > 1 && !/ clipped( |$)/ {
      if (mode == "class") { if ($2 != want) next }
      else { q = index($0, "\""); if (!q || substr($0, q + 1, length($0) - q - 1) != want) next }
      print $3, $4, $5, $6; exit }' "$TOUR_TREE"
}
# True when the frame "x y w h" $1 lies wholly inside the frame $2.
inside() {
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, p, " "); split(b, q, " ")
    exit !(p[1] >= q[1] - 1 && p[2] >= q[2] - 1 && p[1] + p[3] <= q[1] + q[3] + 1 && p[2] + p[4] <= q[2] + q[4] + 1) }'
}

# The settings list dragged to its end: its last row ("帮助") is shown whole, inside every view that holds
# it (the list, the sheet, the window).
settings_last_row() {
  tour_tap_at "$(tour_toolbar_button last)" "the menu button"
  sleep 0.7
  tour_tap "设置"
  sleep 1
  tour_tree
  local list _
  # The sheet lies over everything else: its list is the last one listed.
  list=$(awk 'NR > 1 && $2 == "platform::TableView" && !/ clipped/ && $3 >= 0 && $4 >= 0 {
      f = $3 " " $4 " " $5 " " $6 } END { print f }' "$TOUR_TREE")
  [ -n "$list" ] || { tour_problem "the settings show no list"; return; }
  # shellcheck disable=SC2086
  set -- $list
  for _ in 1 2 3 4 5 6; do
    tour_slow_drag $(($1 + $3 / 2)) $(($2 + $4 * 4 / 5)) -$(($4 * 3 / 5))
    sleep 0.6
  done
  tour_screen settings-end
  awk '
    NR == 1 { next }
    { depth = $1; line[depth] = $0 }
    /"帮助"$/ && !found {
      found = 1
      for (k = depth - 1; k >= 0; k--) { split(line[k], a, " "); if (a[2] ~ /Cell$/) break }
      if (k < 0) { print "the settings row \"帮助\" lies in no cell"; exit }
      split(line[k], c, " ")
      for (j = k - 1; j >= 0; j--) {
        split(line[j], v, " ")
        if (c[4] < v[4] - 1 || c[4] + c[6] > v[4] + v[6] + 1)
          printf "the settings row \"帮助\" (y %d to %d) is cut by %s (y %d to %d)\n", c[4], c[4] + c[6], v[2], v[4], v[4] + v[6]
      }
    }
    END { if (!found) print "the settings list dragged to its end does not show \"帮助\"" }' "$TOUR_TREE" \
    > "$ROAD_WORK/settings-problems.txt"
  local problem
  while IFS= read -r problem; do tour_problem "settings-end-portrait: $problem"; done < "$ROAD_WORK/settings-problems.txt"
  tour_tap_at "$(tour_bar_button "完成")" "the done button"
  sleep 0.7
}

# The roads checked once (portrait).
tour_roads() {
  settings_last_row

  # The download list: both rows, the finished one with its arrow at the row's right end (not at its
  # top left), the paused one with its button inside the list.
  tour_tree
  tour_tap_at "$(tour_find --class LMVideoDownloadAnimationButton)" "the download button"
  tour_screen download-list
  local list arrow name button
  list=$(view_frame --class browser::PVPopoverContainerView)
  name=$(view_frame "Finished clip")
  arrow=$(view_frame "›")
  button=$(awk 'NR > 1 && $2 == "platform::Button" && $5 == 31 && $6 == 30 { print $3, $4, $5, $6; exit }' "$TOUR_TREE")
  [ -n "$name" ] && [ -n "$(view_frame "Paused clip")" ] || tour_problem "the download list does not show its two rows"
  awk -v a="$arrow" -v n="$name" 'BEGIN { split(a, p, " "); split(n, q, " "); exit !(p[1] > q[1] + 150 && p[2] > q[2] - 10) }' ||
    tour_problem "the finished row's arrow is not at the row's right end ($arrow; name at $name)"
  inside "$button" "$list" || tour_problem "the paused row's button ($button) is cut by the list ($list)"
  tour_dismiss

  # The sign-in form from the left panel's account button: its links and the bar between them.
  tour_tap_at "$(tour_toolbar_button 4)" "the bookmarks button"
  sleep 0.7
  tour_tap "登录/注册"
  tour_screen sign-in-form
  tour_shows "忘记密码?" && tour_shows "账号注册>>" || tour_problem "the sign-in form lacks its links"
  # The picture under the links (280 by 60) shows something: not a blank plate that looks like a button.
  local picture spread
  picture=$(awk 'NR > 1 && $2 == "platform::ImageView" && !/ clipped/ && $5 == 280 && $6 == 60 {
      printf "%dx%d+%d+%d\n", $5, $6, $3, $4; exit }' "$TOUR_PICTURES/sign-in-form-portrait.txt")
  if [ -n "$picture" ]; then
    spread=$(convert "$TOUR_PICTURES/sign-in-form-portrait.png" -crop "$picture" +repage -colorspace gray \
      -format '%[fx:standard_deviation > 0.1]' info:)
    [ "$spread" = 1 ] || tour_problem "the sign-in form's picture under its links is a blank plate"
  fi
  tour_dismiss
  tour_dismiss

  # The add-to menu over a page, and its add-bookmark form: the form's fields lie below its title bar.
  road_open_address "http://127.0.0.1:$site/plain.html"
  wait_title() { tour_shows "Plain page"; }
  road_wait_for 20 wait_title || road_fail "the plain page did not open"
  tour_tap_at "$(address_bar_button 33 32)" "the add-to button"
  tour_screen add-to-menu
  local entry
  for entry in "添加到书签" "添加到云端书签" "添加到稍后阅读"; do
    inside "$(view_frame "$entry")" "$(view_frame --class browser::PVPopoverContainerView)" ||
      tour_problem "the add-to menu's \"$entry\" is not inside the menu"
  done
  tour_tap "添加到书签"
  tour_screen add-bookmark-form
  local save field
  save=$(view_frame "保存")
  field=$(awk 'NR > 1 && $2 == "platform::TextField" && /"Plain page"$/ { print $3, $4, $5, $6; exit }' "$TOUR_TREE")
  awk -v s="$save" -v f="$field" 'BEGIN { split(s, p, " "); split(f, q, " "); exit !(q[2] >= p[2] + p[4]) }' ||
    tour_problem "the form's title field ($field) lies under its title bar's Save ($save)"
  tour_tap "取消"
  sleep 0.7

  road_open_address "reader://home"
  tour_screen reader-typed-address
  tour_shows "国际新闻" || tour_problem "the reader start page shows no channel tile"
  # A channel's tile opens the channel's reader view. Without a reader server (no network here) the
  # reader says it got no data and goes back to the start page after two seconds, so the picture is
  # taken as soon as the reader shows.
  tour_tap "国际新闻"
  reader_shown() { tour_shows --class ReaderControllerView; }
  if road_wait_for 5 reader_shown; then
    road_shot reader-channel-portrait
    cp "$ROAD_WORK/reader-channel-portrait.png" "$TOUR_PICTURES/"
    cp "$TOUR_TREE" "$TOUR_PICTURES/reader-channel-portrait.txt"
    back_home() { tour_shows --class AggregatorReaderView && ! tour_shows --class ReaderControllerView; }
    road_wait_for 15 back_home || tour_problem "the reader without data did not go back to its start page"
  else
    tour_problem "the channel's tile does not open the channel"
  fi
  tour_tap_at "$(address_bar_button 35 29)" "the scan button"
  tour_screen qr-scanner
  tour_tap "相册"
  tour_screen qr-album
  tour_shows "qr-code.png" || tour_problem "the album picker does not show the pictures folder's QR code"
}

# The audio player of the song: the server was asked for the song's artist and title (GB 2312, escaped)
# and for the candidate's text; the lines show with one highlighted (blue); a tap shows the player's
# controls, which lie inside the window. The song's lines come four seconds apart, so the middle lines show
# however long the start takes.
tour_audio_player() {
  lyrics_shown() { tour_shows "[00:00.00]Line 0 of the song"; }
  road_wait_for 30 lyrics_shown || road_fail "the audio player shows no lyrics"
  grep -qx '/?ar=%B8%E8%CA%D6&ti=%54%6F%75%72%20%73%6F%6E%67' "$ROAD_WORK/lyric-requests.txt" &&
    grep -qx '/lrc/0' "$ROAD_WORK/lyric-requests.txt" ||
    tour_problem "the lyric server was not asked for the song and its lyrics: $(paste -sd' ' "$ROAD_WORK/lyric-requests.txt")"
  local orientation highlighted size attempt
  controls_shown() { tour_shows --class VXPlayerControlView; }
  for orientation in portrait landscape; do
    tour_orient "$orientation"
    [ "$orientation" = portrait ] || TOUR_PREVIOUS=
    # A tap shows the controls, or hides them when the turn left them shown: tapped again then. The
    # picture is taken at once: the controls hide again after a few seconds, and their clock never holds
    # still long enough for the picture to settle.
    size=$(road_window_size)
    for attempt in 1 2 3; do
      road_click $((${size%x*} / 2)) $((${size#*x} / 2))
      road_wait_for 2 controls_shown && break
    done
    TOUR_NO_SETTLE=1 tour_screen audio-player
    highlighted=$(convert "$TOUR_PICTURES/audio-player-$orientation.png" \
      -fx 'b > 0.7 && r < 0.3 && g < 0.3' -format '%[fx:mean]' info:)
    [ "$highlighted" != 0 ] || tour_problem "audio-player-$orientation highlights no line of the lyrics"
    grep -qF '"[00:40.00]Line 10 of the song"' "$TOUR_PICTURES/audio-player-$orientation.txt" ||
      tour_problem "audio-player-$orientation does not show the lyrics"
    cp "$TOUR_PICTURES/audio-player-$orientation.txt" "$TOUR_TREE"
    [ -n "$(tour_find --class VXPlayerControlView)" ] ||
      tour_problem "audio-player-$orientation shows no controls after a tap"
    lyrics_clear_of_controls "audio-player-$orientation"
  done
}
# The lyric lines (white, the highlighted one blue) stand between the top bar and the transport bar: nothing
# white is drawn below the transport bar, and the highlighted line is seen between the two bars.
lyrics_clear_of_controls() {
  local picture="$TOUR_PICTURES/$1.png" panel bar size
  panel=$(view_frame --class vexo::VXPlayerControlView)
  bar=$(view_frame --class vexo::VXPlayerNavigationBar)
  size=$(road_window_size)
  [ -n "$panel" ] && [ -n "$bar" ] || { tour_problem "$1 shows no top bar or transport bar"; return; }
  local below band white blue
  below=$(awk -v p="$panel" -v s="$size" 'BEGIN { split(p, q, " "); split(s, w, "x"); y = q[2] + q[4]
    if (y < w[2]) printf "%dx%d+0+%d\n", w[1], w[2] - y, y }')
  band=$(awk -v p="$panel" -v b="$bar" -v s="$size" 'BEGIN { split(p, q, " "); split(b, t, " "); split(s, w, "x")
    top = t[2] + t[4]; printf "%dx%d+0+%d\n", w[1], q[2] - top, top }')
  if [ -n "$below" ]; then
    white=$(convert "$picture" -crop "$below" +repage -fx 'r > 0.6 && g > 0.6 && b > 0.6' -format '%[fx:mean*w*h]' info:)
    [ "${white%.*}" = 0 ] || tour_problem "$1 draws lyric lines below the transport bar ($white white pixels in $below)"
  fi
  blue=$(convert "$picture" -crop "$band" +repage -fx 'b > 0.7 && r < 0.3 && g < 0.3' -format '%[fx:mean]' info:)
  [ "$blue" != 0 ] || tour_problem "$1 shows no highlighted line between the top bar and the transport bar ($band)"
}

# A strip restored from a saved list of twelve loopback pages, the last one selected, scrolled to its end:
# in portrait, after the turn to landscape, and back in portrait after its selected tab is closed. The tabs
# run up to the add button (no empty stretch before it), and the shadow of the strip's right end lies there,
# not over its first tab.
tour_restored_strip() {
  local i
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><array>\n'
    for i in $(seq 0 11); do
      printf '<html><head><title>Tab %s</title></head><body><h1>Tab %s</h1></body></html>' "$i" "$i" \
        > "$ROAD_WORK/site/tab-$i.html"
      printf '<dict><key>url</key><string>http://127.0.0.1:%s/tab-%s.html</string><key>title</key><string>Tab %s</string>' \
        "$site" "$i" "$i"
      printf '<key>selected</key><%s/><key>incognito</key><false/></dict>\n' "$([ "$i" = 11 ] && echo true || echo false)"
    done
    printf '</array></plist>\n'
  } > "$home/Library/.caches/LMTabItems.plist"
  road_start_browser "$program" --home "$home"
  tour_orient portrait
  TOUR_PREVIOUS=
  all_restored() { tour_tree; [ "$(grep -c ' browser::LMTab ' "$TOUR_TREE")" = 12 ]; }
  road_wait_for 30 all_restored || road_fail "the strip did not restore its twelve tabs"
  strip_whole restored-strip
  tour_orient landscape
  TOUR_PREVIOUS=
  sleep 0.5
  strip_whole restored-strip
  tour_orient portrait
  TOUR_PREVIOUS=
  sleep 0.5
  # The selected tab is the rightmost one shown; its close button is the 40-point button at its right.
  tour_tree
  tour_tap_at "$(awk '$2 == "browser::LMTab" && !/ clipped/ && $3 > x { x = $3; y = $4 }
    END { if (y != "") printf "%d %d\n", x + 188, y + 17 }' "$TOUR_TREE")" "the selected tab's close button"
  sleep 1
  strip_whole restored-strip-closed
  road_stop_browser
}
# Takes the strip's picture (NAME-orientation.png) and checks that its tabs reach the add button, that no
# 39-point shadow lies at its left end, and that no tab's close button (40 by 34) is drawn left of the first
# tab whose title starts inside the window (25 points in): a tab cut at the left end shows no lone "×".
strip_whole() {
  tour_screen "$1"
  awk -v name="$1-$TOUR_ORIENTATION" '
    NR == 1 { next }
    $2 == "browser::LMTab" && !/ clipped/ && $3 + $5 > right { right = $3 + $5 }
    $2 == "browser::LMTab" && !/ clipped/ && $3 + 25 >= 0 && (first == "" || $3 < first) { first = $3 }
    $2 == "platform::Button" && $4 < 60 && $5 == 64 && $6 == 36 { add = $3 }
    $2 == "platform::Button" && !/ clipped/ && $4 < 60 && $5 == 40 && $6 == 34 && $3 + $5 > 0 { closes[++n] = $3 }
    $2 == "platform::ImageView" && $4 < 60 && $5 == 39 && $3 < 100 { shadow = $3 }
    END {
      if (add == "") print name ": no add button in the strip"
      else if (right < add) printf "%s: the tabs end at %d, before the add button at %d\n", name, right, add
      if (shadow != "") printf "%s: the strip'"'"'s right shadow lies at its left end (x %d)\n", name, shadow
      for (i = 1; i <= n; i++) if (closes[i] < first)
        printf "%s: a close button at x %d stands left of the first tab with its title (x %d)\n", name, closes[i], first
    }' "$TOUR_TREE" > "$ROAD_WORK/strip-problems.txt"
  local problem
  while IFS= read -r problem; do tour_problem "$problem"; done < "$ROAD_WORK/strip-problems.txt"
}

tour_walk
tour_orient landscape
TOUR_PREVIOUS=
tour_walk
tour_orient portrait
TOUR_PREVIOUS=
tour_roads

road_stop_browser
tour_restored_strip
road_start_browser "$program" --home "$home" --play "$ROAD_WORK/song.mp3"
tour_audio_player
road_stop_browser
tour_finish
