#!/usr/bin/env bash
# The one byte that could still leave after the machine's DC3 had been read: counted at the
# sender, from its own system calls. perfora-cli sends to the machine emulator on its local
# pseudo-terminal at 115200 8N1 under strace, which records every read and write on the port's
# descriptor; an XOFF is a read whose last DC1 or DC3 is a DC3, and a late byte is a write of the
# program that follows such a read before the read that brings the DC1. strace slows every
# system call, so the sender runs below line rate and the machine executes below that again
# (--consume) to hold the feed often; the slower calls only widen the window a late byte would
# need. Run by hand after ./dev/build:
#   bench/dc3_write_bench.sh [--xoffs N] [--cli PATH]    at least N XOFFs (1000)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/line_bench_common.sh
bin="${PERFORA_BUILD_DIR:-build}"
cli="${PERFORA_CLI:-$bin/perfora-cli}"
machine="$bin/tools/perfora-machine"
xoffs=1000
while [ $# -gt 0 ]; do
    case "$1" in
        --xoffs) xoffs=$2; shift 2 ;;
        --cli) cli=$2; shift 2 ;;
        *) echo "usage: $0 [--xoffs N] [--cli PATH]" >&2; exit 2 ;;
    esac
done
command -v strace > /dev/null || { echo "strace is missing: run dev/setup" >&2; exit 1; }
instrument=""
if chrt -f 30 true 2> /dev/null; then instrument="chrt -f 30"; fi
work="$(mktemp -d /tmp/perfora-dc3-bench.XXXXXX)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# A small buffer that fills in a few milliseconds: many XOFFs a second.
program "$work/p.nc" $((xoffs * 40))
format 115200 N 8 1
start_machine --baud 115200 --frame 8N1 --buffer 64 --xoff-at 40 --xon-at 16 --consume 1000 \
    --record "$work/got.bin" --report "$work/report.json" --exit-after-idle 2000
strace -f -qq -xx -s 256 -e trace=openat,read,write -o "$work/trace" \
    "$cli" --data-dir "$work" send "$work/p.nc" 2> "$work/send.log" || true
wait "$machine_pid" || true
exact=no
cmp -s "$work/got.bin" "$work/p.nc" && exact=yes
python3 - "$work/trace" "$work/machine" <<'PY'
import os, re, sys
trace, link = sys.argv[1], os.path.realpath(sys.argv[2])
fds, held, xoffs, late, writes = set(), False, 0, 0, 0
for line in open(trace):
    m = re.search(r'openat\([^,]*, "([^"]*)".*= (\d+)$', line)
    if m:
        path = bytes.fromhex(m.group(1).replace('\\x', '')).decode(errors='replace')
        if os.path.realpath(path) == link:
            fds.add(int(m.group(2)))
        continue
    m = re.search(r'\b(read|write)\((\d+), "((?:\\x[0-9a-f]{2})*)"', line)
    if not m or int(m.group(2)) not in fds:
        continue
    data = bytes.fromhex(m.group(3).replace('\\x', ''))
    if m.group(1) == 'read':
        last = max(data.rfind(b'\x11'), data.rfind(b'\x13'))
        if last >= 0:
            stop = data[last] == 0x13
            if stop and not held:
                xoffs += 1
            held = stop
    elif data:
        writes += 1
        if held:
            late += 1
print(f"XOFFs read {xoffs}, writes after a DC3 was read and before its DC1: {late} "
      f"({100.0 * late / max(xoffs, 1):.1f} % of the XOFFs), writes {writes}")
PY
echo "program exact: $exact; $(grep -o '"xoffs_sent": *[0-9]*' "$work/report.json")"
