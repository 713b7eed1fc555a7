# The screen tour's helpers (sourced after road-lib.sh): find what the window shows through the program's
# view tree listing (SIGUSR2 writes it to $KESU_VIEW_TREE_FILE), tap views by their text or class, and take
# one picture per screen with the mechanical checks of each screen.
#
# A listing line: <depth> <class> <x> <y> <width> <height> [control] [clipped] ["text"], in points of the
# window as it shows (portrait or landscape); the first line is "screen <width> <height>". Sourced after
# road_init, before the program starts: the program writes its listing into the work folder.

TOUR_TREE="$ROAD_WORK/view-tree.txt"
export KESU_VIEW_TREE_FILE="$TOUR_TREE"
TOUR_PICTURES=
TOUR_ORIENTATION=portrait
TOUR_PREVIOUS=
TOUR_PROBLEMS=()
TOUR_KEYS=

# Sets up the pictures folder and the list of localization keys whose text differs from the key (a text
# shown equal to one of them is a key shown raw).
tour_init() {
  TOUR_PICTURES=$1
  local resources=$2
  rm -rf "$TOUR_PICTURES"
  mkdir -p "$TOUR_PICTURES"
  TOUR_KEYS="$ROAD_WORK/keys.txt"
  {
    sed -n 's/^"\([^"]*\)" *= *"\([^"]*\)";.*/\1\t\2/p' "$resources/zh-Hans.lproj/Localizable.strings"
    # key/string pairs of the plist table, one pair a line
    tr -d '\n' < "$resources/LocalString_zh-Hans.plist" |
      grep -o '<key>[^<]*</key>[[:space:]]*<string>[^<]*</string>' |
      sed 's/<key>\([^<]*\)<\/key>[[:space:]]*<string>\([^<]*\)<\/string>/\1\t\2/'
  } | awk -F '\t' '$1 != $2 && length($1) > 3 { print $1 }' | sort -u > "$TOUR_KEYS"
}

# Writes the listing of what the window shows now.
tour_tree() {
  rm -f "$TOUR_TREE"
  kill -USR2 "$ROAD_BROWSER" 2>/dev/null || road_fail "the program is gone"
  # A busy program answers late on a loaded machine: wait up to 30 s.
  local _
  for _ in $(seq 600); do
    [ -s "$TOUR_TREE" ] && return 0
    sleep 0.05
  done
  road_fail "no view tree was written"
}

# The centre "x y" of the first shown, unclipped view whose text is TEXT (exactly), or whose class ends in
# CLASS with --class; the Nth such view with a third argument (1 = the first). Empty when none. A view whose
# centre lies outside the window (a closed panel's copy parked beside it) is not shown.
tour_find() {
  local mode=text
  [ "$1" = "--class" ] && { mode=class; shift; }
  local want=$1 nth=${2:-1}
  awk -v mode="$mode" -v want="$want" -v nth="$nth" '
    NR == 1 { W = $2; H = $3; next }
    / clipped( |$)/ { next }
    {
      cx = $3 + $5 / 2; cy = $4 + $6 / 2
      if (cx < 0 || cy < 0 || cx >= W || cy >= H) next
      if (mode == "class") {
        n = length($2) - length(want)
        if (n < 0 || substr($2, n + 1) != want || (n > 0 && substr($2, n - 1, 2) != "::")) next
      } else {
        q = index($0, "\"")
        if (!q) next
        t = substr($0, q + 1, length($0) - q - 1)
        gsub(/\\"/, "\"", t)
        if (t != want) next
      }
      if ($5 <= 0 || $6 <= 0) next
      if (++seen == nth) { printf "%d %d\n", cx, cy; exit }
    }' "$TOUR_TREE"
}

