#!/usr/bin/env bash
# The DNC server with many lines (build/bench/server_lines_bench): the pseudo-terminals' kernel
# workers run at real-time priority while it measures, where this may (root), as for the line
# benchmark. Arguments go to the benchmark: [--lines N] [--baud N] [--bytes N].
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/line_bench_common.sh
bin="${PERFORA_BUILD_DIR:-build}"
workers_pid=""
trap 'lower_pty_workers' EXIT
raise_pty_workers
echo "pty workers: $pty_workers"
"$bin/bench/server_lines_bench" "$@"
