#!/usr/bin/env bash
# perfora-cli on large programs as a whole process: a dry run (every line through the send
# engine, the wire streamed to a file) with its time and peak RSS by /usr/bin/time -v, and the
# time to the first byte of the wire. The programs are generated into /tmp, never committed.
# Run by hand after ./dev/build:
#   bench/large_program_bench.sh                 100 MB and 1 GB
#   bench/large_program_bench.sh 100 1024 4096   the sizes in MB
# PERFORA_LARGE_DIR names where the programs go (default /tmp/perfora-large); check df -h.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${PERFORA_BUILD_DIR:-build}"
cli="$bin/perfora-cli"
work="${PERFORA_LARGE_DIR:-/tmp/perfora-large}"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 1024)
mkdir -p "$work/data"
printf '[Tapehouse]\nLargeProgramMB=64\n' > "$work/data/dnc.ini"
for mb in "${sizes[@]}"; do
    program="$work/p$mb.nc"
    [ -f "$program" ] || python3 bench/make_large_program.py "$program" "$mb"
    cat "$program" > /dev/null  # the disk cache warm, as the goals say
    "$bin/bench/large_program_bench" "$program"
    first=$(python3 - "$cli" "$work/data" "$program" <<'PY'
import subprocess, sys, time
cli, data, program = sys.argv[1:]
start = time.monotonic()
p = subprocess.Popen([cli, "--data-dir", data, "dry-run", program], stdout=subprocess.PIPE)
p.stdout.read(1)
print(f"{time.monotonic() - start:.3f}")
p.kill()
p.wait()
PY
)
    /usr/bin/time -v "$cli" --data-dir "$work/data" dry-run -o /dev/null "$program" 2> "$work/time.txt"
    elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    echo "perfora-cli dry-run $mb MB: $elapsed, peak RSS $((rss / 1024)) MB; first byte of the wire after $first s"
done
