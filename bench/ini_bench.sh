#!/usr/bin/env bash
# A large dnc.ini: `show-format` and a dry run of a short program on a settings file of
# 200 000 sections (about 11 MB), the format's own section at its end, against the same on a
# file of only the format. The file is read once per operation, so the large one costs one
# read and parse, not one per key looked up. Run by hand after ./dev/build; the section count
# as the argument.
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${PERFORA_BUILD_DIR:-build}/perfora-cli"
work="$(mktemp -d /tmp/perfora-ini-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
sections="${1:-200000}"

mkdir -p "$work/small" "$work/large"
format='[Mill]
CommPort=1
CommBaudRate=19200
CommDataBits=8
CommParity=N
CommStopBits=1
WaitForSignal=0
DefaultDir=/tmp'
printf '[Tapehouse]\nLastMachine=Mill\n%s\n' "$format" > "$work/small/dnc.ini"
python3 - "$work/large/dnc.ini" "$sections" "$format" <<'PY'
import sys
path, count, fmt = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "w", newline="") as f:
    f.write("[Tapehouse]\nLastMachine=Mill\n")
    for n in range(count):
        f.write("[Shortcut %06d]\nFolder=/srv/nc/cell%03d/part%06d.nc\n" % (n, n % 100, n))
    f.write(fmt + "\n")
PY
# A settings file in use was written some time before; one written a moment ago is read at
# every lookup until its timestamps could show another change.
touch -d '1 minute ago' "$work/small/dnc.ini" "$work/large/dnc.ini"
sleep 0.5
python3 - "$work/p.nc" <<'PY'
import sys
with open(sys.argv[1], "w", newline="") as f:
    f.write("%\r\n" + "".join("N%d G01 X%d.\r\n" % (n, n) for n in range(1, 101)) + "M30\r\n%\r\n")
PY

run() {  # WHAT DIR ARGS...
    local what="$1" dir="$2" start end
    shift 2
    start=$(date +%s.%N)
    "$cli" --data-dir "$dir" "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    python3 -c "import sys; print('%-32s %.3f s' % (sys.argv[3], float(sys.argv[2]) - float(sys.argv[1])))" \
        "$start" "$end" "$what"
}
echo "dnc.ini of $sections sections: $(stat -c %s "$work/large/dnc.ini") bytes"
for size in small large; do
    run "show-format Mill ($size)" "$work/$size" show-format Mill
    run "dry-run of 100 lines ($size)" "$work/$size" dry-run -o "$work/out.bin" "$work/p.nc"
done
