#!/usr/bin/env bash
# perfora-cli on large programs as a whole process: a dry run (every line through the send
# engine, the wire streamed to a file) with its time and peak RSS by /usr/bin/time -v, and the
# time to the first byte of the wire. The programs are generated into /tmp, never committed.
# Run by hand after ./dev/build:
#   bench/large_program_bench.sh                 100 MB and 1 GB
#   bench/large_program_bench.sh 100 1024 4096   the sizes in MB
#   bench/large_program_bench.sh --emulator 1024  also a send through the machine emulator:
#       the first byte at the machine, RSS sampled every 10 s for SECONDS (default 60), the
#       bytes that arrived compared with the file's start, then a send from near the end
#       compared with the file's end
# PERFORA_LARGE_DIR names where the programs go (default /tmp/perfora-large); check df -h.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${PERFORA_BUILD_DIR:-build}"
cli="$bin/perfora-cli"
work="${PERFORA_LARGE_DIR:-/tmp/perfora-large}"
emulator=0
seconds="${PERFORA_SEND_SECONDS:-60}"
if [ "${1:-}" = "--emulator" ]; then emulator=1; shift; fi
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

[ "$emulator" = 1 ] || exit 0
machine="$bin/tools/perfora-machine"
emu="$work/emu"
mkdir -p "$emu"
cat > "$emu/dnc.ini" <<INI
[Tapehouse]
LastMachine=Bench
Port1=$emu/machine
[Bench]
CommPort=1
CommBaudRate=115200
CommParity=N
CommDataBits=8
CommStopBits=1
WaitForSignal=0
INI
start_machine() {
    rm -f "$emu/machine" "$emu/got.bin"
    "$machine" --link "$emu/machine" --baud 115200 --frame 8N1 --consume 0 --record "$emu/got.bin" \
        --timeout $((seconds + 60)) < /dev/null > "$emu/machine.log" 2>&1 &
    for _ in $(seq 200); do [ -e "$emu/machine" ] && return; sleep 0.05; done
    echo "the emulator did not start" >&2
    exit 1
}
for mb in "${sizes[@]}"; do
    program="$work/p$mb.nc"
    start_machine
    begin=$(date +%s.%N)
    "$cli" --data-dir "$emu" send "$program" 2> "$emu/send.log" &
    sender=$!
    for _ in $(seq 500); do [ -s "$emu/got.bin" ] && break; sleep 0.01; done
    echo "send $mb MB: first byte at the machine after $(echo "$(date +%s.%N) - $begin" | bc) s"
    for ((t = 10; t <= seconds; t += 10)); do
        sleep 10
        echo "  $t s: RSS $(awk '/VmRSS/ {print $2}' "/proc/$sender/status") kB, $(stat -c %s "$emu/got.bin") bytes at the machine"
    done
    kill -INT "$sender"; wait "$sender" || true
    sleep 0.5
    got=$(stat -c %s "$emu/got.bin")
    if head -c "$got" "$program" | cmp -s - "$emu/got.bin"; then echo "  the first $got bytes exact"; else echo "  the first bytes DIFFER"; fi
    kill %1 2> /dev/null || true; wait 2> /dev/null || true
    lines=$(wc -l < "$program")
    start_machine
    "$cli" --data-dir "$emu" send --start-line $((lines - 30)) "$program" 2> "$emu/send.log"
    sleep 0.5
    got=$(stat -c %s "$emu/got.bin")
    if tail -c "$got" "$program" | cmp -s - "$emu/got.bin"; then echo "  the last $got bytes exact"; else echo "  the last bytes DIFFER"; fi
    kill %1 2> /dev/null || true; wait 2> /dev/null || true
done
