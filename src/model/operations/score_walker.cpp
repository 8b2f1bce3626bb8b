/*
 * Takes a cursor row down through score parts, pages, systems and staves and hands each staff to
 * the virtual VisitStaff, where a 0 ends the walk. The tie pass keeps its ring of open beginnings
 * from one visit to the next, so a single object must do the whole walk, in score order. The join
 * pass starts afresh on each staff and leaves its result as selection marks in the records. Its
 * limits are read during the visits, so SetDistance and SetHeadWidth belong before Walk.
 */
#include "model/operations/score_walker.h"

#include <algorithm>
#include <set>

#include "model/cursor_guards.h"
#include "model/layout/entry_points.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/short_rect.h"
#include "platform/progress.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace model {
namespace {

constexpr std::uint32_t kProcessingText = 268;
constexpr int kMaxTieRemovals = 8;

}  // namespace

CScoreWalker::CScoreWalker(ScoreModel* model, int row) : m_model(model), m_row(row), m_scanner(model, row) {}

int CScoreWalker::Walk() {
    platform::CProgressDlg progress(kProcessingText, false);
    const int staves = m_scanner.CountAllStaves();
    // Only the bar's range is capped at 32767; a score with more staves is still walked to its
    // end.
    platform::SetProgressRange(0, std::clamp(staves, 0, 32767));
    platform::SetProgressStep(1);
    // The guard must be built before the cursor is released to score level, or it would restore
    // the released position.
    CursorPositionGuard keep(m_model, m_row, false);
    m_model->ReleaseCursorToLevel(m_row, store::kLevelScore);
    int result = 1;
    ScoreModel& m = *m_model;
    // A step expression runs before its loop's test, so after a 0 the row still moves on once at
    // each level. Code placed after the loops cannot rely on the row being on the staff that
    // stopped the walk. A score without staves answers 1.
    for (int p = m.SelectRowPart(m_row, 0); p && result; p = m.SelectRowPart(m_row, store::kSelectNext)) {
        for (int g = m.SelectRowPage(m_row, 0); g && result; g = m.SelectRowPage(m_row, store::kSelectNext)) {
            for (int s = m.SelectRowSystem(m_row, 0); s && result; s = m.SelectRowSystem(m_row, store::kSelectNext)) {
                for (int t = m.SelectRowStaff(m_row, 0); t && result; t = m.SelectRowStaff(m_row, store::kSelectNext)) {
                    platform::StepProgress();
                    result = VisitStaff();
                }
            }
        }
    }
    return result;
}

// Searches from the newest entry back: with m_write at 0 the first slot tried is (0 - 1 + 32) % 32
// = 31. The slot at m_write, next to be overwritten, is not looked at; -1 means no match.
int CTransposeTiesPass::findInRing(std::uint16_t id) const {
    for (int i = 1; i < 32; ++i) {
        const int slot = (m_write - i + 32) % 32;
        if (m_ring[std::size_t(slot)] == id) return slot;
    }
    return -1;
}

int CTransposeTiesPass::VisitStaff() {
    // Counted per visit: orphans met after the eighth removal stay, which also bounds the number
    // of restarts.
    int removalsLeft = kMaxTieRemovals;
    int off = 0;
    // A removal restarts the scan at the staff's start. Records met before it were handled
    // already: a continuation matched then has left the ring, and judged again it would be taken
    // for an orphan and removed with its beginning in the previous system.
    std::set<std::uint16_t> handledBegins, handledEnds;
    for (;;) {
        off = m_scanner.ScanToTagFamily(off, store::tagWord("tie?"));
        if (off < 0) break;
        std::uint8_t* r = m_model->GetRowStaffBlock(m_row).record(off);
        const std::uint16_t id = store::CurveRec(r).linkId();
        const int slot = findInRing(id);
        if (store::loadTag(r) == store::tagWord("tieb")) {
            // After a restart, a beginning already matched comes by again with its slot cleared.
            // Without this check it would re-enter the ring and linger there, since its end is
            // skipped as handled.
            if (!handledBegins.insert(id).second) continue;
            if (slot < 0) {
                m_ring[std::size_t(m_write)] = id;
                m_write = (m_write + 1) % 32;
            }
        } else if (store::loadTag(r) == store::tagWord("tie-")) {
            if (handledEnds.contains(id)) continue;
            if (slot >= 0) {
                handledEnds.insert(id);
                m_ring[std::size_t(slot)] = 0;
                // Matching the newest entry frees its slot at once: slot 4 with m_write 5 sets
                // m_write back to 4. An older slot stays a hole holding 0 until the writing comes
                // round to it.
                if (slot == (m_write + 31) % 32) m_write = slot;
            } else if (removalsLeft > 0) {
                RemoveTieById(m_model->GetContext(), id);
                --removalsLeft;
                off = 0;
            }
        }
    }
    return 1;
}

// Only the old distance is answered; a caller that means to restore the flags must keep them
// itself.
int CJoinVoicesPass::SetDistance(int distance, int flags) {
    const int previous = m_maxDistance;
    m_maxDistance = distance;
    m_flags = flags;
    return previous;
}

