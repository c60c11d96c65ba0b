#!/usr/bin/env bash
# A cable pulled during a send through a serial device server: the bytes still in the socket's
# queue never reach the machine, so the stop line must not lie beyond the first line the
# machine did not get whole, and Resume must give the machine every line it did not get.
#
# Everything runs in a network namespace of the test's own: ser2net on its loopback in front of
# the machine emulator's pseudo-terminal, perfora-cli sending through it by RFC 2217, and the
# "cable" (the namespace's loopback) taken down part-way. Needs root and ip(8); skipped (77)
# otherwise.
#   pulled_cable_test.sh PERFORA_CLI PERFORA_MACHINE
set -u
cli=$1
machine=$2
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root for a network namespace"
command -v ip > /dev/null || skip "no ip(8)"
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)
[ -x "$ser2net" ] || skip "no ser2net"

work=$(mktemp -d /tmp/perfora-pulled-cable.XXXXXX)
ns="perfora-cable-$$"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
    # ser2net may run on under another pid than the one started: its own file names it.
    [ -f "$work/ser2net.pid" ] && kill "$(cat "$work/ser2net.pid")" 2> /dev/null
    wait 2> /dev/null
    ip netns del "$ns" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
in_ns() { ip netns exec "$ns" "$@"; }
fail() { echo "FAIL: $*"; exit 1; }

# ser2net listens on the namespace's loopback only once the namespace has another address
# besides: a veth pair inside it, its own two ends, gives it one.
link_up() {
    in_ns ip link set lo up
    in_ns ip link add c0 type veth peer name c1 2> /dev/null
    in_ns ip addr add 10.226.0.1/24 dev c0 2> /dev/null
    in_ns ip link set c0 up
    in_ns ip link set c1 up
}
ip netns add "$ns" || skip "cannot make a network namespace"
link_up

# The program: numbered lines, 9600 baud, about 20 s of line.
for n in $(seq 1 600); do printf 'N%d G01 X%d.25 Y-%d.5 F300\r\n' "$n" "$n" "$((n % 97))"; done \
    > "$work/p.nc"
mkdir -p "$work/data"
cat > "$work/data/dnc.ini" <<INI
[Tapehouse]
LastMachine=Mill
[Mill]
CommPort=1
CommBaudRate=9600
CommDataBits=8
CommParity=N
CommStopBits=1
WaitForSignal=0
INI

mkfifo "$work/commands"
sleep 300 > "$work/commands" &
pids+=($!)
"$machine" --link "$work/machine" --baud 9600 --frame 8N1 --handshake none --consume 0 \
    --record "$work/got.bin" < "$work/commands" > "$work/machine.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/machine" ] && break; sleep 0.1; done
[ -e "$work/machine" ] || fail "the emulator did not start"

cat > "$work/ser2net.yaml" <<YAML
%YAML 1.1
---
connection: &machine
  accepter: telnet(rfc2217),tcp,127.0.0.1,47217
  connector: serialdev,$work/machine,9600n81,local
  options:
    kickolduser: true
    mdns: false
YAML
in_ns "$ser2net" -n -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" > "$work/ser2net.log" 2>&1 &
pids+=($!)
sleep 1

port=rfc2217://127.0.0.1:47217
in_ns "$cli" --data-dir "$work/data" send --port "$port" --timeout 120 "$work/p.nc" \
    > /dev/null 2> "$work/send.err" &
sender=$!
# The cable is pulled a few seconds in, mid-line.
for _ in $(seq 100); do [ "$(stat -c %s "$work/got.bin" 2> /dev/null || echo 0)" -ge 3000 ] && break; sleep 0.1; done
in_ns ip link set lo down
wait "$sender"
sleep 0.5
cp "$work/got.bin" "$work/before.bin"

grep -q "status: Serial Port Lost: Comm 1 at line " "$work/send.err" || fail "no lost port: $(cat "$work/send.err")"
stop=$(grep -o "Serial Port Lost: Comm 1 at line [0-9]*" "$work/send.err" | tail -1 | grep -o "[0-9]*$")
whole=$(tr -cd '\n' < "$work/before.bin" | wc -c)
echo "the machine holds $whole whole lines; the stop line is $stop"
[ "$stop" -ge 1 ] || fail "no stop line"
[ "$stop" -le $((whole + 1)) ] || fail "the stop line $stop runs ahead of the $whole lines the machine got whole"

# The cable back: Resume sends the rest, from the stop line.
link_up
sleep 0.5
in_ns "$cli" --data-dir "$work/data" send --resume --port "$port" --timeout 120 "$work/p.nc" \
    > /dev/null 2> "$work/resume.err" || fail "the resume failed: $(cat "$work/resume.err")"
sleep 1
expected="$work/expected.bin"
{ cat "$work/before.bin"; tail -n +"$stop" "$work/p.nc"; } > "$expected"
cmp -s "$expected" "$work/got.bin" || fail "the machine's record is not what it had plus the lines from $stop on"
echo "ok: the machine got every line, the stop line $stop again whole"
exit 0
