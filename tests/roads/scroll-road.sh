#!/usr/bin/env bash
# Scrolling by mouse and wheel in every orientation, as a person meets it in the window. A long loopback
# page of 100-pixel stripes, each of its own colour (so where the page stands can be read from the
# screen), is, in portrait, landscape-left, upside-down and landscape-right (Ctrl+R turns the device a
# quarter turn each time): dragged up slowly by 300 pixels (the page moves on by about that), wheeled down
# five notches (it moves on by one steady step of about three lines each notch), wheeled up five (it comes
# back), flicked up (it goes on after the button is let go, the same way), and sent to its top by Home.
# Then the same drag, wheel and flick in the settings list and in the download list (forty finished
# downloads in the home's download database), where the rows' places come from the program's listing of
# what it shows.
#
# Usage: scroll-road.sh PROGRAM
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=road-lib.sh
source "$here/road-lib.sh"
road_init "$0" "$@"
# shellcheck source=tour-lib.sh
source "$here/tour-lib.sh"
# shellcheck source=stripes-lib.sh
source "$here/stripes-lib.sh"
program=$1

stripes_page "$ROAD_WORK/site"
port=$(road_serve_folder "$ROAD_WORK/site")

# Where the page stands now (after it holds still), as POSITION, and the stripe below the first edge, as
# FIRST; NAME names the picture.
PAGE_SHOTS=0
position_now() {
  PAGE_SHOTS=$((PAGE_SHOTS + 1))
  SHOT="$ORIENTATION-$PAGE_SHOTS-$1"
  still_shot "$SHOT"
  read -r POSITION FIRST _ < <(page_position "$SHOT")
  [ -n "$POSITION" ] || road_fail "$ORIENTATION: the stripes do not show ($SHOT.png)"
}

# near A B TOLERANCE: true when A is within TOLERANCE of B.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { exit !(a - b <= t && b - a <= t) }'; }

# A quick flick by DY window pixels from X,Y: five moves 20 ms apart, let go at once.
flick() {
  local x=$1 y=$2 dy=$3 i moves=()
  for i in 1 2 3 4 5; do moves+=(sleep 0.02 mousemove --window "$ROAD_WINDOW" "$x" $((y + dy * i / 5))); done
  xdotool mousemove --window "$ROAD_WINDOW" "$x" "$y" mousedown 1 "${moves[@]}" mouseup 1
}

# COUNT wheel notches at X,Y, 50 ms apart: BUTTON 4 turns up, 5 down.
wheel() {
  xdotool mousemove --window "$ROAD_WINDOW" "$1" "$2" click --repeat "$4" --delay 50 "$3"
}

