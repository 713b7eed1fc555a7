# A private X server for tests that drive a program through X input (sourced by test scripts).

XSERVER_PID=

# display_start FOLDER GEOMETRY: starts Xvfb with one screen of GEOMETRY (WIDTHxHEIGHTxDEPTH), its files in
# FOLDER, and exports DISPLAY for the programs started after it. Returns 1 when no server came up (its log is
# FOLDER/xvfb.log).
# The server picks a free display number itself, so tests started side by side never share one. It does not
# reset when its last client leaves (a program connecting during a reset is turned away), and it has no key
# repeat (a key xdotool holds a little long on a loaded machine is still one key).
display_start() {
  local folder=$1 geometry=$2
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset -r 3> "$folder/display" 2> "$folder/xvfb.log" &
  XSERVER_PID=$!
  local _
  for _ in $(seq 200); do
    [ -s "$folder/display" ] && break
    kill -0 "$XSERVER_PID" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$folder/display" ] || return 1
  export DISPLAY=":$(head -1 "$folder/display")"
  unset XAUTHORITY
}
