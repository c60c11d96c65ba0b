#!/usr/bin/env bash
# The bash completion of perfora-cli, run as bash runs it on a TAB: the words of the command
# line in COMP_WORDS, the completion function called, and what it offers read from COMPREPLY.
#   completion_test.sh COMPLETION_FILE PERFORA_CLI
set -uo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
data="$scratch/data dir"
mkdir -p "$data" "$scratch/work/progs"
printf '[Tapehouse]\nLastMachine=Okuma LB3000\n[Haas VF-2]\n[Okuma LB3000]\n[Dirs]\n[Haas Mini]\n' \
    > "$data/dnc.ini"
touch "$scratch/work/O1001.nc" "$scratch/work/O2002.nc" "$scratch/work/NOTES.txt"
cd "$scratch/work"

# shellcheck source=/dev/null
source "$completion" || exit 1

passed=0
failed=0
# expect "WHAT IS OFFERED, one per line, sorted" WORD...  (the last word is the one completed)
expect() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _perfora_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort)
    if [ "$got" = "$want" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: ${*@Q}"
        echo "  offered:  $(echo "$got" | paste -sd '|' -)"
        echo "  expected: $(echo "$want" | paste -sd '|' -)"
    fi
}
lines() { printf '%s\n' "$@" | LC_ALL=C sort; }
# expect_some "WHAT MUST BE OFFERED" PREFIX WORD...: the commands and options grow with the
# program, so these ask only that the known ones are there and that nothing else is offered
# that does not begin with what was typed.
expect_some() {
    local want=$1 prefix=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _perfora_cli
    local got missing stray
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort)
    missing=$(LC_ALL=C comm -23 <(echo "$want") <(echo "$got") | sed '/^$/d')
    stray=$(echo "$got" | grep -v -- "^$prefix" | sed '/^$/d')
    if [ -z "$missing" ] && [ -z "$stray" ] && [ -n "$got" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: ${*@Q}"
        echo "  offered: $(echo "$got" | paste -sd '|' -)"
        echo "  missing: $(echo "$missing" | paste -sd '|' -)"
    fi
}

# The commands, and the program's own options.
expect_some "$(lines describe dry-run eval formats receive run-script send show-format)" "" "$cli" ""
expect_some "$(lines send show-format)" s "$cli" s
expect_some "$(lines describe dry-run eval formats receive run-script send show-format)" "" \
    "$cli" --data-dir "$data" ""
expect_some "$(lines --data-dir --help --version)" -- "$cli" --
expect_some "$(lines -h --data-dir --help --version)" - "$cli" -

# Each command's options, as its usage line names them; --data-dir belongs before the command.
expect_some "$(lines --format --start-line --resume --timeout)" -- "$cli" send --
expect_some "$(lines --format -o --timeout)" - "$cli" receive -
expect_some "$(lines --format --start-line -o)" - "$cli" dry-run -
expect_some "$(lines --editor --format)" -- "$cli" run-script --
expect_some "$(lines --ignore-trailing-space -U)" - "$cli" diff -
expect "" "$cli" formats --
expect "" "$cli" send --data

# Format names from the data folder the command line names, in either spelling.
expect "$(lines "Haas Mini" "Haas VF-2" "Okuma LB3000")" "$cli" --data-dir "$data" send --format ""
expect "$(lines "Haas Mini" "Haas VF-2")" "$cli" --data-dir "$data" receive --format Haas
expect "Haas VF-2" "$cli" --data-dir "$data" dry-run --format 'Haas\ V'
expect "Haas VF-2" "$cli" --data-dir "$data" dry-run --format '"Haas V'
expect "Okuma LB3000" "$cli" --data-dir = "$data" show-format O
expect "" "$cli" --data-dir "$data" send --format Fanuc
# A data folder that does not exist offers no names, and completing does not create it.
expect "" "$cli" --data-dir "$scratch/none" send --format ""
if [ -e "$scratch/none" ]; then
    failed=$((failed + 1))
    echo "FAIL: completing created the data folder"
else
    passed=$((passed + 1))
fi

# Files where a command takes one; folders after --data-dir.
expect "$(lines O1001.nc O2002.nc)" "$cli" --data-dir "$data" send --format "Haas VF-2" O
expect "$(lines O1001.nc O2002.nc)" "$cli" describe O
expect "progs" "$cli" --data-dir p
expect "" "$cli" send --start-line ""

# The presets' ids after --preset, and for presets' NAME.
expect "$(lines fanuc-0 fanuc-i)" "$cli" new-format Lathe --preset fanuc
expect "$(lines haas-classic haas-ngc)" "$cli" presets haas
expect "$(lines O1001.nc O2002.nc)" "$cli" diff O1001.nc O
expect "" "$cli" diff -U ""
expect "$(lines O1001.nc O2002.nc)" "$cli" revisions O

echo "completion: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
