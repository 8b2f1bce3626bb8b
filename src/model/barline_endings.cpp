/*
 * Writes ending numbers and repeat types onto bar lines so that a change reaches the same bar in
 * every staff of the system. Both setters go through one walk: row 3 takes row 0's system, the bar
 * with the id is looked up staff by staff, and the change is applied to each match. Renumbering
 * reads the bars of a system's first staff only, hands each new code to that walk, and carries one
 * running number from system to system and page to page.
 */
#include "model/barline_endings.h"

#include <vector>

#include "model/score_engine.h"
#include "store/record_view.h"
#include "store/sign_records.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace model {

namespace {

namespace streams = store::streams;

// Row 0 is edited; row 3 walks the staves of its system.
using store::kEditRow;
using store::kWalkRow;

// A bar line's id is its x, the same in every staff of the system.
std::uint16_t barIdOf(store::BarLineRec bar) { return std::uint16_t(bar.x()); }

// Runs `visit` on the bar with the id in every staff of row 0's system (through the system row).
template <class Visit>
int forBarInSystem(ScoreEngine& model, std::uint16_t barId, Visit visit) {
    // Row 3 is left where the walk ends, so a caller can keep no position of its own there. Row 0
    // does not move, which RenumberEndings relies on inside its loops.
    if (!model.CopyCursorPosition(kWalkRow, kEditRow, store::kLevelSystem)) return 0;
    int found = 0;
    const int staves = model.GetRowStaffCount(kWalkRow);
    for (int i = 0; i < staves; ++i) {
        if (model.SelectRowStaff(kWalkRow, i) != store::kLevelStaff) continue;
        store::StaffBlockRef b = model.GetRowStaffBlock(kWalkRow);
        for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off))
            if (streams::tagAt(b, off, store::tagWord("barl")) && barIdOf(store::BarLineRec(b.record(off))) == barId) {
                visit(store::BarLineRec(b.record(off)));
                ++found;
                break;
            }
    }
    return found;
}

}  // namespace

int SetBarlineEnding(ScoreEngine& model, std::uint16_t barId, int code, int repeats) {
    forBarInSystem(model, barId, [&](store::BarLineRec bar) {
        bar.setEndings(std::uint8_t(code));
        // With 0 the stored repeat count stays as it is; RenumberEndings passes 0 to change a
        // number without losing what the ending covers.
        if (repeats > 0) bar.setEndingCount(std::uint8_t(repeats));
    });
    return code;
}

int SetRepeatBarlineType(ScoreEngine& model, std::uint16_t barId, int code) {
    int type = 0;
    const int start = code & 0x0F, end = code >> 4;
    // The low nibble is a start, the rest an end: 0x21 and 0x10 give 137, 0x20 gives 132 and 0x01
    // gives 129. Code 0 changes no bar.
    if ((start && end) || end == 1) type = 137;
    else if (end >= 2) type = 132;
    else if (start) type = 129;
    if (!type) return 0;
    forBarInSystem(model, barId, [&](store::BarLineRec bar) { bar.setStyle(std::uint8_t(type)); });
    return type;
}

int RenumberEndings(ScoreEngine& model) {
    const std::uint32_t kept = model.GetPackedCursorPosition(kEditRow);
    int a = 0;
    const int part = model.GetRowPartIndex(kEditRow);
    model.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
    for (int page = 0; model.SelectRowPage(kEditRow, page); ++page) {
        for (int system = 0; model.SelectRowSystem(kEditRow, system); ++system) {
            if (model.SelectRowStaff(kEditRow, 0) != store::kLevelStaff) continue;
            store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
            std::vector<int> bars;
            for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off))
                if (streams::tagAt(b, off, store::tagWord("barl"))) bars.push_back(off);
            // The offsets gathered above hold through this loop, since the setter only overwrites
            // fields of fixed size.
            for (int off : bars) {
                const store::BarLineRec bar(model.GetRowStaffBlock(kEditRow).record(off));
                const int code = bar.endings(), type = bar.style(), repeats = bar.endingCount();
                const int x0 = bar.box().left;
                const std::uint16_t id = barIdOf(bar);
                int renumbered;
                // A bar without an ending keeps its code; types 136 and 140 also restart the
                // count, so the next start is numbered 1.
                if (code == 0) {
                    if (type == 136 || type == 140) a = 0;
                    continue;
                }
                if (code & 0x0F) {
                    ++a;
                    if (!(code & 0xF0)) {
                        // A bar that opens a system continues the count of the system before.
                        if (x0 < 0) renumbered = a;
                        else renumbered = 1, a = 1;
                    } else {
                        renumbered = a | a << 4;
                    }
                } else {
                    // A bar that only ends an ending takes the running number without advancing
                    // it.
                    renumbered = a << 4;
                    if (bar.measureNumber() > 0) a = 0;
                }
                SetBarlineEnding(model, id, renumbered & 0xFF, 0);
                // An ending over several repeats uses up as many numbers: a start numbered 1 with
                // 3 repeats leaves 3 here, and the bar that closes it gets 0x30.
                if ((renumbered & 0x0F) && repeats) a += repeats - 1;
            }
            model.ReleaseCursorToLevel(kEditRow, store::kLevelPage);
        }
        model.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
    }
    model.SelectRowPart(kEditRow, part);
    model.MoveCursorToPackedPosition(kEditRow, kept);
    return a;
}

}  // namespace model
