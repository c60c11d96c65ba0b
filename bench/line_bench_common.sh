# Shared by the line benchmarks (sourced, not run): the test program, the machine format, the
# emulator as the measuring instrument, and the figures' summaries. The caller sets `work` (a
# folder of its own), `machine` (the emulator) and `instrument` (how the emulator is started).

field() { sed -n "s/.*\"$1\": *\([^,]*\).*/\1/p" "$2" | tr -d '"'; }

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
    rm -f "$work/machine"
    $instrument "$machine" --link "$work/machine" "$@" < /dev/null > "$work/machine.log" 2>&1 &
    machine_pid=$!
    for _ in $(seq 200); do [ -e "$work/machine" ] && return; sleep 0.05; done
    echo "the emulator did not start" >&2
    exit 1
}

# median [min-max] of column N of a results file
summary() {  # FILE COLUMN FORMAT
    cut -d' ' -f"$2" "$1" | sort -g | awk -v fmt="$3" '
        { v[NR] = $1 }
        END { printf(fmt " [" fmt "-" fmt "]", v[int((NR + 1) / 2)], v[1], v[NR]) }'
}

median() { cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# A pseudo-terminal hands every write to its other end in a kernel worker thread (the unbound
# workqueue's kworker/u*), which an idle or a busy computer lets run up to a clock tick late,
# 4 ms here. What the sender wrote then arrives in a burst, and the emulator's wire, fed late,
# keeps that backlog as a queue that no sender can see and that counts as slip. A UART has no
# such worker on its transmit side: a write lands in its queue in the writer's own thread. So
# while we measure, the workers run at real-time priority too, where we may (as root), for every
# sender alike. Workers started meanwhile are caught every half second; all go back to ordinary
# scheduling at the end. Sets pty_workers to "raised" or "ordinary".
workers_pid=""
raise_pty_workers() {
    if [ "$(id -u)" -ne 0 ] || ! chrt -f -p 40 "$(pgrep -o '^kworker/u' || echo 0)" > /dev/null 2>&1; then
        pty_workers=ordinary
        return
    fi
    pty_workers=raised
    ( while :; do
          for p in $(pgrep '^kworker/u'); do chrt -f -p 40 "$p" > /dev/null 2>&1 || true; done
          sleep 0.5
      done ) &
    workers_pid=$!
}
lower_pty_workers() {
    [ -n "$workers_pid" ] || return 0
    kill "$workers_pid" 2> /dev/null || true
    wait "$workers_pid" 2> /dev/null || true
    workers_pid=""
    for p in $(pgrep '^kworker/u'); do chrt -o -p 0 "$p" > /dev/null 2>&1 || true; done
}
