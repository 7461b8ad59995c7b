#!/usr/bin/env bash
# kv512's bash completion, sourced into a plain bash (no bash-completion
# package): what it offers after a given command line, and that it offers
# every command and option that kv512's own help names.
#   completion.sh COMPLETION_SCRIPT KV512_BINARY
set -uo pipefail
script=$1
kv512=$2
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/programs" "$work/bin"
touch "$work/files/taśma.pri" "$work/files/old.PRI" "$work/files/notes.txt"
ln -s "$kv512" "$work/bin/kv512"
cd "$work/files" || exit 1
export PATH="$work/bin:$PATH"
# shellcheck source=/dev/null
source "$script"

# offers "LINE" : the sorted words offered for the last word of LINE
# (a LINE ending in a blank completes an empty word).
offers()
{
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    COMPREPLY=()
    _kv512
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect()
{
    local got
    got=$(offers "$1")
    if [[ $got != "$2" ]]; then
        echo "FAIL: '$1' offers '$got', expected '$2'"
        failures=$((failures + 1))
    fi
}

expect "kv512 " "check devices estimate fleet list read run serve status stop verify write"
expect "kv512 st" "status stop"
expect "kv512 fleet " "list run status stop write"
expect "kv512 fleet --broker mqtt://h:1 st" "status stop"
expect "kv512 fleet status --" "--broker --cafile --credentials --help --json --timeout --watch"
expect "kv512 fleet write --" "--all --broker --cafile --credentials --help --timeout --verify"
expect "kv512 fleet write t" "taśma.pri"
expect "kv512 serve --" "--broker --cafile --credentials --device --help --name"
expect "kv512 serve --credentials n" "notes.txt"
expect "kv512 --" "--device --help --version"
expect "kv512 --device /dev/x " "check devices estimate fleet list read run serve status stop verify write"
expect "kv512 list --" "--help --one-column --textconv"
expect "kv512 write taśma.pri --" "--help --verify"
expect "kv512 status --" "--help --json --watch"
expect "kv512 devices --j" "--json"
expect "kv512 run --" "--help"
expect "kv512 estimate taśma.pri --" "--help --inputs --json"
expect "kv512 estimate taśma.pri --inputs n" "notes.txt"
expect "kv512 check " "old.PRI programs taśma.pri"
expect "kv512 --device /dev/x verify t" "taśma.pri"
expect "kv512 read " "notes.txt old.PRI programs taśma.pri"
expect "kv512 frob " ""

# Everything kv512 --help and each command's --help name is offered.
help=$("$kv512" --help)
commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | awk '/^  [a-z]/ { print $1 }' | sort | tr '\n' ' ' | sed 's/ $//')
[[ -n $commands ]] || { echo "FAIL: no commands in kv512 --help"; failures=$((failures + 1)); }
expect "kv512 " "$commands"
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    case $option in --device|--help|--version) ;; *) continue ;; esac
    [[ " $(offers "kv512 --") " == *" $option "* ]] || { echo "FAIL: kv512 $option not offered"; failures=$((failures + 1)); }
done
for command in $commands; do
    offered=" $(offers "kv512 $command --") "
    for option in $("$kv512" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        [[ $option == --device ]] && continue
        [[ $offered == *" $option "* ]] || { echo "FAIL: kv512 $command $option not offered"; failures=$((failures + 1)); }
    done
done

# --device offers the serial numbers and paths kv512 devices lists (a
# stand-in kv512 lists three: one without a serial number, one not an indexer).
mkdir -p "$work/stub"
cat >"$work/stub/kv512" <<'STUB'
#!/bin/sh
[ "$1" = devices ] || exit 2
printf 'SIM-A\tKalvitor KV512\t/dev/pts/3\n-\tKalvitor KV512\t/dev/pts/4\nFT1\tFT232R USB UART\t/dev/ttyUSB0\n'
STUB
chmod +x "$work/stub/kv512"
PATH="$work/stub:$PATH" expect "kv512 --device " "/dev/pts/3 /dev/pts/4 /dev/ttyUSB0 FT1 SIM-A"
PATH="$work/stub:$PATH" expect "kv512 --device S" "SIM-A"

echo "$failures failed"
[[ $failures -eq 0 ]]
