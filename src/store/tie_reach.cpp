/*
 * Works out whether ties lead from notes into the next system, the previous one or both. A note's
 * tie bits give its own reach, a stem combines the reaches of the notes that follow it in the
 * stream, and a selection combines its selected stems across the staves of the row's system.
 * Records are only read.
 */
#include "store/tie_reach.h"

#include <algorithm>

#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/stream_steps.h"

namespace store {
namespace {

// Tie bits of a note (byte 11): 0x80 a tie starts here and 0x20 or 0x10 says it ends in the next
// system; 0x08 a tie ends here and 0x02 or 0x01 says it started in the previous system.
bool reachesNext(std::uint8_t bits) { return (bits & 0xA0) == 0xA0 || (bits & 0x90) == 0x90; }
bool reachesPrevious(std::uint8_t bits) { return (bits & 0x0A) == 0x0A || (bits & 0x09) == 0x09; }

// Records with these tags may lie among a stem's notes without ending its run.
bool passedOver(TagWord tag) {
    return tag == tagWord("beam") || tag == tagWord("bea~") || tag == tagWord("tupl") || tag == tagWord("tup~") ||
           tag == tagWord("tieb") || tag == tagWord("tie-");
}

// Combines the notes after the stem at `offset` into `running`.
int notesOfStem(StaffBlockRef block, int offset, int running) {
    for (int off = streams::nextRecord(block, offset); off >= 0; off = streams::nextRecord(block, off)) {
        const std::uint8_t* r = block.record(off);
        if (loadTag(r) == tagWord("not~")) running = CombineTieReach(running, NoteTieReach(r));
        else if (!passedOver(loadTag(r))) break;
    }
    return running;
}

}  // namespace

// Bits 0xAA answer both ways; 0xA8 answers only the next system, because 0x08 lacks the 0x02 or
// 0x01 it needs beside it.
int NoteTieReach(const std::uint8_t* record) {
    const NoteRec note = recordAs<NoteRec>(const_cast<std::uint8_t*>(record));
    if (!note) return kReachNone;
    const bool next = reachesNext(note.tieBits());
    const bool previous = reachesPrevious(note.tieBits());
    if (next && previous) return kReachBothWays;
    if (next) return kReachNextSystem;
    if (previous) return kReachPreviousSystem;
    return kReachNone;
}

// A note without reach leaves the running value as it is, including the kReachSelection that a
// selection starts with.
int CombineTieReach(int running, int reach) {
    if (reach == kReachNone) return running;
    if ((reach == kReachNextSystem && running == kReachPreviousSystem) ||
        (reach == kReachPreviousSystem && running == kReachNextSystem))
        return kReachBothWays;
    return reach;
}

int StemTieReach(StaffBlockRef block, int offset) {
    if (!block || !streams::isStreamOffset(block, offset) || loadTag(block.record(offset)) != tagWord("stem"))
        return kReachNone;
    return notesOfStem(block, offset, kReachNone);
}

int SelectionTieReach(ScoreContext& ctx, int row) {
    SystemBlockRef system = row >= 0 && row < kRowCount ? CurrentSystemBlock(ctx, row) : SystemBlockRef();
    // Remains the answer when there is no system, or when no note of a selected stem reaches out
    // of it.
    int reach = kReachSelection;
    if (!system) return reach;
    // The stored count is held to 0 to kMaxStaves before it is used to index staff handles.
    for (int i = 0; i < std::clamp<int>(system.staffCount(), 0, kMaxStaves) && reach != kReachBothWays; ++i) {
        platform::BlockLock staff(system.staffHandle(i));
        if (!staff) continue;
        StaffBlockRef b(staff.data());
        for (int off = 0; off >= 0 && reach != kReachBothWays; off = streams::nextRecord(b, off)) {
            const std::uint8_t* r = b.record(off);
            if (loadTag(r) == tagWord("stem") && (r[5] & RecordView::kSelected)) reach = notesOfStem(b, off, reach);
        }
    }
    return reach;
}

}  // namespace store
