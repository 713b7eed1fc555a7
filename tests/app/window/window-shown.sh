#!/usr/bin/env bash
# kesu-browser --window under a private X server: the first-start alert is clicked away, the address bar
# clicked, a loopback address typed and Return pressed; a screenshot shows the page in its tab. A click
# into the page's text field, typing and Return submit its form; the idle window's interface thread uses under 2 % of a
# core; wheel turns scroll the page and a Ctrl+drag zooms it; the session's SIGTERM closes it and the application terminates with its
# state saved.
set -uo pipefail
program=$1
command -v Xvfb > /dev/null && command -v xdotool > /dev/null && command -v import > /dev/null ||
  { echo "SKIP: Xvfb, xdotool and ImageMagick are needed"; exit 77; }
work=$(mktemp -d)
server=
browser=
xserver=
cleanup() {
  [ -n "$browser" ] && kill "$browser" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../../support/private-display.sh"
display_start "$work" 1024x1100x24 || { echo "FAIL: no X server could be started"; exit 1; }
xserver=$XSERVER_PID
fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$work/out.txt" 2>/dev/null
  exit 1
}

# The site: a form field on top of a long striped page.
mkdir "$work/site"
{
  printf '<html><head><title>Kesu window test</title></head><body style="margin:0">'
  printf '<form action="page.html"><input name="q" style="width:300px;height:40px;font-size:20px"></form>'
  for i in $(seq 200); do
    printf '<p style="margin:0;height:30px;background:%s">Line %d</p>' "$([ $((i % 2)) = 0 ] && echo '#fff' || echo '#ddd')" "$i"
  done
  printf '</body></html>'
} > "$work/site/page.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" > /dev/null 2>&1 &
server=$!

# The video component's local media server on a port free now, never the program's own one, so that this
# run and a program already running beside it do not meet.
media_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/home/Library/Preferences"
python3 -c 'import plistlib, sys; plistlib.dump({"KesuEngineMediaServerPort": int(sys.argv[2])}, open(sys.argv[1], "wb"))' \
  "$work/home/Library/Preferences/com.kesu.browser.plist" "$media_port"

"$program" --window --home "$work/home" > "$work/out.txt" 2>&1 &
browser=$!
# Searched again until it shows: one search fails outright when another window goes away meanwhile.
window=
for _ in $(seq 120); do
  # The program's window on the screen (its pages' own windows of the same name lie far off the screen).
  for id in $(xdotool search --onlyvisible --name '^kesu-browser$' 2>/dev/null); do
    xdotool getwindowgeometry --shell "$id" 2>/dev/null |
      awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { exit !(x >= 0 && y >= 0) }' && { window=$id; break; }
  done
  [ -n "$window" ] && break
  kill -0 "$browser" 2>/dev/null || break
  sleep 0.25
done
[ -n "$window" ] || fail "no window appeared"
shot() { import -window root -crop 768x1024+0+0 "$work/$1.png"; }
# The mean brightness (0..1) of a part of the last screenshot.
brightness() { convert "$work/$1.png" -crop "$2" -colorspace gray -format '%[fx:mean]' info:; }

# The colour (r,g,b in 0..1) of one pixel of the last screenshot.
pixel() { convert "$work/$1.png" -crop "1x1+$2+$3" -format '%[fx:r] %[fx:g] %[fx:b]' info:; }
# The start page's first utility site: its logo's blue mark under the bars.
startPageShown() { shot start; pixel start 50 158 | awk '{ exit !($3 > 0.8 && $1 < 0.4) }'; }
# The agreement alert of a first start (a dark blue box) shows a second after the window, later on a
# loaded machine; it is clicked away once it shows.
for _ in $(seq 60); do
  sleep 0.5
  shot alert
  pixel alert 300 400 | awk '{ exit !($1 < 0.3 && $3 > $1) }' && break
