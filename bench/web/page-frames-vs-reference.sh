#!/usr/bin/env bash
# How smoothly a page's moving content reaches the window, beside the reference WebKitGTK browser (Debian's
# epiphany-browser) under the same private X server: a page playing a 25 fps video, a page running a CSS
# animation, and a still page. For each program and page the script records the screen where the moving
# area shows (ffmpeg's x11grab, 25 pictures a second for a few seconds), counts the distinct pictures of
# that area per second, and prints the processor time the program's whole process tree (the program and
# the engine's processes) took meanwhile, in per cent of one core.
#
# Usage: page-frames-vs-reference.sh BUILD_DIR [SECONDS]   (bench/web/setup-memory-bench.sh installs the
# reference)
# Goal: the video at least 20 distinct pictures a second and at least 0.8 × the reference's rate; the
# still page at most 1 % of a core.
set -uo pipefail
command -v ffmpeg > /dev/null || { echo "ffmpeg is needed"; exit 77; }
source "$(dirname "$0")/reference-bench-lib.sh"
reference_bench_start "$0" "$@"
seconds=${2:-8}

# ---- the pages: each on a magenta ground (which shows where the page lies on the screen), its moving
# area 480 × 270 at (20, 20) of the page ----
site="$ROAD_WORK/site"
mkdir -p "$site"
road_make_moving_clip "$site/clip.mp4" 60
page() {
  printf '<!DOCTYPE html><html><head><meta charset="utf-8"><title>%s</title><style>body{margin:0;background:#f0f}' "$1"
  printf '#area{position:absolute;left:20px;top:20px;width:480px;height:270px}%s</style></head><body>%s</body></html>' "$2" "$3"
}
page video "" '<video id="area" src="clip.mp4" autoplay muted loop controls></video>' > "$site/video.html"
page animation '#area{background:#222;overflow:hidden}#box{width:80px;height:270px;background:#fc0;animation:move 2s linear infinite}@keyframes move{from{transform:translateX(0)}to{transform:translateX(400px)}}' \
  '<div id="area"><div id="box"></div></div>' > "$site/animation.html"
page still "" '<div id="area" style="background:#fff"><p>A page that does not move.</p></div>' > "$site/still.html"
port=$(road_serve_folder "$site")
url() { echo "http://127.0.0.1:$port/$1.html"; }

# ---- measuring ----
# Processor ticks (user and system) of a process and all its descendants.
tree_ticks() { tree_sum "$1" stat '{ sub(/^.*\) /, ""); print $12 + $13 }'; }
# The page's top left on the screen: the top left of the magenta ground, "X Y".
page_origin() {
  import -window root "$ROAD_WORK/origin.png"
  convert "$ROAD_WORK/origin.png" -fuzz 3% -fill black +opaque '#ff00ff' -fill white -opaque '#ff00ff' \
    -format '%@' info: | awk -F'[x+]' '$1 > 100 && $2 > 100 { print $3, $4; ok = 1 } END { exit !ok }'
}
# The moving area shown: whether two pictures of it taken a second apart differ.
area_moves() {
  local x=$1 y=$2
  import -window root -crop "400x180+$((x + 40))+$((y + 40))" +repage "$ROAD_WORK/a.png"
  sleep 1
  import -window root -crop "400x180+$((x + 40))+$((y + 40))" +repage "$ROAD_WORK/b.png"
  [ "$(road_changed_pixels a b)" -gt 100 ] 2>/dev/null
}
# measure NAME PID PAGE: records the page's area for $seconds and prints distinct pictures a second and
# the tree's processor use.
measure() {
  local name=$1 pid=$2 what=$3 x y before after rate cpu hz
  read -r x y < <(road_wait_for 60 page_origin) || road_fail "$name: the $what page did not show"
  # The video plays by itself; a tap while it is still starting would pause it, so the tap comes only
  # when it has not moved for a while.
  if [ "$what" = video ] && ! road_wait_for 9 area_moves "$x" "$y"; then
    # The video waits for a tap on its play control; the pointer then leaves it, so its controls go.
    xdotool mousemove $((x + 260)) $((y + 155)) click 1
    sleep 0.5
    xdotool mousemove 0 0
    road_wait_for 20 area_moves "$x" "$y" || road_fail "$name: the video did not play"
  fi
  sleep 4  # the controls fade, the page settles
  hz=$(getconf CLK_TCK)
  before=$(tree_ticks "$pid")
  local started=$(date +%s.%N)
  if [ "$what" = still ]; then
    sleep "$seconds"
    rate=0
  else
    rate=$(road_pictures_per_second "$name-$what" 400 180 $((x + 40)) $((y + 40)) "$seconds") ||
      road_fail "$name: ffmpeg did not record"
  fi
  after=$(tree_ticks "$pid")
  cpu=$(awk -v a="$before" -v b="$after" -v hz="$hz" -v t="$(road_seconds_since "$started")" \
    'BEGIN { printf "%.1f", 100 * (b - a) / hz / t }')
  printf '%-13s %-10s %5s distinct pictures/s   CPU %6s %% of a core\n' "$name" "$what" "$rate" "$cpu"
  echo "$name $what $rate $cpu" >> "$ROAD_WORK/figures"
}

# ---- kesu-browser ----
road_start_sound
road_start_browser "$program"
kesu_pid=$ROAD_BROWSER
road_answer_agreement
for what in video animation still; do
  road_open_address "$(url "$what")"
  measure kesu-browser "$kesu_pid" "$what"
done
road_stop_browser

# ---- the reference ----
mkdir -p "$ROAD_WORK/epiphany-home"
export HOME="$ROAD_WORK/epiphany-home" XDG_CONFIG_HOME="$ROAD_WORK/epiphany-home/.config"
export XDG_DATA_HOME="$ROAD_WORK/epiphany-home/.local/share" XDG_CACHE_HOME="$ROAD_WORK/epiphany-home/.cache"
# WebKit's sandbox cannot start in a container (its web processes crash at once).
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
for what in video animation still; do
  # A fresh profile for each page: no restored session.
  mkdir -p "$ROAD_WORK/epiphany-$what"
  epiphany --profile="$ROAD_WORK/epiphany-$what" "$(url "$what")" > "$ROAD_WORK/epiphany-$what.txt" 2>&1 &
  epiphany_pid=$!
  ROAD_BACKGROUND+=("$epiphany_pid")
  measure epiphany "$epiphany_pid" "$what"
  kill "$epiphany_pid" 2>/dev/null
  wait "$epiphany_pid" 2>/dev/null
done

echo
awk '{ rate[$1 " " $2] = $3; cpu[$1 " " $2] = $4 } END {
  k = rate["kesu-browser video"]; e = rate["epiphany video"]
  printf "video: %.1f distinct pictures/s (goal ≥ 20), %.2f × the reference (goal ≥ 0.8)\n", k, (e > 0 ? k / e : 0)
  printf "still page: %.1f %% of a core (goal ≤ 1)\n", cpu["kesu-browser still"]
}' "$ROAD_WORK/figures"
