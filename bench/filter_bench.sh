#!/usr/bin/env bash
# Lines per second through the send engine with and without an output filter, in a dry run
# (the capture port takes the bytes, so only the engine and the script are measured).
# Target: at least 200 000 lines a second with a filter that calls GetValue_S, ChangeV_S and
# SetIOLine on every line, so a filter never holds back a send. Run by hand after ./dev/build.
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${PERFORA_BUILD_DIR:-build}/perfora-cli"
work="$(mktemp -d /tmp/perfora-filter-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
lines="${1:-1000000}"

cat > "$work/feed.lua" <<'LUA'
-- Feed override: every F word at 80 %.
local line = GetIOLine()
local f = GetValue_S("F", line)
if f ~= -9999.9999 then SetIOLine(ChangeV_S("F", f, f * 0.8, 1, line)) end
LUA
cat > "$work/dnc.ini" <<INI
[Tapehouse]
LastMachine=Plain
[Plain]
WaitForSignal=0
[Filtered]
WaitForSignal=0
OutputFilter=$work/feed.lua
INI
python3 - "$work/p.nc" "$lines" <<'PY'
import sys
with open(sys.argv[1], "w", newline="") as f:
    for n in range(1, int(sys.argv[2]) + 1):
        f.write("N%d G01 X%.3f Y%.3f F%d.\r\n" % (n, n * 0.001, n * 0.002, 100 + n % 50))
PY

run() {  # FORMAT
    local start end
    start=$(date +%s.%N)
    "$cli" --data-dir "$work" dry-run --format "$1" -o "$work/out.bin" "$work/p.nc" 2> /dev/null
    end=$(date +%s.%N)
    python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); print('%-9s %d lines in %.2f s: %d lines/s (loading the program included)' % (sys.argv[3], int(sys.argv[4]), s, int(sys.argv[4])/s))" "$start" "$end" "$1" "$lines"
}
run Plain
run Filtered
