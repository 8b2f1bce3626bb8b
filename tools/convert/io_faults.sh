#!/bin/sh
# convert fed what an unlucky user or an attacker gives it. Each reader refuses a bad input with
# exit 1 and a line that names the file, and never waits on a pipe. Each writer refuses a
# read-only target, a FIFO and a folder, and on a full disk exits 1; in every case the old file
# stays as it was. A PDF write killed at any moment leaves the old file or the whole new one.
#   io_faults.sh CONVERT SEEDS_DIR WORK_DIR     (SEEDS_DIR: fuzz/seeds, for a score and a page)
set -u
tool=$1 seeds=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Runs convert with a time limit: a run that blocks is a failure of its own.
run() { timeout 60 "$tool" "$@"; }

# Good files of every format, the bad inputs are made from. The rich score holds record kinds
# NIFF has no form for; NIFF gets a score of lyrics.
cp "$seeds/enf_file/rich_299.enf" "$work/good.enf"
cp "$seeds/enf_file/lyrics_294.enf" "$work/lyrics.enf"
cp "$seeds/image_files/s8.bmp" "$work/good.bmp"
scoreFor() { if [ "$1" = nif ]; then echo "$work/lyrics.enf"; else echo "$work/good.enf"; fi; }
for ext in mid nif pdf; do
    run "$(scoreFor $ext)" "$work/good.$ext" > /dev/null 2>&1 || fail "a score does not convert to .$ext"
done

# Readers: a folder, a FIFO, a link to a device, a missing, an empty, a text and a cut file.
for ext in enf mid nif pdf bmp; do
    d=$work/in-$ext
    mkdir -p "$d/folder.$ext"
    mkfifo "$d/pipe.$ext"
    ln -s /dev/zero "$d/zero.$ext"
    : > "$d/empty.$ext"
    printf 'This is a letter, not a score.\n' > "$d/text.$ext"
    size=$(wc -c < "$work/good.$ext")
    head -c $((size / 3)) "$work/good.$ext" > "$d/cut.$ext"
    for name in folder pipe zero missing empty text cut; do
        file=$d/$name.$ext
        run "$file" "$d/out.enf" > /dev/null 2> "$d/err"
        status=$?
        [ $status -eq 124 ] && { fail "$name.$ext: the reader blocks"; continue; }
        [ $status -eq 1 ] || fail "$name.$ext: exit $status, not 1"
        grep -qF "$file" "$d/err" || fail "$name.$ext: the message does not name the file: $(head -c 300 "$d/err")"
        grep -q '\.qvsave\|pages\.tif' "$d/err" && fail "$name.$ext: the message names a temporary: $(head -c 300 "$d/err")"
        [ -e "$d/out.enf" ] && fail "$name.$ext: a failed read wrote a score"
        rm -f "$d/out.enf"
    done
done

# A NIFF file with a chunk that cannot be read (its kind's entry in the chunk-length table renamed):
# the score would lack what it holds, so the reader refuses the file and names it.
d=$work/in-nif
cp "$work/good.nif" "$d/unreadable.nif"
at=$(grep -obUa tmpo "$d/unreadable.nif" | head -1 | cut -d: -f1)
printf 'tmpX' | dd of="$d/unreadable.nif" bs=1 seek="$at" conv=notrunc 2> /dev/null
run "$d/unreadable.nif" "$d/out.enf" > /dev/null 2> "$d/err"
status=$?
[ $status -eq 1 ] || fail "unreadable.nif: exit $status, not 1"
grep -qF "$d/unreadable.nif\" could not be read" "$d/err" || fail "unreadable.nif: $(head -c 300 "$d/err")"
[ -e "$d/out.enf" ] && fail "unreadable.nif: a score was written"

# Writers: each case keeps the old file (or the special file) as it was, exits 1, and leaves no
# temporary behind.
for ext in enf mid nif pdf png; do
    d=$work/out-$ext
    mkdir -p "$d/folder.$ext"
    mkfifo "$d/pipe.$ext"
    printf 'old' > "$d/locked.$ext"
    chmod 0444 "$d/locked.$ext"
    printf 'old' > "$d/full.$ext"
    for name in folder pipe locked; do
        run "$(scoreFor $ext)" "$d/$name.$ext" > /dev/null 2> "$d/err"
        status=$?
        [ $status -eq 124 ] && { fail "$name.$ext: the writer blocks"; continue; }
        [ $status -eq 1 ] || fail "$name.$ext: exit $status, not 1"
        grep -qF "$d/$name.$ext" "$d/err" || fail "$name.$ext: the message does not name the file: $(head -c 300 "$d/err")"
    done
    [ -d "$d/folder.$ext" ] && [ -p "$d/pipe.$ext" ] || fail ".$ext: a folder or a FIFO was replaced"
    [ "$(cat "$d/locked.$ext")" = old ] || fail "locked.$ext: a read-only file was replaced"
    # A disk that fills up: no file of this process may grow past one block (512 bytes in dash,
    # 1 KB in bash; every output here is larger). Writes past it fail with EFBIG instead of ending
    # the process.
    (trap '' XFSZ; ulimit -f 1; exec timeout 60 "$tool" "$(scoreFor $ext)" "$d/full.$ext") > /dev/null 2> "$d/err"
    status=$?
    [ $status -eq 1 ] || fail "full.$ext: a write on a full disk exits $status, not 1"
    [ "$(cat "$d/full.$ext")" = old ] || fail "full.$ext: a failed write replaced the old file"
    ls -A "$d" | grep -q '^\.qvsave' && fail ".$ext: a temporary file was left behind"
done

# A PDF write killed at any moment: the target holds the old bytes or a whole PDF.
d=$work/kill
mkdir -p "$d"
printf 'old' > "$d/score.pdf"
# A run takes about half a second, most of it starting up and drawing; the kills spread over it.
for delay in 0 0.1 0.2 0.3 0.35 0.4 0.45 0.5 0.55 0.6 0.7 0.8 1 1.2; do
    "$tool" "$work/good.enf" "$d/score.pdf" > /dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -9 $pid 2> /dev/null
    wait $pid 2> /dev/null
    content=$(head -c 5 "$d/score.pdf")
    if [ "$content" = old ]; then
        :
    elif [ "$content" = '%PDF-' ]; then
        tail -c 8 "$d/score.pdf" | grep -q '%%EOF' || fail "a kill after $delay s left a partial PDF"
        printf 'old' > "$d/score.pdf"
    else
        fail "a kill after $delay s left neither the old file nor a PDF"
    fi
done
# The killed writers' temporaries go with the next save into the folder.
run "$work/good.enf" "$d/score.pdf" > /dev/null 2>&1 || fail "a PDF write after the kills failed"
ls -A "$d" | grep -q '^\.qvsave' && fail "the temporaries of killed writers stay after the next save"

exit $failed
