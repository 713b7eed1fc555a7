# The shared start of the benchmarks that measure kesu-browser beside the reference WebKitGTK browser
# (Debian's epiphany-browser), sourced by them: both programs run in one D-Bus session under a private X
# server (tests/roads/road-lib.sh).
#
# Use, first thing in the script:  source "$(dirname "$0")/reference-bench-lib.sh"; reference_bench_start "$0" "$@"
# It sets $program (the built kesu-browser) and $ROAD_WORK, or ends the script when something is missing.

# reference_bench_start SCRIPT BUILD_DIR [ARGS...]
reference_bench_start() {
  local script=$1 here
  here=$(cd "$(dirname "$script")" && pwd)
  local build
  build=$(cd "${2:?build folder}" && pwd)
  program="$build/app/kesu-browser"
  [ -x "$program" ] || { echo "no $program: build the kesu-browser target first"; exit 2; }
  command -v epiphany > /dev/null || { echo "epiphany is not installed: run $here/setup-memory-bench.sh"; exit 77; }
  if [ -z "${KESU_BENCH_DBUS:-}" ]; then
    exec dbus-run-session -- env KESU_BENCH_DBUS=1 bash "$@"
  fi
  source "$here/../../tests/roads/road-lib.sh"
  road_init "$@"
}

# The process and all its descendants.
tree_pids() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2; pids[NR] = $1 }
    END {
      keep[root] = 1; changed = 1
      while (changed) { changed = 0
        for (i in pids) { p = pids[i]; if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; changed = 1 } } }
      for (p in keep) print p }'
}

# The sum over a process and all its descendants of a whole number an awk program reads from each one's
# /proc/PID/FILE (a process gone meanwhile counts 0): tree_sum PID FILE PROGRAM.
tree_sum() {
  local total=0 pid n
  for pid in $(tree_pids "$1"); do
    n=$(awk "$3" "/proc/$pid/$2" 2>/dev/null)
    total=$((total + ${n:-0}))
  done
  echo "$total"
}