# The centre "x y" of the Nth button (1 = the first) among the children of the view whose class ends in
# CLASS (a player's control bar or side panel), after a fresh listing, while it lies in the window; empty
# otherwise.
tour_child_button() {
  tour_tree
  awk -v class="$1" -v nth="$2" 'NR == 1 { W = $2; H = $3; next }
    $2 ~ (class "$") { depth = $1; n = 0; next }
    depth != "" && $1 <= depth { depth = "" }
    depth != "" && $1 == depth + 1 && $2 == "platform::Button" && ++n == nth {
      x = $3 + $5 / 2; y = $4 + $6 / 2
      if (x > 0 && y > 0 && x < W && y < H) printf "%d %d\n", x, y
      exit }' "$TOUR_TREE"
}

# Taps the view tour_find names (after a fresh listing); fails when it is not shown.
tour_tap() {
  tour_tree
  local at
  at=$(tour_find "$@")
  [ -n "$at" ] || road_fail "nothing to tap: $* (on the screen after ${TOUR_PREVIOUS:-the start})"
  # shellcheck disable=SC2086
  road_click $at
}

# True when a view with that text (or class, with --class) is shown now.
tour_shows() {
  tour_tree
  [ -n "$(tour_find "$@")" ]
}

# Waits until the window's picture holds still (animations over) for up to five seconds.
tour_settle() {
  local _ a=settle-a b=settle-b
  road_shot "$a"
  for _ in $(seq 20); do
    sleep 0.25
    road_shot "$b"
    [ "$(road_changed_pixels "$a" "$b")" -lt 20 ] 2>/dev/null && return 0
    cp "$ROAD_WORK/$b.png" "$ROAD_WORK/$a.png"
  done
}

tour_problem() {
  echo "PROBLEM: $*"
  TOUR_PROBLEMS+=("$*")
}

