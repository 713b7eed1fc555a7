#!/usr/bin/env bash
# Pinching a page, as a person does it in the window (Ctrl+drag: to the right pinches out, to the left
# pinches in), in portrait and in landscape. A loopback page of 100-pixel stripes, each of its own colour
# (a stripe's height on the screen gives the page's scale), is pinched out to about three times its size,
# then pinched in by 80 or 225 pixels, quickly or slowly: every pinch-in zooms the page out, never below
# the width it fits, and the page fills the window's width after every pinch.
#
# Usage: pinch-road.sh PROGRAM
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=road-lib.sh
source "$here/road-lib.sh"
road_init "$0" "$@"
# shellcheck source=stripes-lib.sh
source "$here/stripes-lib.sh"
program=$1

stripes_page "$ROAD_WORK/site"
port=$(road_serve_folder "$ROAD_WORK/site")

# A Ctrl+drag from X,Y by TRAVEL window pixels to the right (negative: to the left) in STEPS moves PAUSE
# seconds apart.
pinch() {
  local x=$1 y=$2 travel=$3 steps=$4 pause=$5 i moves=()
  for i in $(seq "$steps"); do
    moves+=(sleep "$pause" mousemove --window "$ROAD_WINDOW" $((x + travel * i / steps)) "$y")
  done
  xdotool mousemove --window "$ROAD_WINDOW" "$x" "$y" keydown ctrl mousedown 1 "${moves[@]}" mouseup 1 keyup ctrl
}

# The page's scale once the window holds still, as SCALE (a stripe's height over 100); NAME names the
# picture, kept as SHOT.
SHOTS=0
scale_now() {
  SHOTS=$((SHOTS + 1))
  SHOT="$ORIENTATION-$SHOTS-$1"
  still_shot "$SHOT"
  local height
  read -r _ _ height < <(page_position "$SHOT")
  [ -n "$height" ] || road_fail "$ORIENTATION: the stripes do not show ($SHOT.png)"
  SCALE=$(awk -v h="$height" 'BEGIN { printf "%.2f\n", h / 100 }')
}

# True when the stripes reach the window's right edge, halfway down and near the bottom (above the quick
# panel's button): the page fills the width rather than standing shrunk in a corner.
fills_width() {
  local size w h y
  size=$(road_window_size)
  w=${size%x*}; h=${size#*x}
  for y in $((h / 2)) $((h - 90)); do
    road_pixel "$SHOT" $((w - 6)) "$y" | awk '{ exit !($3 > 0.46 && $3 < 0.54 && $1 < 0.85 && $2 < 0.85) }' || return 1
  done
}

# test: an awk condition on the numbers a, b.
holds() { awk -v a="$1" -v b="$2" "BEGIN { exit !($3) }"; }

walk() {
  ORIENTATION=$1
  local size w h x y travel steps pause out
  size=$(road_window_size)
  w=${size%x*}; h=${size#*x}
  x=$((w / 2)); y=$((h / 2 + 40))
  scale_now start  # the stripes show
  for pinch_in in "80 4 0.02" "225 20 0.05" "225 4 0.02" "80 20 0.05"; do
    read -r travel steps pause <<< "$pinch_in"
    # From the page's width (a long pinch in brings it back there) out to about three times it.
    pinch "$x" "$y" -300 10 0.03
    sleep 0.5
    pinch "$x" "$y" 120 12 0.04
    scale_now out
    out=$SCALE
    holds "$out" 0 'a > 2.4 && a < 3.4' || road_fail "$ORIENTATION: a pinch out by 120 left the page at ${out}x, not about 3x ($SHOT.png)"
    fills_width || road_fail "$ORIENTATION: after a pinch out the page does not fill the window's width ($SHOT.png)"
    pinch "$x" "$y" "-$travel" "$steps" "$pause"
    scale_now "in-$travel-$steps"
    echo "$ORIENTATION: pinched out to ${out}x, a pinch in by $travel in $steps moves left it at ${SCALE}x"
    holds "$SCALE" "$out" 'a < b * 0.75' ||
      road_fail "$ORIENTATION: a pinch in by $travel ($steps moves) did not zoom out: ${out}x became ${SCALE}x ($SHOT.png)"
    holds "$SCALE" 0 'a > 0.97' ||
      road_fail "$ORIENTATION: a pinch in by $travel left the page at ${SCALE}x, below the width it fits ($SHOT.png)"
    fills_width || road_fail "$ORIENTATION: after a pinch in by $travel the page does not fill the window's width ($SHOT.png)"
    if [ "$travel" = 225 ]; then
      holds "$SCALE" 0 'a < 1.1' || road_fail "$ORIENTATION: a pinch in by 225 left the page at ${SCALE}x, not back at its width"
    fi
  done
}

road_start_browser "$program"
road_answer_agreement
road_open_address "127.0.0.1:$port/stripes.html"
stripes_shown() { road_shot stripes && page_position stripes > /dev/null; }
road_wait_for 30 stripes_shown || road_fail "the stripes page did not show"
ORIENTATION=portrait

scale_now first
holds "$SCALE" 0 'a > 0.97 && a < 1.03' || road_fail "the page is not at its natural scale at first ($SCALE, $SHOT.png)"
walk portrait
road_key ctrl+r
sleep 1.5
road_window_is 1024x768 || road_fail "the window did not turn to landscape"
walk landscape
echo "PASS"
