#!/bin/sh
# recog-trace --out: a page's trace goes into the folder (made when missing); a file or a folder
# that cannot be made in its place fails with a message and exit code 1, writing nothing.
#   out_dir.sh RECOG_TRACE PAGE WORK_DIR
set -u
tool=$1 page=$2 work=$3
[ -f "$page" ] || { echo "SKIP: no corpus page $page (set QV_SHARED_DIR)"; exit 77; }
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$tool" "$page" --out "$work/made/here" > /dev/null || fail "a missing folder is not made"
ls "$work/made/here" | grep -q . || fail "nothing was written into the folder"

: > "$work/file"
"$tool" "$page" --out "$work/file" > /dev/null 2> "$work/err"
[ $? -eq 1 ] || fail "--out naming a file does not exit 1"
grep -q "not a folder" "$work/err" || fail "--out naming a file does not say why"

"$tool" "$page" --out "$work/file/below" > /dev/null 2> "$work/err"
[ $? -eq 1 ] || fail "--out below a file does not exit 1"
grep -q "cannot make" "$work/err" || fail "--out below a file does not say why"
exit $failed
