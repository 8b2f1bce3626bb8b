#!/bin/sh
# What convert answers a command line it cannot carry out: the file type it cannot read or write,
# or an option neither format takes, named on one line, then the usage with every extension it
# reads and writes; exit 2 and nothing written.
#   command_line.sh CONVERT SCORE.enf WORK_DIR
set -u
tool=$1 score=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

usage='usage: convert IN OUT [--option value ...]
  reads: bmp enf kar mid midi nif pdf rmi tif tiff
  writes: enf fin mid midi nif pdf png'
# name | first line of the answer (empty: the usage alone) | arguments
while IFS='|' read -r name first args; do
    # shellcheck disable=SC2086
    "$tool" $args > "$work/out" 2> "$work/err" </dev/null
    status=$?
    [ $status -eq 2 ] || fail "$name: exit $status, not 2"
    [ -s "$work/out" ] && fail "$name: wrote to standard output"
    if [ -n "$first" ]; then
        [ "$(head -n 1 "$work/err")" = "$first" ] || fail "$name: said '$(head -n 1 "$work/err")', not '$first'"
    fi
    case $first in
        *"does not apply"*) [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$name: more than the one line" ;;
        *) tail -n +"$([ -n "$first" ] && echo 2 || echo 1)" "$work/err" | head -n 3 > "$work/usage"
           [ "$(cat "$work/usage")" = "$usage" ] || fail "$name: no usage with the extensions: $(cat "$work/err")" ;;
    esac
    ls "$work" | grep -qv '^\(out\|err\|usage\)$' && fail "$name: wrote a file: $(ls "$work")"
done <<EOF_CASES
unknown output|convert: cannot write files of type '.xyz'|$score $work/x.xyz
read-only type as output|convert: cannot write files of type '.kar'|$score $work/x.kar
no output type|convert: cannot write files of type '.'|$score $work/plain
unknown input|convert: cannot read files of type '.doc'|$work/letter.DOC $work/x.enf
write-only type as input|convert: cannot read files of type '.png'|$work/page.png $work/x.enf
option of neither format|convert: option --zoom does not apply to these formats|$score $work/x.mid --zoom 50
one file only||$score
EOF_CASES
exit $failed
