#!/usr/bin/env bash
# Pages whose server forbids eval (Content-Security-Policy "script-src 'self' 'unsafe-inline'", as many
# sites send), used in the window in portrait and then, started afresh, in landscape. The tab starts on
# such a page: its tab shows the page's title, a tap on its field and typed keys fill the field, a tap on
# its button runs the button's handler, and a tap on its link opens the next page. Each page, the strict
# first one, the plain one after it and a second strict one, has the browser's window objects (_ksLMBr,
# _brdg_device, _bridgeLog) while it is parsed and once it has loaded, and the second strict page's call of
# the log object writes its line.
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/road-lib.sh"
road_init "$0" "$@"
source "$here/tour-lib.sh"
program=$1

site=$(road_site_folder)
# Every page reports what it sees to the server (its request log): the eval refusal, the window objects'
# types while parsed and at load, the field's text, the button's press.
report_script='<script>
function report(kind, value) { new Image().src = "/report?" + kind + "=" + encodeURIComponent(value); }
function objects() { return [typeof window._ksLMBr, typeof window._brdg_device, typeof window._bridgeLog].join(","); }
var page = location.pathname.replace(/\W/g, "");
try { eval("1"); report("eval-" + page, "allowed"); } catch (e) { report("eval-" + page, "refused"); }
report("parse-" + page, objects());
window.addEventListener("load", function () { report("load-" + page, objects()); });
</script>'
link_style='position:absolute;left:20px;top:20px;width:400px;height:60px;font-size:40px;display:block'
cat > "$site/strict.html" <<HTML
<html><head><title>Strict road</title>$report_script</head><body style="margin:0;font:24px sans-serif">
<a href="plain.html" style="$link_style">to the plain page</a>
<input id="field" style="position:absolute;left:20px;top:140px;width:400px;height:60px;font-size:30px"
 oninput="report('text', this.value)">
<button style="position:absolute;left:20px;top:260px;width:400px;height:60px;font-size:30px"
 onclick="report('button', 'pressed')">Press</button>
</body></html>
HTML
cat > "$site/plain.html" <<HTML
<html><head><title>Plain road</title>$report_script</head><body style="margin:0;font:24px sans-serif">
<a href="strict-again.html" style="$link_style">to the strict page</a>
</body></html>
HTML
cat > "$site/strict-again.html" <<HTML
<html><head><title>Strict again</title>$report_script
<script>window._bridgeLog.exec(JSON.stringify({action: "output", msg: "strict road log line"}));</script>
</head><body style="margin:0;font:24px sans-serif"><p>again</p></body></html>
HTML

# The folder served on a free port; pages whose name begins with "strict" come with the policy.
port=$(road_free_port)
python3 - "$port" "$site" > "$ROAD_WORK/http-$port.log" 2>&1 <<'PY' &
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        if self.path.startswith("/strict"):
            self.send_header("Content-Security-Policy", "script-src 'self' 'unsafe-inline'")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])),
                                         functools.partial(Handler, directory=sys.argv[2]))
server.serve_forever()
PY
road_await_server $! "$port" /plain.html
log="$ROAD_WORK/http-$port.log"

# The server's log from the walk's start on.
LOG_FROM=1
walk_log() { tail -n "+$LOG_FROM" "$log"; }
reported() { walk_log | grep -q "GET /report?$1 "; }
# The page's report KIND has come, with VALUE: a failure names what the page reported instead.
expect_report() {
  local what=$1 kind=$2 value=$3
  road_wait_for 20 reported "$kind=[^ &][^ &]*" || road_fail "$ORIENTATION: $what: the page reported no $kind"
  reported "$kind=$value" ||
    road_fail "$ORIENTATION: $what: the page reported $(walk_log | grep -o "GET /report?$kind=[^ ]*" | tail -1)"
}
objects='object%2Cobject%2Cobject'
# The tab strip shows TITLE (the program's listing of what it shows).
tab_shows() { tour_tree && [ -n "$(tour_find "$1")" ]; }

walk() {
  ORIENTATION=$1
  LOG_FROM=$(($(wc -l < "$log") + 1))
  road_open_address "127.0.0.1:$port/strict.html"
  expect_report "the first page" load-stricthtml "$objects"
  expect_report "the first page" eval-stricthtml refused
  expect_report "the first page" parse-stricthtml "$objects"
  road_wait_for 20 tab_shows "Strict road" || road_fail "$ORIENTATION: the tab does not show the page's title"
  # The field: a tap, then typing.
  road_click 200 $((PAGE_TOP + 170))
  sleep 0.5
  road_type "hello"
  road_wait_for 10 reported "text=hello" || road_fail "$ORIENTATION: the field did not take the typing"
  road_click 200 $((PAGE_TOP + 290))
  road_wait_for 10 reported "button=pressed" || road_fail "$ORIENTATION: the button's handler did not run"
  road_click 200 $((PAGE_TOP + 50))
  expect_report "the plain page after it" load-plainhtml "$objects"
  expect_report "the plain page after it" parse-plainhtml "$objects"
  road_wait_for 20 tab_shows "Plain road" || road_fail "$ORIENTATION: the link did not open the plain page"
  road_click 200 $((PAGE_TOP + 50))
  expect_report "the second strict page" load-strictagainhtml "$objects"
  expect_report "the second strict page" eval-strictagainhtml refused
  expect_report "the second strict page" parse-strictagainhtml "$objects"
  road_wait_for 10 road_logged "strict road log line" || road_fail "$ORIENTATION: the second strict page's log call wrote nothing"
}

# Portrait: the page's top edge is under the tab strip and the tool bar.
PAGE_TOP=98
road_start_browser "$program"
road_answer_agreement
walk portrait
road_stop_browser

# Landscape, in a program started afresh, so that its tab starts on the strict page again.
: > "$ROAD_WORK/out.txt"
road_start_browser "$program" --home "$(road_fresh_home landscape-home)"
road_answer_agreement
road_key ctrl+r
road_wait_for 10 road_window_is 1024x768 || road_fail "Ctrl+R did not turn the window"
PAGE_TOP=92
walk landscape
echo "PASS"
