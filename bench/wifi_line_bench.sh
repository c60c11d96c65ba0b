#!/usr/bin/env bash
# A serial device server on a Wi-Fi-like link: where XON/XOFF is honoured, in the terminal or in
# the device, against the network's delay. Two network namespaces, the terminal's and the
# machine's, joined by two vde_switch taps and a wirefilter between them that delays every frame
# in each direction by half of D +- J ms (uniform, frames kept in order), so that the round trip
# is D +- J (the kernel here has no netem); ser2net (RFC 2217) and the
# machine emulator on the machine's side, perfora-cli on the terminal's. The emulator models the
# box's UART (--uart-fifo 1): in the terminal's mode its driver never stops (the box's tty has no
# IXON), in the device's mode it stops at the DC3 as the box's driver then does. Per line the
# emulator's report: the most characters started on the wire after an XOFF had come in (slip),
# overruns of its 256-byte buffer, line use while it did not hold the feed; and from
# perfora-cli the slip its round trip implies (the hint, and the journal's xoff_slip_estimate).
# Needs root (namespaces), ip(8), vde2 (vde_switch, wirefilter) and ser2net; a benchmark, never a
# test: the CI machine may allow none of it. Run by hand after ./dev/build:
#   bench/wifi_line_bench.sh                 9600 7E2 and 19200 8N1 on 5+-2, 20+-15 and 50+-30 ms
#   bench/wifi_line_bench.sh --runs 3        median [min-max] of 3 runs
#   bench/wifi_line_bench.sh --links "20 15" only that link (round trip and its jitter, ms)
#   bench/wifi_line_bench.sh --fifo 16       the box's UART with a 16550's FIFO, which its
#                                            driver cannot empty once the DC3 is in
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/line_bench_common.sh
bin="${PERFORA_BUILD_DIR:-build}"
cli="$(realpath "${PERFORA_CLI:-$bin/perfora-cli}")"
machine="$(realpath "$bin/tools/perfora-machine")"
ser2net=/usr/sbin/ser2net
runs=1
fifo=1
links=("5 2" "20 15" "50 30")
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --fifo) fifo=$2; shift 2 ;;
        --links) links=("$2"); shift 2 ;;
        *) echo "usage: $0 [--runs N] [--fifo N] [--links \"DELAY JITTER\"]" >&2; exit 2 ;;
    esac
done
[ "$(id -u)" -eq 0 ] || { echo "needs root for the network namespaces" >&2; exit 1; }
for tool in ip ping vde_switch wirefilter "$ser2net"; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: run dev/setup" >&2; exit 1; }
done
instrument=""
if chrt -f 30 true 2> /dev/null; then instrument="chrt -f 30"; fi

work="$(mktemp -d /tmp/perfora-wifi-bench.XXXXXX)"
ns_t="perfora-wifi-t-$$"
ns_m="perfora-wifi-m-$$"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
    for f in "$work"/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2> /dev/null || true; done
    wait 2> /dev/null || true
    ip netns del "$ns_t" 2> /dev/null || true
    ip netns del "$ns_m" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
in_t() { ip netns exec "$ns_t" "$@"; }
in_m() { ip netns exec "$ns_m" "$@"; }

# The two sides, each a switch with a tap in its own namespace.
ip netns add "$ns_t"
ip netns add "$ns_m"
in_m vde_switch -s "$work/sw_m" -t wm0 -d -p "$work/sw_m.pid"
in_t vde_switch -s "$work/sw_t" -t wt0 -d -p "$work/sw_t.pid"
in_m ip link set lo up
in_t ip link set lo up
in_m ip addr add 10.227.0.1/24 dev wm0
in_t ip addr add 10.227.0.2/24 dev wt0
in_m ip link set wm0 up
in_t ip link set wt0 up

set_link() {  # ROUND-TRIP JITTER (ms): half of each in each direction
    [ -f "$work/wf.pid" ] && kill "$(cat "$work/wf.pid")" 2> /dev/null || true
    rm -f "$work/wf.pid"
    local delay
    delay=$(awk -v d="$1" -v j="$2" 'BEGIN { printf(j > 0 ? "%g+%g" : "%g", d / 2, j / 2) }')
    wirefilter -v "$work/sw_m:$work/sw_t" -d "$delay" --daemon --pidfile "$work/wf.pid"
    for _ in $(seq 100); do
        in_t ping -c 1 -W 1 10.227.0.1 > /dev/null 2>&1 && return
        sleep 0.1
    done
    echo "the link does not come up" >&2
    exit 1
}

