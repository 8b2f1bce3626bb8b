/*
 * Keeps one process-wide switch that lets a multi-step edit hold back updates of the linked MIDI.
 * While it is on, the rebuild calls go straight to the store hooks; while it is off they answer 0
 * and call nothing.
 */
#include "store/midi_sync.h"

#include "store/score_cursor.h"
#include "store/store_hooks.h"

namespace store {
namespace {

bool g_suppressed = false;

}  // namespace

int EnableMidiSync(int on) {
    // Read before the switch changes, so edits can nest: an inner EnableMidiSync(0) answers 0, and
    // its caller then leaves the sync off.
    const bool wasOn = !g_suppressed;
    g_suppressed = on == 0;
    storeHooks().SetMidiLinkTableLocked(g_suppressed);
    return wasOn ? 1 : 0;
}

bool IsMidiSyncSuppressed() { return g_suppressed; }

int RebuildMeasureMidi(ScoreContext& ctx, int row, int recordOffset) {
    if (g_suppressed) return 0;
    return storeHooks().CreateMidiOfMeasure(ctx, row, recordOffset);
}

int RebuildStaffMidi(ScoreContext& ctx, int row) {
    if (g_suppressed) return 0;
    return storeHooks().CreateMidiOfStaff(ctx, row, CurrentStaffIndex(ctx, row), CurrentSystemIndex(ctx, row),
                                          CurrentPageIndex(ctx, row), CurrentScorePartIndex(ctx, row));
}

int UpdateMidiFrom(ScoreContext& ctx, int row, int recordOffset, int nextOffset) {
    if (g_suppressed) return 0;
    return storeHooks().UpdateMidiFromRecord(ctx, row, recordOffset, nextOffset);
}

}  // namespace store
