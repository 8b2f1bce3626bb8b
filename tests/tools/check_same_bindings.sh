#!/bin/sh
# Fails when a library the program $1 loads binds a symbol at start to another library than in the
# program $2, a plain Qt Gui program loading the same libraries in their usual order: naming
# libraries early (qv_tool_binds_by_use) may shorten the look-ups, never change what they find.
# Symbols either executable defines itself are left out, as are the executables' own look-ups.
# Arguments after the two programs are given to $1 (a program that opens a window without them).
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
binds() {
    out=$1
    shift
    LD_DEBUG=bindings "$@" </dev/null 2>&1 >/dev/null |
        sed -n 's/^.*binding file \([^ ]*\) \[[0-9]*\] to \([^ ]*\) \[[0-9]*\]: \(.*\)$/\1 \2 \3/p' |
        sort -u >"$out"
}
tool=$1
plain=$2
shift 2
binds "$work/tool" "$tool" "$@"
set -- "$tool" "$plain"
binds "$work/plain" "$2"
[ -s "$work/plain" ] || { echo "no bindings reported by $2" >&2; exit 1; }
awk -v a="$1" -v b="$2" '$2 == a || $2 == b { print $5 }' "$work/tool" "$work/plain" | sort -u >"$work/own"
keep() {
    awk -v a="$1" -v b="$2" 'NR == FNR { own[$1] = 1; next }
        $1 != a && $1 != b && $2 != a && $2 != b && !($5 in own)' "$work/own" "$3" >"$4"
}
keep "$1" "$2" "$work/tool" "$work/tool.libs"
keep "$1" "$2" "$work/plain" "$work/plain.libs"
if ! cmp -s "$work/tool.libs" "$work/plain.libs"; then
    echo "$1 binds symbols otherwise than a plain Qt Gui program (< $1, > $2):" >&2
    diff "$work/tool.libs" "$work/plain.libs" | grep '^[<>]' | head -20 >&2
    exit 1
fi
