#!/bin/sh
# convert on page images: a page that stands sideways is read once --rotate turns it upright, and
# an angle that is no quarter turn is refused before anything is read or written.
#   page_runs.sh CONVERT SIDEWAYS_PAGE WORK_DIR
set -u
tool=$1 page=$2 work=$3
[ -f "$page" ] || { echo "SKIP: no corpus page $page (set QV_SHARED_DIR)"; exit 77; }
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$tool" "$page" "$work/as-is.mid" > /dev/null 2> "$work/err"
[ $? -eq 1 ] || fail "a sideways page read as it stands does not fail"
grep -q "no page with staves" "$work/err" || fail "a sideways page read as it stands does not say why"
[ -e "$work/as-is.mid" ] && fail "a page without staves leaves a file"

"$tool" "$page" "$work/turned.mid" --rotate 90 > /dev/null 2> "$work/err" || fail "--rotate 90 does not read the page: $(cat "$work/err")"
[ -s "$work/turned.mid" ] || fail "--rotate 90 writes no MIDI file"

for angle in 45 360 -90 right; do
  "$tool" "$page" "$work/bad.mid" --rotate "$angle" > /dev/null 2> "$work/err"
  [ $? -eq 1 ] || fail "--rotate $angle is not refused"
  grep -q "rotate" "$work/err" || fail "--rotate $angle is refused without naming the option"
done
[ -e "$work/bad.mid" ] && fail "a refused angle leaves a file"
# A normal run: the summary line on standard output, and no warning of a missing runtime folder.
env -u XDG_RUNTIME_DIR "$tool" "$page" "$work/quiet.mid" --rotate 90 > "$work/out" 2> "$work/err" || fail "the quiet run failed: $(cat "$work/err")"
[ "$(wc -l < "$work/out")" -eq 1 ] || fail "standard output is not one summary line: $(cat "$work/out")"
grep -q "page.*system.*sta" "$work/out" || fail "no summary line: $(cat "$work/out")"
[ -s "$work/err" ] && fail "a normal run writes to standard error: $(cat "$work/err")"
# Drawing a score loads the music font: which one is no news for a tool's user.
"$tool" "$page" "$work/quiet.enf" --rotate 90 > /dev/null 2> "$work/err" || fail "the page does not become a score: $(cat "$work/err")"
env -u XDG_RUNTIME_DIR "$tool" "$work/quiet.enf" "$work/quiet.png" > /dev/null 2> "$work/err" || fail "the score is not drawn: $(cat "$work/err")"
[ -s "$work/err" ] && fail "drawing a score writes to standard error: $(cat "$work/err")"
exit $failed
