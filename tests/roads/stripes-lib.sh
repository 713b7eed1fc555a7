# The striped page of the scrolling and pinching roads (sourced after road-lib.sh): a long page of
# 100-pixel stripes, each of its own colour, so where the page stands and at what scale can be read from
# a screenshot.

# Writes FOLDER/stripes.html. Stripe i (from 0 at the page's top) is rgb(20 + 12 (i mod 16), 20 + 12 (i div
# 16), 128).
stripes_page() {
  mkdir -p "$1"
  {
    printf '<html><head><title>Stripes</title></head><body style="margin:0">'
    for i in $(seq 0 249); do
      printf '<div style="height:100px;background:rgb(%d,%d,128)"></div>' $((20 + 12 * (i % 16))) $((20 + 12 * (i / 16)))
    done
    printf '</body></html>'
  } > "$1/stripes.html"
}

# Where the page stands in a screenshot: "POSITION FIRST HEIGHT", the page's pixel at the window's top edge,
# the stripe below the first stripe edge and a stripe's height in window pixels (100 at the page's natural
# scale), read down a column at a quarter of the window's width (below the bars). Nothing when no two
# stripe edges show.
page_position() {
  local size w h
  size=$(road_window_size)
  w=${size%x*}; h=${size#*x}
  convert "$ROAD_WORK/$1.png" -crop "1x$((h - 140))+$((w / 4))+120" +repage -depth 8 txt:- | awk -v top=120 '
    BEGIN { prev = -1 }
    function hex(s) { return index("0123456789ABCDEF", toupper(substr(s, 1, 1))) * 16 - 16 + \
                             index("0123456789ABCDEF", toupper(substr(s, 2, 1))) - 1 }
    # The stripe a colour stands for, or -1.
    function stripe(r, g, b,   a, c) {
      if (b < 122 || b > 134) return -1
      a = (r - 20) / 12; c = (g - 20) / 12
      if (a < -0.25 || c < -0.25 || a - int(a + 0.5) > 0.25 || int(a + 0.5) - a > 0.25 ||
          c - int(c + 0.5) > 0.25 || int(c + 0.5) - c > 0.25 || a > 15.25) return -1
      return int(a + 0.5) + 16 * int(c + 0.5)
    }
    # Every line is read to its end: leaving early would end the image tool by a broken pipe.
    /^#/ || n == 2 { next }
    {
      split($1, xy, "[,:]"); y = xy[2] + top
      match($0, /#[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]/); c = substr($0, RSTART + 1, 6)
      s = stripe(hex(substr(c, 1, 2)), hex(substr(c, 3, 2)), hex(substr(c, 5, 2)))
      if (s >= 0 && prev >= 0 && s == prev + 1) { edge[++n] = y; index_[n] = s }
      prev = s
    }
    END {
      if (n < 2) exit 1
      height = (edge[2] - edge[1]) / (index_[2] - index_[1])
      printf "%d %d %.1f\n", index_[1] * height - edge[1] + 0.5, index_[1], height
    }'
}

# A screenshot once the window holds still (the page is drawn anew after it moves), as NAME.
still_shot() {
  local _ name=$1
  road_shot "$name"
  for _ in $(seq 20); do
    sleep 0.3
    road_shot "$name-again"
    [ "$(road_changed_pixels "$name" "$name-again")" -lt 20 ] 2>/dev/null && return 0
    cp "$ROAD_WORK/$name-again.png" "$ROAD_WORK/$name.png"
  done
}
