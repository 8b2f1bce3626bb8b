/*
 * Gathers wavy strokes into groups while a page is scanned, then writes the groups as arpeggio
 * records beside the chords. Strokes must all be added before emission, which reads the groups and
 * the running tolerance, walks the page's staves column by column and flags the stems it matches.
 * A group's link id ties its records in different staves together. A last pass narrows groups that
 * reached only one staff, and the collector is then emptied for the next page.
 */
#include "recognition/signs/localizer/arpeggio_collector.h"

#include <algorithm>
#include <cstdlib>

#include "platform/app_settings.h"
#include "recognition/common/select_page_staff.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace recognition::signs {

namespace {

// The default spread of a new arpeggio: byte 109 of the document settings.
constexpr std::size_t kArpeggioDefaultSetting = 109;

// Limits instead of letting the cast wrap: 40000 becomes 32767.
std::int16_t clampShort(int v) { return std::int16_t(std::clamp(v, -32768, 32767)); }

bool levelWith(int top, int bottom, const Rect& g) { return top <= g.bottom && g.top <= bottom; }

// A record written for a group that reaches another staff, until the page is written: a group
// written in one staff only is made to span that staff alone.
struct Pending {
    std::uint16_t linkId = 0;
    int count = 0;
    int pageStaff = 0;  // where the first record stands
    int offset = 0;
    int staffInSystem = 0;
};

}  // namespace

bool ArpeggioCollector::addStroke(const Rect& box, int stave, const page::StaveSystemList& staves) {
    const double n = double(m_groups.size());
    // Here n is the group count before this stroke. A first stroke 6 wide gives 12; with one
    // group, a stroke 10 wide then gives 12 / 2 + 20 / 2 = 16. The update also happens when the
    // stroke joins a group or is turned away.
    m_tolerance = m_tolerance * n / (n + 1) + 2.0 * box.width() / (n + 1);
    const double T = m_tolerance;
    for (Group& g : m_groups) {
        if (std::abs(g.box.left - box.left) >= T) continue;
        // Only the top or bottom moves, so the group keeps the left and right edges of its first
        // stroke, and later strokes are compared with that left edge.
        if (std::abs(g.box.top - box.bottom) < T) g.box.top = box.top;
        else if (std::abs(g.box.bottom - box.top) < T) g.box.bottom = box.bottom;
        else continue;
        setStaveRange(g, stave, staves);
        return true;
    }
    if (int(m_groups.size()) >= kMaxGroups) return false;
    Group g;
    g.box = box;
    setStaveRange(g, stave, staves);
    m_groups.push_back(g);
    return true;
}

void ArpeggioCollector::setStaveRange(Group& g, int s, const page::StaveSystemList& staves) const {
    g.firstStave = g.lastStave = s;
    // The range starts at the stroke's own stave and grows by at most one each way: upward when
    // the box rises above the lowest line of the stave before, downward when it passes the top
    // line of the next.
    if (s >= 1 && s - 1 < staves.count() && g.box.top < page::getStaveLinesAtX(staves[s - 1], g.box.left).y[4])
        g.firstStave = s - 1;
    if (s + 1 < staves.count() && page::getStaveLinesAtX(staves[s + 1], g.box.left).y[0] < g.box.bottom)
        g.lastStave = s + 1;
}

void ArpeggioCollector::reset() {
    m_groups.clear();
    m_tolerance = 0;
}

