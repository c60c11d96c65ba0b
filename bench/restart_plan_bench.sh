#!/usr/bin/env bash
# perfora-cli restart-plan on generated programs as a whole process: time and peak RSS by
# /usr/bin/time -v at the first tool change, half-way, the last tool change, the last line and
# one past it (refused with the line count). A mill program (M6, found at line 4) and the same
# program as a lathe's (T words alone: the rule is only known after reading to the end).
# With --against OLD_CLI the same runs of another build are timed beside, and the outputs and
# messages compared byte for byte. The programs are generated into /tmp, never committed.
# Run by hand after ./dev/build:
#   bench/restart_plan_bench.sh                          100 MB
#   bench/restart_plan_bench.sh --against /tmp/old-cli 100 1024
# PERFORA_LARGE_DIR names where the programs go (default /tmp/perfora-large); check df -h.
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${PERFORA_BUILD_DIR:-build}/perfora-cli"
work="${PERFORA_LARGE_DIR:-/tmp/perfora-large}"
old=""
if [ "${1:-}" = "--against" ]; then old="$2"; shift 2; fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100)
mkdir -p "$work"

# Runs "$1" restart-plan on $2 at line $3; prints "seconds peak-MB", leaves out.txt, err.txt.
run() {
    local status=0
    /usr/bin/time -v "$1" restart-plan "$2" --line "$3" > "$work/out.txt" 2> "$work/err.txt" || status=$?
    [ "$status" -le 1 ] || { cat "$work/err.txt" >&2; exit 1; }
    local elapsed rss
    elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/err.txt")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/err.txt")
    # The command's own messages, without time's report.
    sed -i '/^\tCommand being timed/,$d; /^Command exited with non-zero status/d' "$work/err.txt"
    echo "$elapsed $((rss / 1024))"
}

for mb in "${sizes[@]}"; do
    mill="$work/p$mb.nc"
    lathe="$work/p$mb-lathe.nc"
    [ -f "$mill" ] || python3 bench/make_large_program.py "$mill" "$mb"
    [ -f "$lathe" ] || sed -e 's/ M06\r$/\r/' "$mill" > "$lathe"
    for program in "$mill" "$lathe"; do
        cat "$program" > /dev/null  # the disk cache warm
        lines=$(wc -l < "$program")
        for line in 4 $((lines / 2)) $((lines - 2)) "$lines" $((lines + 1)); do
            read -r t rss < <(run "$cli" "$program" "$line")
            report="$(basename "$program") --line $line: $t, peak RSS $rss MB"
            if [ -n "$old" ]; then
                mv "$work/out.txt" "$work/out.new"; mv "$work/err.txt" "$work/err.new"
                read -r t_old rss_old < <(run "$old" "$program" "$line")
                same=same
                cmp -s "$work/out.txt" "$work/out.new" && cmp -s "$work/err.txt" "$work/err.new" || same=DIFFERENT
                report="$report; old: $t_old, $rss_old MB; output $same"
            fi
            echo "$report"
        done
    done
done