round_trip() {  # the link's round trip as ping sees it: min/avg/max ms
    in_t ping -q -c 20 -i 0.05 10.227.0.1 | sed -n 's|.* = \([0-9.]*\)/\([0-9.]*\)/\([0-9.]*\)/.*|\1/\2/\3|p'
}

start_device_server() {
    port=47400
    cat > "$work/ser2net.yaml" <<YAML
%YAML 1.1
---
connection: &machine
  accepter: telnet(rfc2217),tcp,10.227.0.1,$port
  connector: serialdev,$work/machine,9600n81,local
  options:
    kickolduser: true
    mdns: false
YAML
    in_m $instrument "$ser2net" -n -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" \
        > "$work/ser2net.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        in_m ss -ltn "sport = :$port" | grep -q LISTEN && return
        sleep 0.05
    done
    echo "ser2net did not start: $(cat "$work/ser2net.log")" >&2
    exit 1
}

stop_device_server() {
    [ -f "$work/ser2net.pid" ] && kill "$(cat "$work/ser2net.pid")" 2> /dev/null || true
    rm -f "$work/ser2net.pid"
    wait 2> /dev/null || true
    pids=()
}

# One send; appends "use slip overruns xoffs exact estimate hinted" to $work/MODE.results.
send_once() {  # MODE BAUD FRAME PARITY DATA STOP FILE CONSUME
    local mode=$1 baud=$2 frame=$3 file=$7 consume=$8
    format "$2" "$4" "$5" "$6"
    local driver=none
    if [ "$mode" = device ]; then
        echo "XonXoffInDevice=1" >> "$work/dnc.ini"
        driver=xoff
    fi
    rm -f "$work/journal.jsonl"
    start_machine --baud "$baud" --frame "$frame" --buffer 256 --consume "$consume" \
        --uart-fifo "$fifo" --uart-driver "$driver" \
        --record "$work/got.bin" --report "$work/report.json" --exit-after-idle 3000
    start_device_server
    in_t "$cli" --data-dir "$work" send --port "rfc2217://10.227.0.1:$port" --timeout 300 \
        "$file" 2> "$work/send.log" || true
    wait "$machine_pid" || true
    stop_device_server
    local exact=no estimate=- hinted=no
    cmp -s "$work/got.bin" "$file" && exact=yes
    estimate=$(sed -n 's/.*"xoff_slip_estimate":\([0-9]*\).*/\1/p' "$work/journal.jsonl")
    grep -q "The network's delay allows" "$work/send.log" && hinted=yes
    echo "$(field line_utilisation_unheld "$work/report.json") $(field max_slip "$work/report.json")" \
        "$(field overruns "$work/report.json") $(field xoffs_sent "$work/report.json") $exact" \
        "${estimate:--} $hinted" >> "$work/$mode.results"
}

compare() {  # LINK BAUD FRAME PARITY DATA STOP BYTES CONSUME
    program "$work/p.nc" "$7"
    rm -f "$work"/*.results
    for _ in $(seq "$runs"); do
        for mode in terminal device; do send_once "$mode" "$2" "$3" "$4" "$5" "$6" "$work/p.nc" "$8"; done
    done
    for mode in terminal device; do
        local r="$work/$mode.results"
        printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$2 $3" "$mode" \
            "$(summary "$r" 2 %d)" "$(summary "$r" 3 %d)" "$(summary "$r" 1 %.3f)" \
            "$(summary "$r" 4 %d)" "$(cut -d' ' -f6,7 "$r" | sort -u | tr '\n' ' ' | sed 's/ $//')" \
            "$(cut -d' ' -f5 "$r" | sort -u | tr '\n' ' ' | sed 's/ $//')"
    done
}

echo "perfora-cli $cli; emulator ${instrument:-at ordinary priority}, the box's UART FIFO $fifo;"
echo "median [min-max] of $runs runs; load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo
echo "| round trip | line | XON/XOFF in | slip | overruns | line use, not held | XOFFs | estimate, hint | exact |"
echo "|---|---|---|---|---|---|---|---|---|"
for link in "${links[@]}"; do
    read -r delay jitter <<< "$link"
    set_link "$delay" "$jitter"
    label="${delay}+-${jitter} ms (ping $(round_trip))"
    # The machine executes slower than the line, so XON/XOFF holds the feed again and again.
    compare "$label" 9600 7E2 E 7 2 8000 600
    compare "$label" 19200 8N1 N 8 1 16000 1500
done