# Takes the picture of a screen (NAME-orientation.png) and checks it: it differs from the screen before,
# no text is a localization key shown raw, and no control is cut by the window's edge. With TOUR_NO_SETTLE
# set the picture is taken at once, for a screen that never holds still.
tour_screen() {
  local name="$1-$TOUR_ORIENTATION"
  [ -n "${TOUR_NO_SETTLE:-}" ] || tour_settle
  road_shot "$name"
  cp "$ROAD_WORK/$name.png" "$TOUR_PICTURES/$name.png"
  tour_tree
  cp "$TOUR_TREE" "$TOUR_PICTURES/$name.txt"
  if [ -n "$TOUR_PREVIOUS" ]; then
    local changed
    changed=$(road_changed_pixels "$TOUR_PREVIOUS" "$name")
    [ "${changed:-0}" -gt 200 ] 2>/dev/null || tour_problem "$name looks like $TOUR_PREVIOUS ($changed pixels differ)"
  fi
  TOUR_PREVIOUS=$name
  # Texts that are keys: a key of the localized tables, or a word_with_underscores of Latin letters.
  local raw
  raw=$(grep -o '"[^"]*"$' "$TOUR_TREE" | sed 's/^"//; s/"$//' | sort -u |
    awk -v keys="$TOUR_KEYS" 'BEGIN { while ((getline k < keys) > 0) key[k] = 1 }
      key[$0] || /^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)+$/')
  [ -z "$raw" ] || tour_problem "$name shows raw keys: $(echo "$raw" | paste -sd,)"
  # Controls cut by the window's edge (a point of rounding allowed); views parked wholly outside it (a
  # closed panel) are not seen by anyone.
  local outside
  outside=$(awk 'NR == 1 { W = $2; H = $3; next }
    / control( |$)/ && !/ clipped( |$)/ && $5 > 0 && $6 > 0 &&
      $3 < W && $4 < H && $3 + $5 > 0 && $4 + $6 > 0 &&
      ($3 < -1 || $4 < -1 || $3 + $5 > W + 1 || $4 + $6 > H + 1) { print $2 " at " $3 "," $4 " " $5 "x" $6 }' \
    "$TOUR_TREE")
  [ -z "$outside" ] || tour_problem "$name has controls outside the window: $(echo "$outside" | paste -sd';')"
}

# Turns the device a quarter turn (Ctrl+R) until the window has the wanted shape: portrait or landscape.
tour_orient() {
  local want=$1 _ size w h
  for _ in 1 2 3 4; do
    size=$(road_window_size)
    w=${size%x*}; h=${size#*x}
    if { [ "$want" = portrait ] && [ "$w" -lt "$h" ]; } || { [ "$want" = landscape ] && [ "$w" -gt "$h" ]; }; then
      TOUR_ORIENTATION=$want
      return 0
    fi
    road_key ctrl+r
    sleep 1
  done
  road_fail "the window did not turn to $want"
}

# Ends the tour: lists the problems found and fails when there are any.
tour_finish() {
  echo "pictures: $TOUR_PICTURES"
  if [ ${#TOUR_PROBLEMS[@]} -gt 0 ]; then
    printf 'FAIL: %d problems\n' "${#TOUR_PROBLEMS[@]}"
    printf '  %s\n' "${TOUR_PROBLEMS[@]}"
    exit 1
  fi
  echo "PASS"
}

# The tool bar's image buttons (44 points high or more), left to right: 1 back, 2 forward, 3 home,
# 4 bookmarks; "last" is the "…" menu button. The closed left panel's account picture, parked left of the
# window at the same height, is not one of them.
tour_toolbar_button() {
  tour_tree
  awk -v want="$1" 'NR == 1 { next }
    $2 == "platform::Button" && / control/ && !/ clipped/ && $3 >= 0 && $4 > 30 && $4 < 110 && $6 >= 40 {
      x[++n] = $3 + $5 / 2; y[n] = $4 + $6 / 2 }
    END {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t; t = y[i]; y[i] = y[j]; y[j] = t }
      k = (want == "last") ? n : want + 0
      if (k >= 1 && k <= n) printf "%d %d\n", x[k], y[k] }' "$TOUR_TREE"
}

# A button of the light title bar by its title.
tour_bar_button() {
  tour_tree
  awk -v want="\"$1\"" 'NR > 1 && $2 == "browser::LMButton" && !/ clipped/ && substr($0, length($0) - length(want) + 1) == want {
      printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2; exit }' "$TOUR_TREE"
}

# Taps at "x y" (as the finders above print it); fails, naming WHAT, when the finder found nothing.
tour_tap_at() {
  [ -n "$1" ] || road_fail "$2 is not shown"
  # shellcheck disable=SC2086
  road_click $1
}

# Closes what is open over the page (a popover, the panel) by a tap on the page's far corner.
tour_dismiss() {
  local size
  size=$(road_window_size)
  road_click $((${size%x*} - 60)) $((${size#*x} - 120))
  sleep 0.7
}

# The home's download database with rows (plain files are type 1; status 3 finished, 4 paused): VALUES is
# the SQL list of "(progress, fileSize, type, downloadUrl, displayName, downloadFileSize, downloadStatus)".
tour_download_database() {
  local home=$1 values=$2
  mkdir -p "$home/Library/VideoDownload"
  sqlite3 "$home/Library/VideoDownload/db_video.db" "
    CREATE TABLE tb_video ([id] integer PRIMARY KEY autoincrement, [progress] float DEFAULT 0,
      [fileSize] integer DEFAULT 0, [type] integer DEFAULT 0, [downloadUrl] varchar(1024),
      [downloadIndex] integer DEFAULT 0, [displayName] varchar(1024), [totalFileSize] integer DEFAULT 0,
      [downloadFileSize] integer DEFAULT 0, [downloadStatus] integer DEFAULT 0, [reserved] integer DEFAULT 0);
    INSERT INTO tb_video (progress, fileSize, type, downloadUrl, displayName, downloadFileSize, downloadStatus)
      VALUES $values;" || road_fail "sqlite3 cannot make the download database"
}

# A finger's slow drag from (X, Y) by DY window pixels (negative: up), held still at its end before the
# button is let go, so that it does not fling.
tour_slow_drag() {
  local x=$1 y=$2 dy=$3 i
  xdotool mousemove --window "$ROAD_WINDOW" "$x" "$y" mousedown 1
  for i in $(seq 1 10); do
    sleep 0.03
    xdotool mousemove --window "$ROAD_WINDOW" "$x" $((y + dy * i / 10))
  done
  sleep 0.4
  xdotool mouseup 1
}
