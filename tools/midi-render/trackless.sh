#!/bin/sh
# midi-render on a MIDI header with no track after it, and on one whose only chunk is not a track:
# exit 1 with a line naming the file, and no WAV.
#   trackless.sh MIDI_RENDER WORK_DIR
set -u
tool=$1 work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# MThd: size 6, format 1, one track announced, 96 ticks a quarter.
header='MThd\000\000\000\006\000\001\000\001\000\140'
printf "$header" > "$work/header-only.mid"
printf "${header}XTrk\000\000\000\004\000\377\057\000" > "$work/other-chunk.mid"
for name in header-only other-chunk; do
    "$tool" "$work/$name.mid" "$work/$name.wav" > /dev/null 2> "$work/err"
    status=$?
    [ $status -eq 1 ] || fail "$name.mid: exit $status, not 1"
    grep -qF "$work/$name.mid" "$work/err" || fail "$name.mid: the message does not name the file: $(head -c 300 "$work/err")"
    [ -e "$work/$name.wav" ] && fail "$name.mid: a WAV was written"
done
exit $failed
