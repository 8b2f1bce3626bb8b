/*
 * Adds or removes articulations, ornaments, tremolos and bowings on the selected stems of the
 * current page, and deletes trill and slur lines. Run picks the action from the pointer and the
 * palette mode. walkPage then visits every staff of the page inside one undo step, and staffAction
 * edits the records and lays out the changed columns. The mode, command and side are kept in
 * members, so they must be set before the walk starts.
 */
#include "view/marking_editor.h"

#include <algorithm>
#include <array>
#include <vector>

#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "platform/app_settings.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "store/spanners.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "view/click_undo.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"

namespace view {
namespace {

using store::tagWord;
using store::TagWord;
using store::streams::nextRecord;

using store::kEditRow;
constexpr int kStaccato = 16434, kTenuto = 16435, kLegato = 16436, kAccent = 16437, kSoftAccent = 16438,
              kFermata = 16439, kTrill = 16440, kMordent = 16441, kInvertedMordent = 16442, kTremolo1 = 16443,
              kTremolo4 = 16446, kDownBow = 16549, kUpBow = 16550;
// The order decides which command wins if several are pressed, as the search stops at the first.
constexpr std::array<int, 15> kMarkingCommands = {kStaccato, kTenuto, kAccent, kSoftAccent, kFermata, kMordent,
                                                  kInvertedMordent, 16443, 16444, 16445, 16446, kTrill, kLegato,
                                                  kDownBow, kUpBow};
constexpr int kTrillType = 21, kSlurType = 23;

// Side 1 becomes 2 and side 2 becomes 3. Anything else gives 0, which is also the value that
// removes a mark.
std::uint8_t sideCode(int side) { return side == 1 ? 2 : side == 2 ? 3 : 0; }

// Replaces a field of width bits starting at shift and keeps the rest. For example, withBits(0xFF,
// 4, 2, 2) has mask 0x30, keeps 0xCF and adds 0x20, giving 0xEF. The value is masked as well, so
// it cannot spill into neighbouring fields.
std::uint8_t withBits(std::uint8_t byte, int shift, int width, int value) {
    const int mask = ((1 << width) - 1) << shift;
    return std::uint8_t((byte & ~mask) | ((value << shift) & mask));
}

std::uint8_t documentSetting(int n) { return platform::programSettings().enfDocument.u8(std::size_t(n)); }

}  // namespace

// Edits the record in place and answers whether any byte differs afterwards, so setting a mark
// that is already there with the same amount reports no change.
bool MarkingEditor::ApplyStemMark(std::uint8_t* stem, int command, int side) {
    using Stem = store::StemRec;
    const std::array<std::uint8_t, Stem::kLength> before = [&] {
        std::array<std::uint8_t, Stem::kLength> a{};
        std::copy(stem, stem + Stem::kLength, a.begin());
        return a;
    }();
    const Stem s(stem);
    const int code = sideCode(side);
    switch (command) {
        case kStaccato:
            // The articulation byte holds four two-bit fields: staccato at bit 6, tenuto at 4,
            // accent at 2 and soft accent at 0. The marks can therefore stand together, but accent
            // and soft accent share a single amount.
            s.setArticulations(withBits(s.articulations(), 6, 2, code));
            s.setStaccatoAmount(documentSetting(104));
            break;
        case kTenuto:
            s.setArticulations(withBits(s.articulations(), 4, 2, code));
            s.setTenutoAmount(documentSetting(105));
            break;
        case kAccent:
            s.setArticulations(withBits(s.articulations(), 2, 2, code));
            s.setAccentAmount(documentSetting(107));
            break;
        case kSoftAccent:
            s.setArticulations(withBits(s.articulations(), 0, 2, code));
            s.setAccentAmount(documentSetting(107));
            break;
        case kFermata:
            s.setFermataBowing(withBits(s.fermataBowing(), 0, 2, code));
            s.setFermataAmount(documentSetting(106));
            break;
        case kMordent: s.setMordent(withBits(s.mordent(), 6, 2, code)); break;
        case kInvertedMordent: s.setInvertedMordent(withBits(s.invertedMordent(), 6, 2, code)); break;
        // Both bowings use the same two bits, so setting one replaces the other. The fermata in
        // the low bits of that byte is kept.
        case kDownBow: if (!s.downBow()) s.setFermataBowing(withBits(s.fermataBowing(), 6, 2, 2)); break;
        case kUpBow: if (!s.upBow()) s.setFermataBowing(withBits(s.fermataBowing(), 6, 2, 1)); break;
        default:
            // The four tremolo commands give the values 1 to 4, for instance 16445 - 16442 = 3.
            // Stems with a duration code of 2 or less are left unchanged.
            if (command >= kTremolo1 && command <= kTremolo4 && s.durationCode() > 2)
                s.setTremoloByte(withBits(s.tremoloByte(), 0, 3, command - 16442));
            break;
    }
    return !std::equal(before.begin(), before.end(), stem);
}

// True means that the command has a removal, not that the mark was present. The stored amounts
// stay as they are.
bool MarkingEditor::RemoveStemMark(std::uint8_t* stem, int command) {
    const store::StemRec s(stem);
    switch (command) {
        case kStaccato: s.setArticulations(withBits(s.articulations(), 6, 2, 0)); return true;
        case kTenuto: s.setArticulations(withBits(s.articulations(), 4, 2, 0)); return true;
        case kAccent: s.setArticulations(withBits(s.articulations(), 2, 2, 0)); return true;
        case kSoftAccent: s.setArticulations(withBits(s.articulations(), 0, 2, 0)); return true;
        case kFermata: s.setFermataBowing(withBits(s.fermataBowing(), 0, 2, 0)); return true;
        case kMordent: s.setMordent(withBits(s.mordent(), 6, 2, 0)); return true;
        case kInvertedMordent: s.setInvertedMordent(withBits(s.invertedMordent(), 6, 2, 0)); return true;
        default:
            if (command >= kTremolo1 && command <= kTremolo4) {
                if (s.durationCode() > 2) s.setTremoloByte(withBits(s.tremoloByte(), 0, 3, 0));
                return true;
            }
            return false;  // bowings have no removal
    }
}

int MarkingEditor::FindPressedCommand() {
    // Reduced to the mode bits this editor reacts to; with none of them set, no command is looked
    // up.
    m_mode = int(m_palette.EditMode() & 0x70);
    m_command = 0;
    if (!m_mode) return 0;
    for (int c : kMarkingCommands) {
        if (!m_palette.IsCommandPressedAndEnabled(c)) continue;
        // Legato counts only for Delete by Group, where it stands for slurs. In other modes it
        // ends the search with no command.
        if (c == kLegato && m_mode != int(edit_mode::kDeleteByGroup)) return 0;
        return m_command = c;
    }
    return 0;
}

bool MarkingEditor::Run(const platform::Point* p) {
    if (!m_model.GetContext()) return false;
    if (!p) return DeleteSelectedMarkings();
    // Called here for m_mode, which chooses the branch; both branches look the command up again
    // and give up when there is none.
    FindPressedCommand();
    return m_mode == int(edit_mode::kDeleteByGroup) ? DeletePressedMarking() : ApplyPressedMarking(*p);
}

bool MarkingEditor::DeleteSelectedMarkings() { return walkPage(kDeleteAll); }

bool MarkingEditor::DeletePressedMarking() {
    if (!FindPressedCommand()) return false;
    return walkPage(kDeletePressed);
}

bool MarkingEditor::ApplyPressedMarking(platform::Point p) {
    if (!FindPressedCommand()) return false;
    if (m_command == kTrill) return false;  // trill lines over the selection come with the line tools
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    if (!b.data()) return false;
    platform::Point origin;
    m_model.GetStaffOrigin(origin, kEditRow);
    // Record boxes are relative to the staff, so the page point is shifted by the staff's origin
    // before the hit test.
    const platform::Point at{p.x - origin.x, p.y - origin.y};
    int stem = -1;
    // Stops at the first stem whose box holds the point, edges included; nextRecord turns negative
    // at the end of the stream.
    for (int off = 0; off >= 0 && stem < 0; off = nextRecord(b, off)) {
        const store::RecordView r(b.record(off));
        const store::ShortRect box = r.box();
        if (r.tag() == tagWord("stem") && at.x >= box.left && at.x <= box.right && at.y >= box.top &&
            at.y <= box.bottom)
            stem = off;
    }
    if (stem < 0) return false;
    const store::ShortRect box = store::StemRec(b.record(stem)).box();
    // The stem that was hit only settles the side, and walkPage then marks the selected stems.
    // With a box from 10 to 30 the middle is 20, so y = 19 gives side 1 and y = 20 gives side 2.
    m_side = at.y < (box.top + box.bottom) / 2 ? 1 : 2;
    return walkPage(kApply);
}

bool MarkingEditor::walkPage(Action action) {
    // Once the step is open there is no early return, so it is always closed below.
    if (m_model.BeginUndoStep(kUndoScorePart) != 1) return false;
    const std::uint32_t home = m_model.GetPackedCursorPosition(kEditRow);
    int result = 0;
    // This flag on the page or on a system makes every record in it count as selected, whatever
    // the record's own state.
    const bool wholePage = m_model.GetRowPageBlock(kEditRow).flags() & 0x80;
    for (int system = 0; system < m_model.GetRowSystemCount(kEditRow); ++system) {
        if (m_model.SelectRowSystem(kEditRow, system) != store::kLevelSystem) continue;
        const bool wholeSystem = m_model.GetRowSystemBlock(kEditRow).flags() & 0x80;
        for (int staff = 0; staff < m_model.GetRowStaffCount(kEditRow); ++staff) {
            if (m_model.SelectRowStaff(kEditRow, staff) != store::kLevelStaff) continue;
            result |= staffAction(action, wholePage || wholeSystem);
        }
    }
    // The cursor goes back to its starting position before the step is closed, and the result
    // tells EndUndoStep whether anything changed.
    m_model.SelectPackedPosition(home, kEditRow);
    m_model.EndUndoStep(result ? 1 : 0);
    return result != 0;
}

int MarkingEditor::staffAction(Action action, bool wholeScope) {
    store::ScoreContext& ctx = *m_model.GetContext();
    int result = 0;
    int column = -1;
    std::vector<int> columns;
    // The exact record, by its offset.
    const auto deleteLine = [&](int off, int type) {
        const store::ShortRect at{-1, -1, -1, std::int16_t(off)};
        return store::DeleteLineSymbol(ctx, at, type, 0) >= 0;
    };
    for (int off = 0; off >= 0;) {
        // The block is fetched anew on each pass because deleting a line changes the stream.
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        std::uint8_t* r = b.record(off);
        const TagWord t = store::loadTag(r);
        const bool taken = wholeScope || store::RecordView(r).isSelected();
        const bool trill = t == tagWord("tril"), slur = t == tagWord("slur");
        const bool lineWanted = (action == kDeleteAll && (trill || slur)) ||
                                (action == kDeletePressed && ((trill && m_command == kTrill) || (slur && m_command == kLegato)));
        if (taken && lineWanted) {
            if (deleteLine(off, trill ? kTrillType : kSlurType)) {
                result = 1;
                continue;  // the next record now stands here
            }
        }
        // Remembers the column that the following stems belong to. Stems met before the first
        // column, or without notes, are skipped.
        if (store::streams::isColumnTag(t)) column = off;
        if (t == tagWord("stem") && taken && store::StemRec(r).noteCount() > 0 && column >= 0) {
            bool changed = false;
            if (action == kDeleteAll) {
                const store::StemRec s(r);
                // Tested before the fields are cleared, so a stem without markings causes no
                // layout and no undo step.
                changed = s.articulations() || s.mordent() || s.invertedMordent() || s.turn() || s.fermataBowing() ||
                          s.tremoloByte();
                s.setArticulations(0);
                s.setMordent(0);
                s.setInvertedMordent(0);
                s.setTurn(0);
                s.setFermataBowing(0);
                s.setTremoloByte(0);
            } else if (action == kDeletePressed) {
                changed = RemoveStemMark(r, m_command);
            } else {
                changed = ApplyStemMark(r, m_command, m_side);
            }
            if (changed) {
                result = 1;
                // Several stems can share a column. They follow one another in the stream, so
                // comparing with the last entry is enough to list it once.
                if (columns.empty() || columns.back() != column) columns.push_back(column);
            }
        }
        off = nextRecord(m_model.GetRowStaffBlock(kEditRow), off);
    }
    // Layout waits until the walk is over, so it cannot disturb the offsets the loop steps
    // through.
    for (int c : columns) m_model.RelayoutNoteColumn(c, 1, kEditRow, 0);
    return result;
}

}  // namespace view
