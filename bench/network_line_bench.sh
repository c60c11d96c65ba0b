#!/usr/bin/env bash
# The serial line through a serial device server, next to the same line on the local pty:
# perfora-cli sends to the machine emulator directly on its pseudo-terminal, and through
# Debian's ser2net on 127.0.0.1 in front of that pseudo-terminal, by RFC 2217 and by raw TCP
# (perfora-cli send --port). The emulator reports how well the line was used while the
# machine let it run, and how many bytes slipped in after each XOFF. Run by hand after
# ./dev/build:
#   bench/network_line_bench.sh            9600 7E2 and 19200 8N1, held and not, 3 runs each
#   bench/network_line_bench.sh --runs 5   more runs
#   bench/network_line_bench.sh --rt       perfora-cli at real-time priority too (chrt), as a
#                                          shop PC's limits.conf can grant it; tells the port's
#                                          pacing apart from a busy computer's time slices
#   bench/network_line_bench.sh --ordinary-pty-workers
#                                          leave the kernel's pty workers at their own priority
#                                          (see bench/line_bench_common.sh)
# The emulator (the measuring instrument) and ser2net (a box of its own at the machine, in
# real life) run at real-time priority where we may, so that their reads and XOFFs keep to the
# line's time however loaded the computer is.
# Targets: line use while not held at least 0.98 and slip after XOFF at most 3 characters,
# through the device server as on the local pty; no overrun; the program exact.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/line_bench_common.sh
bin="${PERFORA_BUILD_DIR:-build}"
cli="${PERFORA_CLI:-$bin/perfora-cli}"
machine="$bin/tools/perfora-machine"
ser2net=/usr/sbin/ser2net
runs=3
sender=""
pty_workers=raised
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --rt) sender="chrt -f 20"; shift ;;
        --ordinary-pty-workers) pty_workers=ordinary; shift ;;
        *) echo "usage: $0 [--runs N] [--rt] [--ordinary-pty-workers]" >&2; exit 2 ;;
    esac
done
instrument=""
if chrt -f 30 true 2> /dev/null; then instrument="chrt -f 30"; fi
if [ -n "$sender" ] && ! $sender true 2> /dev/null; then sender=""; fi
if [ ! -x "$ser2net" ]; then echo "$ser2net is missing: run dev/setup" >&2; exit 1; fi
work="$(mktemp -d /tmp/perfora-network-bench.XXXXXX)"
trap 'lower_pty_workers; kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

[ "$pty_workers" = ordinary ] || raise_pty_workers

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

listening() {  # PORT
    ss -ltn "sport = :$1" | grep -q LISTEN
}

# ser2net in front of the emulator's pty: an RFC 2217 and a raw TCP accepter.
start_device_server() {
    rfc2217_port=$(free_port)
    tcp_port=$(free_port)
    # Two looks may name the same free port; the raw client would then meet the telnet server.
    while [ "$tcp_port" = "$rfc2217_port" ]; do tcp_port=$(free_port); done
    cat > "$work/ser2net.yaml" <<YAML
%YAML 1.1
---
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$rfc2217_port
  connector: serialdev,$work/machine,9600n81,local
connection: &raw
  accepter: tcp,127.0.0.1,$tcp_port
  connector: serialdev,$work/machine,9600n81,local
YAML
    $instrument "$ser2net" -n -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" > "$work/ser2net.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 200); do
        if listening "$rfc2217_port" && listening "$tcp_port"; then return; fi
        sleep 0.05
    done
    echo "ser2net did not start: $(cat "$work/ser2net.log")" >&2
    exit 1
}

# One send; appends "use slip overruns exact" to $work/WAY.results.
send_once() {  # WAY BAUD FRAME PARITY DATA STOP FILE CONSUME
    local way=$1 baud=$2 frame=$3 file=$7 consume=$8
    format "$2" "$4" "$5" "$6"
    start_machine --baud "$baud" --frame "$frame" --buffer 256 --consume "$consume" \
        --record "$work/got.bin" --report "$work/report.json" --exit-after-idle 1500
    local port=()
    if [ "$way" != pty ]; then
        start_device_server
        if [ "$way" = rfc2217 ]; then port=(--port "rfc2217://127.0.0.1:$rfc2217_port"); fi
        if [ "$way" = tcp ]; then port=(--port "tcp://127.0.0.1:$tcp_port"); fi
    fi
    $sender "$cli" --data-dir "$work" send "${port[@]}" "$file" 2> "$work/send.log" || true
    wait "$machine_pid" || true
    if [ "$way" != pty ]; then kill "$server_pid"; wait "$server_pid" 2> /dev/null || true; fi
    local exact=no
    cmp -s "$work/got.bin" "$file" && exact=yes
    echo "$(field line_utilisation_unheld "$work/report.json") $(field max_slip "$work/report.json")" \
        "$(field overruns "$work/report.json") $(field xoffs_sent "$work/report.json") $exact" \
        >> "$work/$way.results"
}

compare() {  # LABEL BAUD FRAME PARITY DATA STOP BYTES CONSUME
    program "$work/p.nc" "$7"
    rm -f "$work"/*.results
    for _ in $(seq "$runs"); do
        for way in pty rfc2217 tcp; do send_once "$way" "$2" "$3" "$4" "$5" "$6" "$work/p.nc" "$8"; done
    done
    for way in pty rfc2217 tcp; do
        local r="$work/$way.results"
        printf '%-5s %-9s %-7s use %s  slip %s  overruns %s  XOFFs %s  exact %s\n' \
            "$1" "$2 $3" "$way" "$(summary "$r" 1 %.4f)" "$(summary "$r" 2 %d)" \
            "$(summary "$r" 3 %d)" "$(summary "$r" 4 %d)" \
            "$(cut -d' ' -f5 "$r" | sort -u | tr '\n' ' ' | sed 's/ $//')"
    done
}

echo "== the local pty and ser2net on 127.0.0.1 (RFC 2217, raw TCP): line use while not held,"
echo "   max slip after XOFF, overruns, XOFFs; median [min-max] of $runs runs; cli: $cli"
echo "   emulator and ser2net: ${instrument:-ordinary priority}; cli: ${sender:-ordinary priority};"
echo "   pty workers: $pty_workers"
echo "   load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# The machine executes slower than the line, so XON/XOFF holds the feed again and again.
compare held 9600 7E2 E 7 2 12000 600
compare held 19200 8N1 N 8 1 24000 1500
# The machine takes everything: the line is never held.
compare free 9600 7E2 E 7 2 12000 0
compare free 19200 8N1 N 8 1 24000 0
