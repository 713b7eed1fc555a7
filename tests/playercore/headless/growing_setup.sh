# Sourced by the scripts that play a growing file from loopback (set $build first): finds the headless
# player and the growing server in the build folder, and makes the work folder $work, which goes at exit
# together with the server whose id is in $pid.
player="$build/tests/playercore/headless/playercore_headless"
server="$build/tests/playercore/headless/playercore_growing_server"
for program in "$player" "$server"; do
    [ -x "$program" ] || { echo "missing $program: build playercore_headless and playercore_growing_server" >&2; exit 1; }
done
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
