#!/usr/bin/env bash
# The serial line as a machine sees it, ours against the naive sender, quiet and under load.
# perfora-cli sends to the machine emulator on a pseudo-terminal; so does the naive sender,
# `stty raw ixon -ixany; cat`, which leaves XON/XOFF to the kernel. Both go through the
# emulator's model of a UART (--uart-fifo 16: a 16-byte transmit FIFO), each with its own
# driver: cat's stops refilling the FIFO at the XOFF (ixon), ours never does (ixon off: we read
# the XOFF ourselves), so both are measured the same way: slip is what starts on the wire after
# the XOFF came in, and the program must arrive exact (the hash of what the control kept).
# Run by hand after ./dev/build:
#   bench/line_bench.sh              quiet and loaded, 9600 7E2, 19200 8N1 and 115200 8N1,
#                                    3 runs each
#   bench/line_bench.sh --runs 5     more runs
#   bench/line_bench.sh --long       also 300 KB at 19200 under load, ours and naive, once each
#   bench/line_bench.sh --only-long  only the 300 KB rows, --runs times each
#   bench/line_bench.sh --big        also the 100 MB send start and memory, and a receive
#   bench/line_bench.sh --ordinary-pty-workers
#                                    leave the kernel's pty workers at their own priority;
#                                    by default they run at real-time priority while we
#                                    measure, as root (see bench/line_bench_common.sh)
#   bench/line_bench.sh --load N     N stress-ng CPU workers instead of one less than the cores
# The load is stress-ng --cpu at one less than the number of cores (installed with apt-get when
# missing). With every core saturated, a virtual machine stalls even real-time threads for
# milliseconds (build/bench/delivery_latency_bench through a plain pipe: up to 7 ms at 15
# workers on 15 cores, under 1 ms at 14); the stalled emulator reads late, and its wire model
# counts the backlog as the sender's slip. Its report says how late it woke ("emulator late").
# PERFORA_CLI names another perfora-cli to measure (an older build, say).
# Targets under load: line use while not held at least 0.98 at 9600 7E2, 0.97 at 19200 8N1 and
# 0.95 at 115200 8N1, slip after XOFF at most 3 characters at the wire at 9600 and 19200, no
# overrun, the program exact; the 300 KB send no slower than the naive one.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/line_bench_common.sh
bin="${PERFORA_BUILD_DIR:-build}"
cli="${PERFORA_CLI:-$bin/perfora-cli}"
machine="$bin/tools/perfora-machine"
runs=3
load_workers=$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))
long=0
big=0
pty_workers=raised
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --load) load_workers=$2; shift 2 ;;
        --long) long=1; shift ;;
        --only-long) long=2; shift ;;
        --big) big=1; shift ;;
        --ordinary-pty-workers) pty_workers=ordinary; shift ;;
        *) echo "usage: $0 [--runs N] [--load N] [--long|--only-long] [--big] [--ordinary-pty-workers]" >&2; exit 2 ;;
    esac
done
work="$(mktemp -d /tmp/perfora-line-bench.XXXXXX)"
load_pid=""
stop_load() { if [ -n "$load_pid" ]; then kill "$load_pid" 2>/dev/null || true; wait "$load_pid" 2>/dev/null || true; load_pid=""; fi; }
trap 'stop_load; lower_pty_workers; kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

if ! command -v stress-ng > /dev/null; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update > /dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends stress-ng > /dev/null
fi

# The emulator is the measuring instrument: at real-time priority where we may, so that its
# reads and its XOFFs keep to the line's time however loaded the computer is. The same for
# both senders.
instrument=""
if chrt -f 30 true 2> /dev/null; then instrument="chrt -f 30"; fi

[ "$pty_workers" = ordinary ] || raise_pty_workers

