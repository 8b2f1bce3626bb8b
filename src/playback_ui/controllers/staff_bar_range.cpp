/*
 * Finds a staff's measure range in one pass over its records, noting on the way whether columns
 * lie outside the bar lines and whether a ramp begins.
 */
#include "playback_ui/controllers/staff_bar_range.h"

#include "store/record_types.h"
#include "store/score_header.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace playback_ui {

StaffBarRange ComputeStaffBarRange(store::ScoreContext& ctx, int row) {
    StaffBarRange range;
    bool barSeen = false;
    bool notesBefore = false;
    bool notesAfter = false;
    for (std::uint8_t* rec = store::FirstRecord(ctx, row); rec; rec = store::NextRecord(ctx, row)) {
        switch (store::RecordTypeIndex(rec)) {
            case store::kTypeBarLine: {
                const int n = store::BarLineRec(rec).measureNumber();
                // A negative measure number counts by its magnitude.
                const int number = n < 0 ? -n : n;
                if (range.first < 0) range.first = number;
                range.last = number;
                barSeen = true;
                // Starts over at each bar line, so in the end it tells of columns after the last
                // one.
                notesAfter = false;
                break;
            }
            case store::kTypeColumn:
                if (!barSeen) notesBefore = true;
                else notesAfter = true;
                break;
            case store::kTypeRitardando:
            case store::kTypeAccelerando: range.rampBegins = true; break;
            default: break;
        }
    }
    store::FirstRecord(ctx, row);
    // Notes outside the bar lines belong to the measures on either side.
    if (barSeen && notesBefore) range.first -= 1;
    if (barSeen && notesAfter) range.last += 1;
    return range;
}

}  // namespace playback_ui
