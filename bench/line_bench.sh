#!/usr/bin/env bash
# The serial line as a machine sees it: perfora-cli sends to the machine emulator on a
# pseudo-terminal, and the emulator reports how well the line was used and how many bytes
# slipped in after each XOFF. Run by hand after ./dev/build:
#   bench/line_bench.sh            the send benchmarks (about two minutes)
#   bench/line_bench.sh --big      also the 100 MB send start and memory, and a receive
# Targets: line utilisation while the machine does not hold the feed at least 98 % at 9600
# baud; slip after XOFF at most 2 characters; a 100 MB program starts within 2 s of Send and
# its send does not grow in memory; the receive keeps up with a fast punch.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${PERFORA_BUILD_DIR:-build}"
cli="$bin/perfora-cli"
machine="$bin/tools/perfora-machine"
work="$(mktemp -d /tmp/perfora-line-bench.XXXXXX)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

field() { sed -n "s/.*\"$1\": *\([^,]*\).*/\1/p" "$2"; }

program() {  # FILE BYTES: NC lines of about 30 bytes
    python3 - "$1" "$2" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2])
with open(path, "w", newline="") as f:
    f.write("%\r\nO1000 (BENCH)\r\n")
    n, written = 0, 0
    while written < size:
        n += 1
        line = "N%d G01 X%.3f Y%.3f F250.\r\n" % (n, n * 0.001, n * 0.002)
        f.write(line)
        written += len(line)
    f.write("M30\r\n%\r\n")
PY
}

format() {  # BAUD PARITY DATA STOP
    cat > "$work/dnc.ini" <<INI
[Tapehouse]
LastMachine=Bench
Port1=$work/machine
[Bench]
CommPort=1
CommBaudRate=$1
CommParity=$2
CommDataBits=$3
CommStopBits=$4
WaitForSignal=0
INI
}

start_machine() {  # emulator options...
    ${PERFORA_MACHINE_PREFIX:-} "$machine" --link "$work/machine" "$@" < /dev/null > "$work/machine.log" 2>&1 &
    for _ in $(seq 100); do [ -e "$work/machine" ] && return; sleep 0.05; done
    echo "the emulator did not start" >&2
    exit 1
}

send_bench() {  # BAUD FRAME PARITY DATA STOP BYTES CONSUME
    local baud=$1 frame=$2 bytes=$6 consume=$7
    format "$1" "$3" "$4" "$5"
    program "$work/p.nc" "$bytes"
    start_machine --baud "$baud" --frame "$frame" --buffer 256 --consume "$consume" \
        --report "$work/report.json" --exit-after-idle 1000
    ${PERFORA_CLI_PREFIX:-} "$cli" --data-dir "$work" send "$work/p.nc" 2> "$work/send.log" || true
    wait
    printf '%-6s %-4s %8s bytes  consume %5s cps  utilisation unheld %s  overall %s  XOFFs %s  max slip %s  overruns %s\n' \
        "$baud" "$frame" "$(field bytes_received "$work/report.json")" "$consume" \
        "$(field line_utilisation_unheld "$work/report.json")" \
        "$(field line_utilisation "$work/report.json")" "$(field xoffs_sent "$work/report.json")" \
        "$(field max_slip "$work/report.json")" "$(field overruns "$work/report.json")"
}

echo "== Send: the machine executes slower than the line, so XON/XOFF holds the feed"
send_bench 9600 7E2 E 7 2 30000 600
send_bench 19200 8N1 N 8 1 60000 1500
echo "== Send: the machine takes everything (no holds)"
send_bench 9600 7E2 E 7 2 20000 0
send_bench 19200 8N1 N 8 1 40000 0

if [ "${1:-}" = "--big" ]; then
    echo "== 100 MB program: time from Send to the first byte, and memory while sending"
    format 19200 N 8 1
    program "$work/big.nc" 100000000
    start_machine --baud 19200 --frame 8N1 --record "$work/got.bin"
    start=$(date +%s.%N)
    "$cli" --data-dir "$work" send "$work/big.nc" 2> "$work/big.log" &
    sender=$!
    first=""
    for _ in $(seq 600); do
        if [ -s "$work/got.bin" ]; then first=$(date +%s.%N); break; fi
        sleep 0.02
    done
    echo "first byte after $(echo "$first - $start" | bc) s (includes loading 100 MB into the CLI's editor)"
    rss() { awk '/VmRSS/ {print $2}' "/proc/$sender/status"; }
    sleep 5; early=$(rss); sleep 20; late=$(rss)
    echo "RSS after 5 s: $early kB, after 25 s: $late kB"
    kill -INT "$sender"; wait "$sender" || true
    kill %1 2>/dev/null || true

    echo "== Receive: a 1 MB punch at 115200 baud"
    program "$work/punch.nc" 1000000
    format 19200 N 8 1
    start_machine --baud 115200 --frame 8N1 --punch "$work/punch.nc" --punch-after 1000 \
        --punch-framing dc2dc4 --report "$work/report.json" --exit-after-idle 2000
    begin=$(date +%s.%N)
    "$cli" --data-dir "$work" receive -o "$work/received.nc" 2> "$work/receive.log" || true
    end=$(date +%s.%N)
    wait || true
    echo "received $(stat -c %s "$work/received.nc") bytes of $(stat -c %s "$work/punch.nc") in $(echo "$end - $begin" | bc) s; punched $(field bytes_punched "$work/report.json"), machine XOFFs seen: $(grep -c . "$work/receive.log" || true) log lines"
    # The line end after the closing "%" arrives in the same chunk and adds one empty line.
    if cmp -s <(cat "$work/punch.nc"; printf '\r\n') "$work/received.nc"; then
        echo "received program identical (plus the empty line after the closing %)"
    else
        echo "received program differs"
    fi
fi
