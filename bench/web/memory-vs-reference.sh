#!/usr/bin/env bash
# Memory of open tabs beside the reference WebKitGTK browser (Debian's epiphany-browser): both programs
# start on a fresh private profile, in one D-Bus session under a private X server, and show the same
# loopback pages: first one tab, then five tabs of five different pages. Once the loads have settled the
# script prints, for each program, the PSS of its whole process tree (the program, WebKit's network and
# web processes and whatever else it started) and how many web processes it runs, and the time from its
# start to the first page drawn in its window.
#
# Usage: memory-vs-reference.sh BUILD_DIR   (bench/web/setup-memory-bench.sh installs the reference)
# Goal: one tab at most 1.2 × the reference's PSS; each further tab at most 1.2 × what a further tab
# costs the reference.
set -uo pipefail
source "$(dirname "$0")/reference-bench-lib.sh"
reference_bench_start "$0" "$@"

# ---- the pages: five documents, each with a banner of its own colour over text and a picture ----
site="$ROAD_WORK/site"
mkdir -p "$site"
colours=("#c0392b" "#27ae60" "#2e86c1" "#8e44ad" "#d4ac0d")
for i in 1 2 3 4 5; do
  {
    printf '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Page %d</title>' "$i"
    printf '<style>body{margin:0;font-family:sans-serif}#banner{height:260px;background:%s}' "${colours[$((i - 1))]}"
    printf 'p{margin:8px 16px;line-height:1.4}</style></head><body><div id="banner"></div><h1>Page %d</h1>' "$i"
    for n in $(seq 60); do
      printf '<p>Paragraph %d of page %d: some text with <a href="#p%d">a link</a>, <b>bold</b> and ' "$n" "$i" "$n"
      printf '<i>italic</i> words, as a news article has.</p>'
    done
    printf '<script>document.body.dataset.ready = "1";</script></body></html>'
  } > "$site/page$i.html"
done
# Each page on a site of its own (127.0.0.1 to 127.0.0.5, all loopback), as tabs of different pages are.
port=$(road_free_port)
for i in 1 2 3 4 5; do
  python3 -m http.server "$port" --bind "127.0.0.$i" --directory "$site" > "$ROAD_WORK/http-$i.log" 2>&1 &
  ROAD_BACKGROUND+=($!)
done
for i in 1 2 3 4 5; do
  road_wait_for 10 curl -s -o /dev/null "http://127.0.0.$i:$port/" || road_fail "no server on 127.0.0.$i:$port"
done
url() { echo "http://127.0.0.$1:$port/page$1.html"; }

# ---- measuring a process tree (tree_pids: the process and all its descendants) ----
# PSS of the tree in kB.
tree_pss() { tree_sum "$1" smaps_rollup '/^Pss:/ {print $2; exit}'; }
web_processes() {
  local n=0 pid
  for pid in $(tree_pids "$1"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "WebKitWebProces" ] && n=$((n + 1))
  done
  echo "$n"
}
# One line per process of the tree: its PSS in MB and its command.
tree_breakdown() {
  local pid kb
  for pid in $(tree_pids "$1"); do
    kb=$(awk '/^Pss:/ {print $2; exit}' "/proc/$pid/smaps_rollup" 2>/dev/null)
    [ -n "$kb" ] && printf '    %7.1f MB  %s\n' "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$(tr '\0' ' ' < "/proc/$pid/cmdline" | cut -c1-90)"
  done | sort -rn
}
# Waits until the tree's PSS changes by less than 1 % over three seconds (at most 40 s), then prints it.
settled_pss() {
  local last now steady=0 _
  last=$(tree_pss "$1")
  for _ in $(seq 40); do
    sleep 1
    now=$(tree_pss "$1")
    if awk -v a="$last" -v b="$now" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d < a / 100) }'; then
      steady=$((steady + 1))
      [ "$steady" -ge 3 ] && break
    else
      steady=0
    fi
    last=$now
  done
  echo "$now"
}

# ---- seeing a page drawn: its banner colour covers a part of the screen ----
screen_shot() { import -window root "$ROAD_WORK/$1.png"; }
colour_share() {
  convert "$ROAD_WORK/$1.png" -fuzz 4% -fill black +opaque "$2" -fill white -opaque "$2" \
    -colorspace gray -format '%[fx:mean]' info:
}
page_drawn() {
  screen_shot drawn
  awk -v s="$(colour_share drawn "${colours[$(($1 - 1))]}")" 'BEGIN { exit !(s > 0.05) }'
}
now_ms() { date +%s%3N; }

report() {
  printf '%-14s %-10s PSS %8.1f MB   web processes %2d\n' "$1" "$2" "$(awk -v k="$3" 'BEGIN { print k / 1024 }')" "$4"
}