# One send; appends "use slip overruns queued exact seconds late burst" to $work/SENDER.results:
# the seconds from the first byte's arrival to the last's, how late (ms) the emulator's own
# timed wake-ups came at worst, and the most bytes it took from the pty in one read.
send_once() {  # SENDER BAUD FRAME PARITY DATA STOP FILE CONSUME
    local sender=$1 baud=$2 frame=$3 file=$7 consume=$8
    format "$2" "$4" "$5" "$6"
    # Each sender's own driver: ours reads XON/XOFF itself with the driver's ixon off, so the
    # driver never stops and everything it wrote before it stopped counts; cat's stops at the DC3.
    local driver=xoff
    [ "$sender" = ours ] && driver=none
    start_machine --baud "$baud" --frame "$frame" --uart-fifo 16 --uart-driver "$driver" \
        --buffer 256 --consume "$consume" --report "$work/report.json" --exit-after-idle 1500
    if [ "$sender" = ours ]; then
        "$cli" --data-dir "$work" send "$file" 2> "$work/send.log" || true
    else
        # The naive way: the kernel does XON/XOFF (ixon, and only DC1 restarts: -ixany).
        (stty raw ixon -ixany -echo <&3 && cat "$file" >&3) 3<> "$work/machine" || true
    fi
    wait "$machine_pid" || true
    local exact=no
    [ "$(field kept_sha256 "$work/report.json")" = "$(sha256sum "$file" | cut -d' ' -f1)" ] && exact=yes
    echo "$(field line_utilisation_unheld "$work/report.json") $(field max_slip "$work/report.json")" \
        "$(field overruns "$work/report.json") $(field max_queued_at_xoff "$work/report.json")" \
        "$exact $(field duration_s "$work/report.json")" \
        "$(field max_wake_late_ms "$work/report.json") $(field max_read_bytes "$work/report.json")" \
        >> "$work/$sender.results"
}

compare() {  # LABEL BAUD FRAME PARITY DATA STOP BYTES CONSUME
    local label=$1
    program "$work/p.nc" "$7"
    rm -f "$work/ours.results" "$work/naive.results"
    for _ in $(seq "$runs"); do
        for sender in ours naive; do send_once "$sender" "$2" "$3" "$4" "$5" "$6" "$work/p.nc" "$8"; done
    done
    for sender in ours naive; do
        local r="$work/$sender.results"
        printf '%-6s %-9s %-5s use %s  slip %s  overruns %s  queued at XOFF %s  exact %s  %s s  emulator late %s ms  longest read %s\n' \
            "$label" "$2 $3" "$sender" "$(summary "$r" 1 %.3f)" "$(summary "$r" 2 %d)" \
            "$(summary "$r" 3 %d)" "$(summary "$r" 4 %d)" \
            "$(cut -d' ' -f5 "$r" | sort -u | tr '\n' ' ' | sed 's/ $//')" "$(summary "$r" 6 %.1f)" \
            "$(summary "$r" 7 %.1f)" "$(summary "$r" 8 %d)"
    done
    printf '%-6s %-9s line use ours/naive %.3f\n' "$label" "$2 $3" \
        "$(echo "$(median "$work/ours.results" 1) / $(median "$work/naive.results" 1)" | bc -l)"
}

both_lines() {  # LABEL
    # The machine executes slower than the line, so XON/XOFF holds the feed again and again.
    compare "$1" 9600 7E2 E 7 2 12000 600
    compare "$1" 19200 8N1 N 8 1 24000 1500
    # 11 520 characters a second; the machine executes 9000 of them.
    compare "$1" 115200 8N1 N 8 1 100000 9000
}

echo "== sender through a 16-byte UART FIFO: line use while not held, max slip at the wire,"
echo "   overruns, most bytes queued when an XOFF left; median [min-max] of $runs runs"
echo "   (emulator: ${instrument:-ordinary priority}; pty workers: $pty_workers; cli: $cli)"
[ "$long" = 2 ] || both_lines quiet
stress-ng --cpu "$load_workers" --timeout 0 > /dev/null 2>&1 &
load_pid=$!
sleep 2
echo "   load: stress-ng --cpu $load_workers on $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"
[ "$long" = 2 ] || both_lines load
if [ "$long" = 1 ]; then
    runs=1 compare load 19200 8N1 N 8 1 300000 1500
elif [ "$long" = 2 ]; then
    compare load 19200 8N1 N 8 1 300000 1500
fi
stop_load

if [ "$big" = 1 ]; then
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