# One orientation's walk of the page.
walk_page() {
  ORIENTATION=$1
  local size w h x y steps=() step
  size=$(road_window_size)
  w=${size%x*}; h=${size#*x}
  x=$((w / 4)); y=$((h * 2 / 3))
  position_now start
  local start=$POSITION
  tour_slow_drag "$x" "$y" -300
  position_now dragged
  near "$((POSITION - start))" 300 15 || road_fail "$ORIENTATION: a drag up by 300 moved the page by $((POSITION - start)) ($SHOT.png)"
  local dragged=$POSITION before=$POSITION
  for step in 1 2 3 4 5; do
    wheel "$x" "$y" 5 1
    position_now "wheel-down-$step"
    steps+=($((POSITION - before)))
    before=$POSITION
  done
  echo "$ORIENTATION: drag 300 moved $((dragged - start)); wheel notches down moved ${steps[*]}"
  for step in "${steps[@]}"; do
    { [ "$step" -ge 36 ] && [ "$step" -le 64 ] && near "$step" "${steps[0]}" 2; } ||
      road_fail "$ORIENTATION: the wheel notches down moved the page by ${steps[*]}, not a steady three lines each"
  done
  wheel "$x" "$y" 4 5
  position_now wheel-up
  near "$POSITION" "$dragged" 2 || road_fail "$ORIENTATION: five notches up left the page at $POSITION, not back at $dragged"
  flick "$x" "$y" -150
  position_now flicked
  echo "$ORIENTATION: a flick up by 150 moved the page by $((POSITION - dragged))"
  [ $((POSITION - dragged)) -gt 250 ] ||
    road_fail "$ORIENTATION: a flick up by 150 moved the page by $((POSITION - dragged)): it did not go on after the button was let go"
  road_key Home
  position_now home
  [ "$FIRST" = 1 ] || road_fail "$ORIENTATION: Home left the page at $POSITION, not at its top"
}

# A list's walk: the texts shown in the list ("text<TAB>y", each text shown once), and how far the list's
# content moved up between two such listings (the middle of the moves of the texts shown in both; empty
# when none is).
LIST=
list_texts() {
  tour_tree
  # The largest table shown is the list.
  LIST=$(awk 'NR > 1 && $2 ~ /TableView$/ && !/ clipped( |$)/ && $5 * $6 > best { best = $5 * $6; f = $3 " " $4 " " $5 " " $6 }
    END { print f }' "$TOUR_TREE")
  [ -n "$LIST" ] || road_fail "$ORIENTATION: no list is shown"
  awk -v f="$LIST" 'BEGIN { split(f, q, " ") }
    NR > 1 && !/ clipped( |$)/ {
      p = index($0, "\""); if (!p) next
      t = substr($0, p + 1, length($0) - p - 1)
      if (t == "" || $3 < q[1] || $3 >= q[1] + q[3] || $4 < q[2] || $4 + $6 > q[2] + q[4]) next
      n[t]++; y[t] = $4
    }
    END { for (t in n) if (n[t] == 1) print t "\t" y[t] }' "$TOUR_TREE" > "$ROAD_WORK/$1.rows"
}
list_shift() {
  awk -F '\t' 'NR == FNR { y[$1] = $2; next } ($1 in y) { print y[$1] - $2 }' \
    "$ROAD_WORK/$1.rows" "$ROAD_WORK/$2.rows" | sort -n | awk '{ d[++n] = $1 } END { if (n) print d[int((n + 1) / 2)] }'
}

# One orientation's walk of the list shown now, NAME: from its top, a slow drag up by DRAG, NOTCHES
# wheel notches down, as many up, then a flick up from the top again.
walk_list() {
  local name=$1 drag=$2 notches=$3
  local x y w h step shift steps=() before
  list_texts "$name-probe"
  read -r x y w h <<< "$LIST"
  x=$((x + w / 3)); y=$((y + h * 3 / 4))
  wheel "$x" "$y" 4 30
  sleep 0.5
  list_texts "$name-top"
  tour_slow_drag "$x" "$y" "-$drag"
  sleep 0.5
  list_texts "$name-dragged"
  shift=$(list_shift "$name-top" "$name-dragged")
  { [ -n "$shift" ] && near "$shift" "$drag" 15; } ||
    road_fail "$ORIENTATION: a drag up by $drag moved the $name by ${shift:-more than it shows}"
  before=$name-dragged
  for step in $(seq "$notches"); do
    wheel "$x" "$y" 5 1
    list_texts "$name-wheel-$step"
    steps+=("$(list_shift "$before" "$name-wheel-$step")")
    before=$name-wheel-$step
  done
  echo "$ORIENTATION: $name: drag $drag moved $shift; wheel notches down moved ${steps[*]}"
  for step in "${steps[@]}"; do
    { [ -n "$step" ] && [ "$step" -ge 36 ] && [ "$step" -le 64 ] && near "$step" "${steps[0]}" 2; } ||
      road_fail "$ORIENTATION: the wheel notches down moved the $name by ${steps[*]}, not a steady three lines each"
  done
  wheel "$x" "$y" 4 "$notches"
  list_texts "$name-wheel-up"
  shift=$(list_shift "$name-dragged" "$name-wheel-up")
  { [ -n "$shift" ] && near "$shift" 0 2; } || road_fail "$ORIENTATION: $notches notches up did not bring the $name back (moved ${shift:-away})"
  still_shot "$ORIENTATION-$name-before-flick"
  wheel "$x" "$y" 4 30
  sleep 0.5
  list_texts "$name-top"
  flick "$x" "$y" -80
  sleep 3
  list_texts "$name-flicked"
  still_shot "$ORIENTATION-$name-flicked"
  shift=$(list_shift "$name-top" "$name-flicked")
  echo "$ORIENTATION: $name: a flick up by 80 moved it by ${shift:-more than it shows}"
  # From the top, only a move down the list takes its first rows out of sight.
  [ -z "$shift" ] || [ "$shift" -gt 130 ] ||
    road_fail "$ORIENTATION: a flick up by 80 moved the $name by $shift: it did not go on after the button was let go"
}

# Forty finished downloads for the download list.
home=$(road_fresh_home home)
rows=
for i in $(seq -w 1 40); do
  rows+="${rows:+,}(1.0, 1048576, 1, 'http://127.0.0.1:$port/clip-$i.mp4', 'Clip $i', 1048576, 3)"
done
tour_download_database "$home" "$rows"

road_start_browser "$program" --home "$home"
road_answer_agreement
road_open_address "127.0.0.1:$port/stripes.html"
stripes_shown() { road_shot stripes && page_position stripes > /dev/null; }
road_wait_for 30 stripes_shown || road_fail "the stripes page did not show"

for orientation in portrait landscape-left upside-down landscape-right; do
  [ "$orientation" = portrait ] || { road_key ctrl+r; sleep 1.5; }
  case $orientation in
    landscape*) road_window_is 1024x768 || road_fail "the window did not turn to $orientation" ;;
    *) road_window_is 768x1024 || road_fail "the window did not turn to $orientation" ;;
  esac
  walk_page "$orientation"
  tour_tap_at "$(tour_toolbar_button last)" "$orientation: the menu button"
  sleep 0.7
  tour_tap "设置"
  sleep 1
  walk_list settings 150 5
  tour_tap_at "$(tour_bar_button "完成")" "$orientation: the settings' done button"
  sleep 1
  tour_tap_at "$(tour_find --class LMVideoDownloadAnimationButton)" "$orientation: the download button"
  sleep 1
  walk_list downloads 150 5
  tour_dismiss
done
echo "PASS"