int emitArpeggios(ArpeggioCollector& collector, store::ScoreContext& ctx, int row) {
    std::vector<ArpeggioCollector::Group>& groups = collector.groups();
    const double T = collector.tolerance();
    const std::uint8_t spread = platform::programSettings().enfDocument.u8(kArpeggioDefaultSetting);
    const store::TagWord column = store::tagWord("vrte"), stem = store::tagWord("stem");
    std::vector<Pending> pending;
    int written = 0;
    for (int i = 0; !groups.empty() && common::selectPageStaff(ctx, row, i); ++i) {
        // Page index of the system's first staff: page staff 5 at index 1 in its system gives base
        // 4, so staves 5 to 6 are stored as 1 to 2.
        const int base = i - store::CurrentStaffIndex(ctx, row);
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b) continue;
        const store::ShortRect staff = b.rect().get();
        // Starts afresh for each staff, so a group takes one column per staff but can be written
        // again in the next.
        std::vector<bool> used(groups.size(), false);
        for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off)) {
            if (!store::streams::tagAt(b, off, column)) continue;
            const store::ShortRect c = store::ColumnRec(b.record(off)).box();
            const int left = staff.left + c.left, right = staff.left + c.right;
            const int top = staff.top + c.top, bottom = staff.top + c.bottom;
            std::size_t k = 0;
            for (; k < groups.size(); ++k) {
                const ArpeggioCollector::Group& g = groups[k];
                // With T = 12 and a group ending at x = 100, the column's left edge may lie from
                // 83 to 117, but its right edge must be past 100.
                if (!used[k] && (g.firstStave == i || g.lastStave == i) && std::abs(left - g.box.right) < 1.5 * T &&
                    right > g.box.right && levelWith(top, bottom, g.box))
                    break;
            }
            if (k == groups.size()) continue;
            ArpeggioCollector::Group& g = groups[k];
            // The column's stems beside the group are played arpeggiated.
            int firstStem = -1, marked = 0;
            // Negative after the last top-level record; the stem walk then runs to the end of the
            // block.
            const int end = store::streams::nextTopLevel(b, off);
            for (int s = store::streams::nextRecord(b, off); s >= 0 && (end < 0 || s < end);
                 s = store::streams::nextRecord(b, s)) {
                if (!store::streams::tagAt(b, s, stem)) continue;
                // Taken before the level test, because the arpeggio goes in front of the column's
                // first stem even if only a later one is flagged.
                if (firstStem < 0) firstStem = s;
                const store::StemRec stemRec(b.record(s));
                const store::ShortRect sb = stemRec.box();
                if (levelWith(staff.top + sb.top, staff.top + sb.bottom, g.box) && staff.left + sb.left > g.box.right) {
                    // The bit is added to the marks already there, so other flags survive.
                    stemRec.setArpeggioMarks(std::uint8_t(stemRec.arpeggioMarks() | store::StemRec::kUnderArpeggio));
                    ++marked;
                }
            }
            if (marked == 0 || firstStem < 0) continue;
            if (g.linkId == 0) g.linkId = store::NextLinkId();
            if (store::SetRecordOffset(ctx, row, firstStem) < 0) continue;
            std::uint8_t* a = store::InsertRecordAtCursor(ctx, row, store::ArpeggioRec::kLength, store::kTypeArpeggio);
            if (!a) continue;
            // The insertion changed the block, so it is fetched again. The column's offset still
            // holds because the new record lies behind it.
            b = store::CurrentStaffBlock(ctx, row);
            const store::ShortRect box{clampShort(g.box.left - staff.left), clampShort(g.box.top - staff.top),
                                       clampShort(g.box.right - staff.left), clampShort(g.box.bottom - staff.top)};
            store::ArpeggioRec arpeggio(a);
            arpeggio.setBox(box);
            arpeggio.setLinkId(g.linkId);
            // A group reaching into the system above would give a negative index, which becomes 0.
            arpeggio.setFirstStaff(std::uint8_t(std::max(0, g.firstStave - base)));
            arpeggio.setLastStaff(std::uint8_t(std::max(0, g.lastStave - base)));
            arpeggio.setDirection(0);
            arpeggio.setSpread(spread);
            arpeggio.setAnchorDx(clampShort(store::ColumnRec(b.record(off)).anchorX() - box.left));
            used[k] = true;
            ++written;
            if (g.firstStave < g.lastStave) {
                const auto p = std::find_if(pending.begin(), pending.end(), [&](const Pending& e) { return e.linkId == g.linkId; });
                // The stem's old offset is now the arpeggio's. Later insertions in this staff land
                // further on, so it stays valid for the last pass.
                if (p != pending.end()) ++p->count;
                else pending.push_back({g.linkId, 1, i, firstStem, i - base});
            }
        }
    }
    // An arpeggio written in one staff only spans that staff.
    for (const Pending& p : pending) {
        if (p.count != 1 || !common::selectPageStaff(ctx, row, p.pageStaff)) continue;
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b || !store::streams::tagAt(b, p.offset, store::tagWord("arpg"))) continue;
        store::ArpeggioRec a(b.record(p.offset));
        // The end already at this staff stays and the other is pulled in: in staff 1, a range of 1
        // to 2 becomes 1 to 1, and 0 to 1 also becomes 1 to 1.
        if (a.firstStaff() == p.staffInSystem) a.setLastStaff(std::uint8_t(p.staffInSystem));
        else a.setFirstStaff(std::uint8_t(p.staffInSystem));
    }
    collector.reset();
    return written;
}

std::string dump(const ArpeggioCollector& collector) {
    std::string out;
    for (const ArpeggioCollector::Group& g : collector.groups())
        out += "arpeggio " + std::to_string(g.box.left) + "," + std::to_string(g.box.top) + "-" +
               std::to_string(g.box.right) + "," + std::to_string(g.box.bottom) + " staves " +
               std::to_string(g.firstStave) + "-" + std::to_string(g.lastStave) + "\n";
    return out;
}

}  // namespace recognition::signs
