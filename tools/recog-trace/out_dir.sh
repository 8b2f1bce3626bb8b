#!/bin/sh
# recog-trace --out: a page's trace goes into the folder (made when missing), a PDF page's as well;
# a file or a folder that cannot be made in its place fails with a message and exit code 1,
# writing nothing, and a page that cannot be read leaves no folder behind.
#   out_dir.sh RECOG_TRACE PAGE PDF_PAGE WORK_DIR
set -u
tool=$1 page=$2 pdf=$3 work=$4
[ -f "$page" ] && [ -f "$pdf" ] || { echo "SKIP: no corpus page $page or $pdf (set QV_SHARED_DIR)"; exit 77; }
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

"$tool" "$pdf" --out "$work/from-pdf" > "$work/pdf.out" 2> "$work/err" || fail "a PDF page is not traced: $(head -c 300 "$work/err")"
grep -q "^staves: [1-9]" "$work/pdf.out" || fail "the PDF page has no staves: $(tail -n 1 "$work/pdf.out")"
ls "$work/from-pdf" | grep -q . || fail "nothing of the PDF page was written into the folder"

"$tool" "$work/missing.tif" --out "$work/never" > /dev/null 2> "$work/err"
[ $? -eq 1 ] || fail "a missing page does not exit 1"
[ -e "$work/never" ] && fail "a page that could not be read left its folder behind"
exit $failed