int CJoinVoicesPass::SetHeadWidth(int width) {
    const int previous = m_headWidth;
    m_headWidth = width;
    return previous;
}

namespace {

// Turns swapped edges round, since the gap and overlap sums below need left <= right and top <=
// bottom.
store::ShortRect orderedBox(store::RecordView r) {
    store::ShortRect b = r.box();
    if (b.left > b.right) std::swap(b.left, b.right);
    if (b.top > b.bottom) std::swap(b.top, b.bottom);
    return b;
}
bool isWhole(store::StemRec stem) { return !stem.isMultiMeasureRest() && stem.durationCode() == 2; }
bool hasNotes(store::StemRec stem) { return !stem.isRest(); }
constexpr int kSides = store::StemRec::kDown | store::StemRec::kUp;

}  // namespace

bool CJoinVoicesPass::candidate(store::ColumnRec prevColumn, store::StemRec prevStem, store::ColumnRec column,
                                store::StemRec stem, int lineSpacing) const {
    if (prevColumn.stemCount() != 1 || column.stemCount() != 1) return false;
    // By voice, differing low six bits are the whole test, and lineSpacing plays no part.
    if (!(m_flags & kByDirection)) return (prevStem.voiceByte() & 0x3F) != (stem.voiceByte() & 0x3F);
    // Two stems with notes must point opposite ways; a rest or a whole on either side lifts that
    // demand.
    if ((prevStem.stemFlags() & kSides) == (stem.stemFlags() & kSides) && hasNotes(prevStem) && hasNotes(stem) &&
        !isWhole(prevStem) && !isWhole(stem))
        return false;
    const store::ShortRect a = orderedBox(prevStem), b = orderedBox(stem);
    const int top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
    // Boxes apart vertically pass, and so does a small overlap: with a line spacing of 8 the limit
    // is 19, so 18 passes and 20 does not.
    return bottom <= top || bottom - top < 2 * lineSpacing + 3;
}

int CJoinVoicesPass::VisitStaff() {
    ScoreModel& m = *m_model;
    const StaffMetrics metrics = ComputeStaffMetrics(m, m_row, nullptr);
    m_scanner.Init(m_model, m_row);
    // Offsets belong to one staff block, so a pair must never reach back into the staff visited
    // before.
    m_previousColumn = m_previousStem = m_previousNote = m_previousMeasure = -1;
    for (int stem = m_scanner.ScanToTag(0, store::tagWord("stem")); stem >= 0;
         stem = m_scanner.ScanToTag(stem, store::tagWord("stem"))) {
        store::StaffBlockRef b = m.GetRowStaffBlock(m_row);
        const int column = m_scanner.LastColumn();
        // Two stems of one column share its offset and are no pair.
        if (m_previousStem >= 0 && m_previousColumn >= 0 && column >= 0 && m_previousColumn < column) {
            const store::ColumnRec pc(b.record(m_previousColumn));
            const store::StemRec ps(b.record(m_previousStem));
            const store::ColumnRec cc(b.record(column));
            const store::StemRec cs(b.record(stem));
            if (candidate(pc, ps, cc, cs, metrics.lineSpacing)) {
                const store::ShortRect prev = orderedBox(ps), cur = orderedBox(cs);
                int gap = cur.left - prev.right;
                const int w = m_headWidth;
                if (w >= 1) {
                    // The distance between centres less a head width can undercut the edge gap.
                    // Boxes 100..110 and 118..128 with w 12 give an edge gap of 8 and t = 123 -
                    // 105 - 12 = 6; one whole takes off another 4, and 2 is within the default
                    // limit of 4.
                    int t = (cur.left + cur.right) / 2 - (prev.left + prev.right) / 2 - w;
                    if (isWhole(ps)) t -= w / 3;
                    if (isWhole(cs)) t -= w / 3;
                    gap = std::min(t, gap);
                }
                // Marks made here count too: once A and B are paired, B and C are passed over, so
                // three columns in a row never chain.
                const bool anySelected = pc.isSelected() || ps.isSelected() || cc.isSelected() || cs.isSelected();
                if (gap <= m_maxDistance && !anySelected) {
                    for (store::RecordView r : std::initializer_list<store::RecordView>{pc, ps, cc, cs}) r.setSelected(true);
                    b.setFlags(std::uint8_t(b.flags() | 0x80));
                    store::SystemBlockRef system = m.GetRowSystemBlock(m_row);
                    system.setFlags(std::uint8_t(system.flags() | 0x40));
                    store::PageBlockRef page = m.GetRowPageBlock(m_row);
                    page.setFlags(std::uint8_t(page.flags() | 0x40));
                }
            }
        }
        m_previousColumn = column;
        m_previousStem = stem;
        m_previousNote = m_scanner.LastNote();
        m_previousMeasure = m_scanner.LastMeasure();
    }
    return 1;
}

}  // namespace model
