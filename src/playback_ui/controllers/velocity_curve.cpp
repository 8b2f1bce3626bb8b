/*
 * Turns the velocities of a staff's notes into one curve point per column and writes an edited
 * curve back. Both directions group the block's records with noteColumns. Reading takes the
 * rounded mean of a column's working velocities; writing shifts the column so that its mean meets
 * the point, which keeps the differences between its notes while they fit into 0 to 127. Writing
 * needs columns and points in the same order of x.
 */
#include "playback_ui/controllers/velocity_curve.h"

#include <algorithm>
#include <vector>

#include "playback_ui/controllers/controller_curve.h"
#include "store/column_records.h"
#include "store/record_view.h"

namespace playback_ui {
namespace {

struct NoteColumn {
    int x = 0;
    std::vector<std::uint8_t*> notes;
};

// The columns of the staff in stream order. Notes belong to the stem before them; any other
// record ends the column's note list until the next stem.
std::vector<NoteColumn> noteColumns(store::StaffBlockRef block) {
    std::vector<NoteColumn> columns;
    if (!block) return columns;
    bool collecting = false;
    int offset = 0;
    for (std::uint8_t* r = store::StepRecordInBlock(block, offset); r; r = store::StepRecordInBlock(block, offset)) {
        const store::TagWord tag = store::loadTag(r);
        if (tag == store::tagWord("stem")) {
            const int x = store::RecordView(r).box().left;
            // Successive stems at the same x share one column, so their notes are averaged and
            // moved together.
            if (columns.empty() || columns.back().x != x) columns.push_back({x, {}});
            collecting = true;
        } else if (store::NoteRec::accepts(tag)) {
            if (collecting) columns.back().notes.push_back(r);
        } else {
            collecting = false;
        }
    }
    return columns;
}

std::uint8_t clamp127(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 127)); }

// One note to velocity v; its played velocity follows by the same change.
void setNote(std::uint8_t* rec, int v) {
    store::NoteRec note(rec);
    v = std::clamp(v, 0, 127);
    // Must come before the working velocity is overwritten: velocity 70 and working velocity 64,
    // set to 80, give 70 + 80 - 64 = 86.
    note.setVelocity(clamp127(note.velocity() + v - note.workingVelocity()));
    note.setWorkingVelocity(std::uint8_t(v));
}

// Notes 100 and 120 with target 120: the mean is 110, so d is 10 and the upper note would reach
// 130. It is pinned at 127 and the other gets 120 * 2 - 127 = 113, which keeps the mean at 120.
// Each further round has one note less, so the loop ends.
void writeColumn(std::vector<std::uint8_t*> notes, int target) {
    while (!notes.empty()) {
        const int n = static_cast<int>(notes.size());
        if (n == 1) {
            setNote(notes.front(), target);
            return;
        }
        int sum = 0;
        auto low = notes.begin(), high = notes.begin();
        for (auto it = notes.begin(); it != notes.end(); ++it) {
            const int b = store::NoteRec(*it).workingVelocity();
            sum += b;
            if (b < store::NoteRec(*low).workingVelocity()) low = it;
            if (b > store::NoteRec(*high).workingVelocity()) high = it;
        }
        const int d = target - (sum + n / 2) / n;
        const int lowest = store::NoteRec(*low).workingVelocity(), highest = store::NoteRec(*high).workingVelocity();
        if (lowest + d >= 0 && highest + d <= 127) {
            for (std::uint8_t* rec : notes) setNote(rec, store::NoteRec(rec).workingVelocity() + d);
            return;
        }
        // The note that would leave the range stays at its end; the others share the rest.
        const bool pinLow = lowest + d < 0;
        const int pinned = pinLow ? 0 : 127;
        const auto at = pinLow ? low : high;
        setNote(*at, pinned);
        notes.erase(at);
        target = std::clamp((target * n + (n - 1) / 2 - pinned) / (n - 1), 0, 127);
    }
}

}  // namespace

void ReadVelocities(store::StaffBlockRef block, CGrCtCurve& curve) {
    curve.Clear();
    for (const NoteColumn& column : noteColumns(block)) {
        const int n = static_cast<int>(column.notes.size());
        if (n == 0) continue;
        int sum = 0;
        for (std::uint8_t* rec : column.notes) sum += store::NoteRec(rec).workingVelocity();
        curve.SetPoint(column.x, (sum + n / 2) / n, 0);
    }
    curve.SetModified(false);
}

int WriteVelocities(store::StaffBlockRef block, const CGrCtCurve& curve) {
    const std::vector<CGrCtPoint>& points = curve.Points();
    std::size_t from = 0;
    int written = 0;
    for (const NoteColumn& column : noteColumns(block)) {
        if (column.notes.empty()) continue;
        std::size_t i = from;
        while (i < points.size() && static_cast<int>(points[i].x + 0.5) != column.x) ++i;
        // A column without a point at its x keeps its velocities, and `from` stays put so that the
        // next column searches from the same place.
        if (i == points.size()) continue;
        from = i;
        writeColumn(column.notes, points[i].value);
        written += static_cast<int>(column.notes.size());
    }
    return written;
}

}  // namespace playback_ui