# ---- kesu-browser ----
home=$(road_fresh_home kesu-home)
start=$(now_ms)
road_start_browser "$program" --home "$home"
kesu_pid=$ROAD_BROWSER
# The first page it draws is the start page, once the first start's agreement alert (which comes a
# second after the window) is answered.
road_answer_agreement
kesu_first=$(($(now_ms) - start))
road_open_address "$(url 1)"
road_wait_for 60 page_drawn 1 || road_fail "page 1 was not drawn in kesu-browser"
kesu_one=$(settled_pss "$kesu_pid"); kesu_one_web=$(web_processes "$kesu_pid")
kesu_one_tree=$(tree_breakdown "$kesu_pid")
for i in 2 3 4 5; do
  # The tab strip's add button follows the last of the i - 1 tabs, and stops at the strip's end.
  x=$(((i - 2) * 195 + 210 + 32)); [ "$x" -gt 662 ] && x=662
  road_click "$x" 45
  road_wait_for 30 road_start_page_shown || road_fail "tab $i did not open on the start page"
  road_open_address "$(url "$i")"
  road_wait_for 60 page_drawn "$i" || road_fail "page $i was not drawn in kesu-browser"
done
kesu_five=$(settled_pss "$kesu_pid"); kesu_five_web=$(web_processes "$kesu_pid")
road_shot kesu-five
road_stop_browser

# ---- the reference ----
profile="$ROAD_WORK/epiphany-profile"
mkdir -p "$profile" "$ROAD_WORK/epiphany-home"
export HOME="$ROAD_WORK/epiphany-home" XDG_CONFIG_HOME="$ROAD_WORK/epiphany-home/.config"
export XDG_DATA_HOME="$ROAD_WORK/epiphany-home/.local/share" XDG_CACHE_HOME="$ROAD_WORK/epiphany-home/.cache"
# WebKit's sandbox cannot start in a container (its web processes crash at once); without it the
# reference's tree only lacks the sandbox's helper processes.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
start=$(now_ms)
epiphany --profile="$profile" "$(url 1)" > "$ROAD_WORK/epiphany.txt" 2>&1 &
epiphany_pid=$!
ROAD_BACKGROUND+=("$epiphany_pid")
road_wait_for 60 page_drawn 1 || { tail -20 "$ROAD_WORK/epiphany.txt"; road_fail "page 1 was not drawn in epiphany"; }
epiphany_first=$(($(now_ms) - start))
epiphany_one=$(settled_pss "$epiphany_pid"); epiphany_one_web=$(web_processes "$epiphany_pid")
epiphany_one_tree=$(tree_breakdown "$epiphany_pid")
# A profile instance takes no remote calls: new tabs are opened in its window, with Ctrl+T and the address.
reference_window=$(xdotool search --onlyvisible --name 'Page 1' | head -1)
[ -n "$reference_window" ] || road_fail "no epiphany window"
for i in 2 3 4 5; do
  xdotool windowfocus --sync "$reference_window"
  xdotool key ctrl+t
  sleep 0.5
  xdotool type --delay 10 "$(url "$i")"
  xdotool key Return
  road_wait_for 60 page_drawn "$i" || road_fail "page $i was not drawn in epiphany"
done
epiphany_five=$(settled_pss "$epiphany_pid"); epiphany_five_web=$(web_processes "$epiphany_pid")
screen_shot epiphany-five
kill "$epiphany_pid" 2>/dev/null

echo
echo "first page drawn after start: kesu-browser ${kesu_first} ms (its start page, after the agreement alert), epiphany ${epiphany_first} ms"
report kesu-browser "one tab" "$kesu_one" "$kesu_one_web"
echo "$kesu_one_tree"
report kesu-browser "five tabs" "$kesu_five" "$kesu_five_web"
report epiphany "one tab" "$epiphany_one" "$epiphany_one_web"
echo "$epiphany_one_tree"
report epiphany "five tabs" "$epiphany_five" "$epiphany_five_web"
awk -v k1="$kesu_one" -v k5="$kesu_five" -v e1="$epiphany_one" -v e5="$epiphany_five" 'BEGIN {
  kt = (k5 - k1) / 4; et = (e5 - e1) / 4
  printf "one tab: %.2f × the reference (goal ≤ 1.2)\n", k1 / e1
  printf "each further tab: %.1f MB against %.1f MB, %.2f × (goal ≤ 1.2)\n", kt / 1024, et / 1024, (et > 0 ? kt / et : 0)
}'
if [ -n "${KESU_BENCH_SHOTS:-}" ]; then
  mkdir -p "$KESU_BENCH_SHOTS"
  cp "$ROAD_WORK/kesu-five.png" "$ROAD_WORK/epiphany-five.png" "$KESU_BENCH_SHOTS/"
fi
