#!/usr/bin/env bash
# The video component's own screens as a person uses them (--component), in portrait and in landscape:
# the component's browser says "added" and then "already there" readably when a page is saved as a bookmark
# twice; the tab bar's pictures show which tab is chosen; the download list's address dialog stands upright
# and centred in all four orientations; typed loopback addresses become tasks whose player leaves by its own
# back button and at the clip's end, back to the list, and whose files are whole in the download folder.
source "$(dirname "$0")/road-lib.sh"
road_init "$0" "$@"
program=$1

site=$(road_site_folder)
printf '<html><head><title>Tasks road</title></head><body style="margin:0">
<div style="height:300px;background:#0000c0"></div><p>tasks road</p></body></html>' > "$site/blue.html"
road_make_clip "$site/clip.mp4" red 440 30
for n in 1 2; do cp "$site/clip.mp4" "$site/clip$n.mp4"; done
road_make_clip "$site/short.mp4" red 440 3
port=$(road_serve_folder "$site")
home=$(road_fresh_home home)

colour_near() {  # NAME X Y "r g b": the screenshot's pixel is near that colour
  road_pixel "$1" "$2" "$3" | awk -v want="$4" '
    { split(want, w, " "); exit !(($1 - w[1])^2 + ($2 - w[2])^2 + ($3 - w[3])^2 < 0.03) }'
}
portrait() { road_window_is 768x1024; }
landscape() { road_window_is 1024x768; }
# "X Y" of a point given for portrait and for landscape: at PX PY LX LY.
at() { if portrait; then echo "$1 $2"; else echo "$3 $4"; fi; }
click_at() { local x y; read -r x y <<< "$(at "$@")"; road_click "$x" "$y"; }
# The tab bar's tabs: 1 the browser, 2 the download list, 3 the local files, 4 the settings.
tab_xy() {
  case $1 in
    1) at 218 999 346 743 ;; 2) at 309 999 437 743 ;; 3) at 419 999 547 743 ;; 4) at 539 999 666 743 ;;
  esac
}
open_tab() { local x y; read -r x y <<< "$(tab_xy "$1")"; road_click "$x" "$y"; }
tab_bar_shown() {
  road_shot tabs
  local size=$(road_window_size)
  awk -v b="$(road_brightness tabs "${size%x*}x40+0+$((${size#*x} - 40))")" 'BEGIN { exit !(b < 0.2) }'
}
# The chosen tab's picture is blue, the others grey (the left edge of each picture's tile).
tab_chosen() {
  road_shot tabs
  local n x y
  for n in 1 2 3 4; do
    read -r x y <<< "$(tab_xy "$n")"
    if [ "$n" = "$1" ]; then colour_near tabs $((x - 19)) "$y" "0.05 0.5 0.88" || return 1
    else colour_near tabs $((x - 19)) "$y" "0.3 0.32 0.38" || return 1; fi
  done
}

# The address dialog's text field: a white band 240 points wide along the bottom of the field (under the
# hint and the text kept from the last use) of the box, which lies 200 points from the top in portrait and
# 72 in landscape, centred across. A dialog lying on its side or upside down leaves the grey of the dimmed
# screen there.
dialog_band() { local x y; read -r x y <<< "$(at 384 321 512 193)"; echo "240x10+$((x - 120))+$((y - 5))"; }
# The dimming over the rest of the screen shows that the dialog is up (the list's white beside it).
dimmed() { local x y; read -r x y <<< "$(at 100 700 100 600)"; ! colour_near dialog "$x" "$y" "1 1 1"; }
dialog_upright() {
  road_shot dialog
  dimmed && road_brightness dialog "$(dialog_band)" | awk '{ exit !($1 > 0.95) }'
}
dialog_gone() { road_shot dialog; ! dimmed; }
# The status bar (black across the top) shows; the player hides it with its controls, and a screen left
# while it was hidden keeps it hidden, so the title bar then sits at the top.
status_bar_shown() { road_shot bar; colour_near bar 400 10 "0 0 0"; }
open_dialog() {
  local y=22
  status_bar_shown && y=42
  click_at 720 "$y" 976 "$y"  # "打开", in the middle of the title bar
  road_wait_for 10 dialog_upright || road_fail "$1: the address dialog is not upright and centred"
}
cancel_dialog() {
  click_at 481 365 609 237  # "取  消"
  road_wait_for 10 dialog_gone || road_fail "$1: the dialog's cancel did not close it"
}

# The player shows the red clip; the list is white in the middle with the tab bar under it.
middle() { at 384 600 512 450; }
player_shown() { local x y; read -r x y <<< "$(middle)"; road_shot player; colour_near player "$x" "$y" "1 0 0"; }
list_shown() {
  local x y
  read -r x y <<< "$(middle)"
  road_shot list
  colour_near list "$x" "$y" "1 1 1" && tab_bar_shown
}
# The player's controls are up: the grey track of its progress bar runs across the top bar.
controls_up() { road_shot controls; colour_near controls 300 105 "0.27 0.27 0.27"; }
controls_hidden() { ! controls_up; }
# As a person leaves the player by its own "返回": the controls show at the start of play and hide about six
# seconds after the last tap, and a tap on the picture brings them back (or takes them away). Controls seen
# up may be about to go, so the person waits for them to go, taps the picture and taps "返回" as soon as they
# show; a tap that came too late only brought them back, and the person starts again; a few tries at most.
leave_by_back() {
  local x y try
  read -r x y <<< "$(middle)"
  for try in 1 2 3 4; do
    road_wait_for 10 controls_hidden || continue
    road_click "$x" "$y"
    road_wait_for 4 controls_up || continue
    click_at 27 106 27 106
    road_wait_for 8 list_shown && return 0
  done
  list_shown
}
cached() { echo "$home/Library/Caches/$1"; }
whole_file() { [ -f "$(cached "$1")" ] && cmp -s "$(cached "$1")" "$site/$1"; }

# One address task: typed into the dialog and confirmed; its player comes up with the clip; it is left by
# WAY ("back": a tap shows the controls, then the player's own "返回"; "end": the clip ends); the list
# shows again, and the file is whole in the download folder.
address_task() {
  local name=$1 way=$2 x y
  open_dialog "$name"
  road_key ctrl+a
  road_type "http://127.0.0.1:$port/$name"
  click_at 284 365 412 237  # "确  定"
  road_wait_for 20 player_shown || road_fail "$name: the player did not show the clip of the typed address"
  if [ "$way" = back ]; then
    leave_by_back || road_fail "$name: the player's own back button did not return to the list"
  else
    road_wait_for 30 list_shown || road_fail "$name: the clip's end did not return to the list"
  fi
  road_wait_for 30 whole_file "$name" || road_fail "$name: the task did not end with the whole file"
}

# The message panel's box over the middle of the screen, dark across WIDTH points of its message line: its
# line is caught as often as the screen can be read for SECONDS (a message stands whole for two seconds),
# and one catch must show it.
message_caught() {
  local width=$1 seconds=$2 x y X Y n=0 began=$SECONDS
  read -r x y <<< "$(at 384 512 512 384)"
  eval "$(xdotool getwindowgeometry --shell "$ROAD_WINDOW" | grep -E '^(X|Y)=')"
  while [ $((SECONDS - began)) -lt "$seconds" ]; do
    n=$((n + 1))
    import -window root -crop "${width}x16+$((X + x - width / 2))+$((Y + y + 10))" +repage "$ROAD_WORK/line-$n.png"
  done
  local i
  for i in $(seq "$n"); do
    convert "$ROAD_WORK/line-$i.png" -colorspace gray -format '%[fx:mean]' info: |
      awk '{ exit !($1 < 0.45) }' && return 0
  done
  return 1
}
# Saves the shown page as a bookmark through the browser's action menu ("添加书签", then "保存"); the message
# follows, whole: dark across WIDTH points.
save_bookmark() {
  local what=$1 width=$2
  road_click 222 42
  sleep 1
  road_click 222 109
  sleep 1
  road_click 355 98
  message_caught "$width" 8 || road_fail "$what: the message was not seen whole"
}
blue_page() { local x y; read -r x y <<< "$(at 384 200 512 200)"; road_shot page; colour_near page "$x" "$y" "0 0 0.75"; }

road_start_browser "$program" --component --home "$home"
road_accept_agreement
road_wait_for 30 road_logged "showing the video component's screens" ||
  road_fail "the component's screens were not shown after the agreement"
road_wait_for 10 tab_bar_shown || road_fail "no tab bar of the component's screens"
road_wait_for 5 tab_chosen 1 || road_fail "the browser's tab is not shown as the chosen one"

# Portrait: the browser's bookmark messages, "添加成功" and then the longer "书签已存在，添加失败".
road_click 380 42
sleep 0.3
road_key ctrl+a
road_type "127.0.0.1:$port/blue.html"
road_key Return
road_wait_for 20 blue_page || road_fail "the component's browser did not show the typed page"
save_bookmark "added" 60
sleep 4
save_bookmark "already there" 170
sleep 4

# The download list: the address dialog upright and centred in portrait and after each turn of the screen
# (landscape, upside down, the other landscape, portrait, in the order the window turns).
open_tab 2
road_wait_for 10 tab_chosen 2 || road_fail "the download list's tab is not shown as the chosen one"
open_dialog "portrait"
cancel_dialog "portrait"
for turn in 1 2 3 4; do
  road_key ctrl+r
  sleep 2
  open_dialog "turn $turn ($(road_window_size))"
  road_shot "dialog-turn-$turn"
  cancel_dialog "turn $turn"
done

# Portrait: a task left by the player's back button (the player turns the screen to landscape for the
# clip); then, in landscape, one more left by its back button and one left at the clip's end.
road_wait_for 10 portrait || road_fail "the window did not come back to portrait"
address_task clip1.mp4 back
road_wait_for 5 tab_chosen 2 || road_fail "after the player: the download list's tab is not the chosen one"
address_task clip2.mp4 back
address_task short.mp4 end
road_stop_browser
echo "PASS"
