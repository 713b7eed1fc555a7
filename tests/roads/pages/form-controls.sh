#!/usr/bin/env bash
# A form in a page, used in the window: a <select> opens its list beside it and the chosen option becomes
# the field's value, a text field takes typing, a file input offers the pictures to pick one, a script's
# alert shows as an alert whose button lets the page go on, and a colour field offers its named colours on
# every tap: a chosen one becomes its value, a tap beside the list leaves it. Afterwards the browser's own
# "…" menu still opens.
source "$(dirname "$0")/../road-lib.sh"
road_init "$0" "$@"
program=$1
PAGE_TOP=98  # the page's top edge in the portrait window, under the tab strip and the tool bar
# Where the controls show: the list's third option, the picker's first picture, the alert's button, the
# colour list's blue and green, the tool bar's "…" button.
CHERRY_X=240 CHERRY_Y=457
PICTURE_X=475 PICTURE_Y=96
ALERT_OK_X=384 ALERT_OK_Y=552
BLUE_X=240 BLUE_Y=551
GREEN_X=240 GREEN_Y=499
MENU_X=741 MENU_Y=76

# The page reports each answer to the server (its log) and colours its status strip.
mkdir "$ROAD_WORK/site"
cat > "$ROAD_WORK/site/form.html" <<'HTML'
<html><head><title>Form road</title><style>
body { margin: 0; font: 24px sans-serif }
.row { position: absolute; left: 40px; width: 400px; height: 60px; font-size: 24px }
</style></head><body>
<div id="status" style="position:absolute;left:0;top:0;width:100%;height:100px;background:#888"></div>
<select id="fruit" class="row" style="top:150px" onchange="report('select', this.value)">
<option>Apple</option><option>Banana</option><option>Cherry</option></select>
<input id="name" class="row" style="top:250px" oninput="report('text', this.value)">
<input id="file" type="file" class="row" style="top:350px"
 onchange="report('file', this.files.length ? this.files[0].name : '')">
<button id="say" class="row" style="top:450px" onclick="alert('Hello from the page'); report('alert', 'answered')">Say hello</button>
<input id="paint" type="color" class="row" style="top:550px" value="#ff0000"
 oninput="report('picked', this.value)" onchange="report('colour', this.value)">
<script>
var colours = { select: '#c00000', text: '#c0c000', file: '#00a000', alert: '#0000c0' };
function report(kind, value) {
  document.getElementById('status').style.background = colours[kind] || value;
  new Image().src = 'report?' + kind + '=' + encodeURIComponent(value);
}
</script></body></html>
HTML
port=$(road_serve_folder "$ROAD_WORK/site")
log="$ROAD_WORK/http-$port.log"
reported() { grep -q "GET /report?$1 " "$log"; }
# The status strip's colour (r g b) as last drawn.
status_is() { road_shot status; road_pixel status 700 150 | awk -v want="$1" '
  { split(want, w, " "); exit !(($1 - w[1])^2 + ($2 - w[2])^2 + ($3 - w[3])^2 < 0.03) }'; }

# A picture for the file input, where the image picker looks.
home=$(road_fresh_home home)
mkdir -p "$home/Media/DCIM/100APPLE"
convert -size 64x64 xc:orange "$home/Media/DCIM/100APPLE/IMG_0001.png"

road_start_browser "$program" --home "$home"
road_answer_agreement
road_open_address "127.0.0.1:$port/form.html"
road_wait_for 30 status_is "0.53 0.53 0.53" || road_fail "the form page did not show"

# The list: a tap on the field opens its options; the third is chosen.
road_shot before-list
road_click 200 $((PAGE_TOP + 180))
sleep 1
road_shot list
[ "$(road_changed_pixels before-list list)" -gt 2000 ] || road_fail "no list opened for the <select>"
road_click "$CHERRY_X" "$CHERRY_Y"
road_wait_for 10 reported "select=Cherry" || road_fail "the chosen option did not become the field's value"
road_wait_for 10 status_is "0.75 0 0" || road_fail "the page did not show the choice"

# The text field takes typing.
road_click 200 $((PAGE_TOP + 280))
sleep 0.5
road_type "hello"
road_wait_for 10 reported "text=hello" || road_fail "the text field did not take the typing"

# The file input offers the pictures; the one there is picked.
road_shot before-picker
road_click 117 $((PAGE_TOP + 368))
sleep 1
road_shot picker
[ "$(road_changed_pixels before-picker picker)" -gt 2000 ] || road_fail "no picker opened for the file input"
road_click "$PICTURE_X" "$PICTURE_Y"
road_wait_for 10 reported "file=IMG_0001.png" || road_fail "the picked picture did not reach the file input"

# The alert shows; its button lets the page's script go on.
road_shot before-alert
road_click 200 $((PAGE_TOP + 480))
sleep 1
road_shot alert
[ "$(road_changed_pixels before-alert alert)" -gt 2000 ] || road_fail "the page's alert did not show"
reported "alert=answered" && road_fail "the page went on before its alert was answered"
road_click "$ALERT_OK_X" "$ALERT_OK_Y"
road_wait_for 10 reported "alert=answered" || road_fail "the alert's button did not let the page go on"
road_wait_for 10 status_is "0 0 0.75" || road_fail "the page did not show it went on"

# The colour field: each tap opens its colours beside it; the chosen one becomes its value (the strip takes
# it), and a tap beside the list leaves the value as it was.
colour_list_opens() {
  road_shot "before-$1"
  road_click 200 $((PAGE_TOP + 580))
  sleep 1
  road_shot "$1"
  [ "$(road_changed_pixels "before-$1" "$1")" -gt 2000 ] || road_fail "no colours opened for the colour field ($1)"
}
colour_list_opens colours-blue
road_click "$BLUE_X" "$BLUE_Y"
road_wait_for 10 reported "picked=%230000ff" || road_fail "choosing blue gave the colour field no input event"
road_wait_for 10 reported "colour=%230000ff" || road_fail "choosing blue gave the colour field no change event"
road_wait_for 10 status_is "0 0 1" || road_fail "the page did not show blue"
colour_list_opens colours-green
road_click "$GREEN_X" "$GREEN_Y"
road_wait_for 10 reported "colour=%23008000" || road_fail "the second tap's choice did not reach the colour field"
road_wait_for 10 status_is "0 0.5 0" || road_fail "the page did not show green"
colour_list_opens colours-left
reports=$(grep -c "GET /report?" "$log")
road_click 700 900
sleep 1
road_shot colours-gone
[ "$(road_changed_pixels colours-left colours-gone)" -gt 2000 ] || road_fail "a tap beside the colours did not close them"
[ "$(grep -c "GET /report?" "$log")" = "$reports" ] || road_fail "closing the colours changed the colour field"
status_is "0 0.5 0" || road_fail "closing the colours changed what the page shows"
colour_list_opens colours-again
road_click 700 900
sleep 1

# The browser's own "…" menu still opens.
road_shot before-menu
road_click "$MENU_X" "$MENU_Y"
menu_open() { road_shot menu; [ "$(road_changed_pixels before-menu menu)" -gt 2000 ]; }
road_wait_for 10 menu_open || road_fail "the \"…\" menu did not open after the form"
echo "PASS"