done
xdotool mousemove --window "$window" 384 707 click 1
# Typing starts once the start page shows.
for _ in $(seq 60); do startPageShown && break; sleep 0.5; done
startPageShown || fail "the start page did not show"
xdotool mousemove --window "$window" 450 78 click 1
sleep 0.3
xdotool type --window "$window" --delay 10 "127.0.0.1:$port/page.html"
xdotool key --window "$window" Return
# The page shows once loaded: white and light grey stripes where the dimmed alert background was.
# (The start page is light too: its first utility site's blue mark must have gone.)
pageShown() {
  awk -v b="$(brightness loaded 768x800+0+200)" 'BEGIN { exit !(b > 0.85) }' &&
    pixel loaded 50 158 | awk '{ exit !($1 > 0.8 && $3 > 0.8) }'
}
for _ in $(seq 120); do
  sleep 0.5
  shot loaded
  pageShown && break
done
pageShown || fail "the page did not show"
# The tab strip shows the page's tab: a light tab on the dark strip.
awk -v b="$(brightness loaded 150x20+10+28)" 'BEGIN { exit !(b > 0.6) }' || fail "no tab for the page"

# Into the page's field: typing, a correction, Return submits the form.
xdotool mousemove --window "$window" 100 112 click 1
sleep 2
xdotool type --window "$window" --delay 10 "helloo"
xdotool key --window "$window" BackSpace Return
sleep 2

# Idle: once the page has settled (WebKit fades its scroll bars), ten seconds of the interface's thread use
# under 2 % of a core (20 ticks of 10 ms; an idle run takes 5 to 9, one redraw a frame would take hundreds):
# nothing redraws on a timer. (The video component's engine keeps its own short timers on its threads.) On a
# loaded machine the work after the form's submission can reach into the first windows, and the same work
# costs more CPU time, so up to six windows are measured; a timer that keeps redrawing fails every one.
ticks() { awk '{print $14 + $15}' "/proc/$browser/task/$browser/stat"; }
sleep 5
for _ in 1 2 3 4 5 6; do
  before=$(ticks); sleep 10; after=$(ticks)
  echo "CPU of the interface thread while idle: $((after - before)) ticks of 10 ms in 10 s"
  [ $((after - before)) -lt 20 ] && break
done
[ $((after - before)) -lt 20 ] || fail "the idle window kept the CPU busy ($((after - before)) ticks in 10 s)"

shot top
xdotool mousemove --window "$window" 384 600 click 5 click 5 click 5
# The scrolled picture shows once the page has drawn it (later on a loaded machine).
for _ in $(seq 20); do
  sleep 0.5
  shot scrolled
  changed=$(compare -metric AE "$work/top.png" "$work/scrolled.png" null: 2>&1)
  [ "${changed%%.*}" -gt 10000 ] 2>/dev/null && break
done
echo "wheel changed $changed pixels"
[ "${changed%%.*}" -gt 10000 ] 2>/dev/null || fail "the wheel did not scroll the page"

# Ctrl+drag to the right spreads two fingers about the press: the page is drawn larger.
xdotool mousemove --window "$window" 384 600 keydown ctrl mousedown 1 \
  mousemove --window "$window" 414 600 mousemove --window "$window" 444 600 mouseup 1 keyup ctrl
for _ in $(seq 20); do
  sleep 0.5
  shot pinched
  changed=$(compare -metric AE "$work/scrolled.png" "$work/pinched.png" null: 2>&1)
  [ "${changed%%.*}" -gt 10000 ] 2>/dev/null && break
done
echo "pinch changed $changed pixels"
[ "${changed%%.*}" -gt 10000 ] 2>/dev/null || fail "Ctrl+drag did not zoom the page"

kill -TERM "$browser"
for _ in $(seq 100); do kill -0 "$browser" 2>/dev/null || break; sleep 0.1; done
wait "$browser"; status=$?; browser=
[ "$status" = 0 ] || fail "the program ended with $status"
grep -q "page \"Kesu window test\" at http://127.0.0.1:$port/page.html?q=hello$" "$work/out.txt" ||
  fail "the form was not submitted with the typed text"
grep -q "the application terminated" "$work/out.txt" || fail "no termination"
grep -q "kAgreementAlertShown" "$work/home/Library/Preferences/com.kesu.browser.plist" ||
  fail "the settings were not saved"
echo "PASS"
