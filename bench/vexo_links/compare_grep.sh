#!/bin/sh
# Times the link detector's scan against grep -P with the same pattern on the benchmark's pages, and prints
# the ratio. Usage: compare_grep.sh BUILD_DIR (the folder holding bench/vexo_links/bench_vexo_links).
set -eu
bench="${1:?build folder}/bench/vexo_links/bench_vexo_links"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write "$work"
pattern=$("$bench" --pattern)

seconds() { # runs a command, prints its wall time in seconds
    start=$(date +%s.%N)
    "$@" > "$work/out" 2>&1 || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

printf '%-18s %10s %8s %10s %8s %8s\n' page scan links grep-P links ratio
for page in page-1mb.html page-5mb.html adversarial.html; do
    ours=$(seconds "$bench" --scan "$work/$page")
    our_links=$(cat "$work/out")
    theirs=$(seconds timeout 120 sh -c "grep -oiP '$pattern' '$work/$page' | wc -l")
    their_links=$(tail -n 1 "$work/out")
    ratio=$(echo "$theirs / $ours" | bc -l)
    printf '%-18s %9.3fs %8s %9.3fs %8s %7.1fx\n' "$page" "$ours" "$our_links" "$theirs" "$their_links" "$ratio"
done
