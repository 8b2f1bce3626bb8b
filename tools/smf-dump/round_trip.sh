#!/bin/sh
# smf-dump over the MIDI corpus: each file reads undamaged, --rewrite writes it back, and the
# rewritten file dumps exactly as the original did. A cut file, a non-MIDI file and a bad command
# line give their exit codes (3, 1, 2).
#   round_trip.sh SMF_DUMP CORPUS_DIR WORK_DIR
set -u
tool=$1 corpus=$2 work=$3
[ -d "$corpus" ] || { echo "SKIP: no MIDI corpus at $corpus (set QV_SHARED_DIR)"; exit 77; }
mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

count=0
for f in "$corpus"/*.mid "$corpus"/*.kar; do
    [ -f "$f" ] || continue
    count=$((count + 1))
    name=$(basename "$f")
    "$tool" "$f" --rewrite "$work/$name" > "$work/$name.before" || { fail "$name: read or rewrite failed"; continue; }
    "$tool" "$work/$name" > "$work/$name.after" || { fail "$name: the rewritten file does not read cleanly"; continue; }
    grep -av '^note: ' "$work/$name.before" | cmp -s - "$work/$name.after" || fail "$name: the rewritten file dumps differently"
done
[ "$count" -gt 0 ] || fail "no MIDI files in $corpus"

first=$(ls "$corpus"/*.mid | head -n 1)
# Cut a file of some size inside its tracks (the corpus also holds files shorter than the cut).
big=$(find "$corpus" -maxdepth 1 -name '*.mid' -size +2k | sort | head -n 1)
head -c 200 "$big" > "$work/cut.mid"
"$tool" "$work/cut.mid" > /dev/null; [ $? -eq 3 ] || fail "a cut file is not reported as damaged"
printf 'not a MIDI file' > "$work/text.mid"
"$tool" "$work/text.mid" 2> /dev/null; [ $? -eq 1 ] || fail "a text file is not refused"
"$tool" 2> /dev/null; [ $? -eq 2 ] || fail "a missing argument is not a usage error"
"$tool" "$first" --rewrite 2> /dev/null; [ $? -eq 2 ] || fail "--rewrite without a file is not a usage error"
exit $failed
