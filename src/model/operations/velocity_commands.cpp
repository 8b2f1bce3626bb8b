#include "model/operations/velocity_commands.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "model/score_engine.h"
#include "platform/memory_blocks.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/staff_records.h"
#include "store/store_hooks.h"

namespace model {
namespace {

// The row the MIDI of a changed staff is made on, so the user's rows stay where they are.
using store::kWalkRow;

// fn(NoteRec) for every note of the staff; answers how many calls answered true (changed).
template <class Fn>
int forEachNote(store::StaffBlockRef block, Fn&& fn) {
    int changed = 0;
    int offset = 0;
    for (std::uint8_t* r = store::StepRecordInBlock(block, offset); r; r = store::StepRecordInBlock(block, offset))
        if (store::NoteRec::accepts(store::loadTag(r)) && fn(store::NoteRec(r))) ++changed;
    return changed;
}

// Applies fn to the notes of every staff block once (a block shared by two staves is changed
// once); staves with changes get their MIDI made again.
template <class Fn>
int changeNotes(ScoreEngine& engine, Fn&& fn) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx) return 0;
    int changed = 0;
    std::unordered_set<store::BlockHandle> seen;
    store::forEachStaffBlock(*ctx, [&](const store::StaffPlace& place) {
        if (!seen.insert(place.handle).second) return;
        platform::BlockLock lock(place.handle);
        if (!lock) return;
        const int notes = forEachNote(store::StaffBlockRef(lock.data()), fn);
        if (notes == 0) return;
        changed += notes;
        store::storeHooks().CreateMidiOfStaff(*ctx, kWalkRow, place.staff, place.system, place.page, place.scorePart);
    });
    return changed > 0 ? 1 : 0;
}

}  // namespace

int ResetVelocity(ScoreEngine& engine) {
    return changeNotes(engine, [](store::NoteRec note) {
        if (note.workingVelocity() == store::kEntryVelocity && note.velocity() == store::kEntryVelocity) return false;
        note.setWorkingVelocity(store::kEntryVelocity);
        note.setVelocity(store::kEntryVelocity);
        return true;
    });
}

int NormalizeVelocity(ScoreEngine& engine, double fraction) {
    if (!(fraction > 0.0 && fraction < 1.0)) return 0;
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx) return 0;
    int lowest = 127, highest = 0;
    store::forEachStaffBlock(*ctx, [&](const store::StaffPlace& place) {
        platform::BlockLock lock(place.handle);
        if (!lock) return;
        forEachNote(store::StaffBlockRef(lock.data()), [&](store::NoteRec note) {
            lowest = std::min<int>(lowest, note.velocity());
            highest = std::max<int>(highest, note.velocity());
            return false;
        });
    });
    if (lowest >= highest) return 0;
    const int middle = (lowest + highest) / 2;
    return changeNotes(engine, [&](store::NoteRec note) {
        const int v = note.velocity();
        const int to = std::clamp(v + int(std::trunc(fraction * (middle - v) + 0.5)), 0, 127);
        if (to == v) return false;
        note.setVelocity(std::uint8_t(to));
        return true;
    });
}

}  // namespace model
