#include "recognition/score/key_alterations.h"

#include <algorithm>
#include <set>
#include <vector>

#include "recognition/page/systems.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/stream_steps.h"

namespace recognition::score {

namespace {

// The accidental code of the alteration that names the step's letter, 0 when none does.
int alterationOf(int step, const std::vector<signs::KeyAlteration>& alterations) {
    for (const signs::KeyAlteration& a : alterations)
        if ((step - a.step) % 7 == 0) return a.accidental;
    return 0;
}

// The notes of the staff row `row` stands on; returns the notes changed, the columns they stand in
// into `columns`.
int alterStaff(store::ScoreContext& ctx, int row, const std::vector<signs::KeyAlteration>& alterations,
               std::vector<int>& columns) {
    const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b) return 0;
    const store::TagWord barline = store::tagWord("barl"), clef = store::tagWord("clef"),
                         key = store::tagWord("kysg"), note = store::tagWord("not~");
    std::set<int> marked;  // steps an accidental of the measure has set
    bool music = false;    // past the opening signs
    int column = -1, changed = 0;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (store::streams::isColumnTag(tag)) {
            column = off;
            music = true;
        } else if (tag == barline) {
            marked.clear();
            // The line opening the staff stands before its opening signs.
            music = music || !store::OpensStaff(b, off);
        } else if ((tag == clef || tag == key) && music) {
            break;
        } else if (tag == note) {
            store::NoteRec n(b.record(off));
            // A head drawn in the neighbouring staff is read in that staff's key.
            if (n.placement() & (store::NoteRec::kInStaffAbove | store::NoteRec::kInStaffBelow)) continue;
            const int step = n.step();
            if (n.accidental() != 0) {
                marked.insert(step);
                continue;
            }
            const int accidental = alterationOf(step, alterations);
            if (!accidental || marked.count(step) || (n.tieBits() & store::NoteRec::kTieEnds)) continue;
            n.setAccidental(std::uint8_t(accidental));
            ++changed;
            if (column >= 0 && (columns.empty() || columns.back() != column)) columns.push_back(column);
        }
    }
    return changed;
}

}  // namespace

int applyKeyAlterations(model::ScoreModel& engine, const page::StaveSystemList& list, const signs::SignPassResult& signs) {
    // The layout of a column as recognition writes it (as after the chords are written).
    constexpr int kRecognisedColumnLayout = 5;
    constexpr int row = store::kEditRow;
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || engine.SelectRowPart(row, 0) != store::kLevelScorePart) return 0;
    int pages = 0;
    while (engine.SelectRowPage(row, pages) == store::kLevelPage) ++pages;
    if (pages == 0 || engine.SelectRowPage(row, pages - 1) != store::kLevelPage) return 0;
    int changed = 0, system = 0;
    for (const page::SystemSpan& sys : page::systemsOf(list)) {
        for (int t = 0; t < sys.count; ++t) {
            const std::size_t i = std::size_t(sys.first + t);
            if (i >= signs.staves.size() || signs.staves[i].keyAlterations.empty()) continue;
            if (engine.SelectRowSystem(row, system) != store::kLevelSystem ||
                engine.SelectRowStaff(row, t) != store::kLevelStaff)
                continue;
            std::vector<int> columns;
            changed += alterStaff(*ctx, row, signs.staves[i].keyAlterations, columns);
            // From the right, so that a column laid out again moves none still to do.
            for (auto c = columns.rbegin(); c != columns.rend(); ++c) engine.RelayoutNoteColumn(*c, kRecognisedColumnLayout, row, 0);
            engine.ReleaseCursorToLevel(row, store::kLevelSystem);
        }
        engine.ReleaseCursorToLevel(row, store::kLevelPage);
        ++system;
    }
    return changed;
}

}  // namespace recognition::score
