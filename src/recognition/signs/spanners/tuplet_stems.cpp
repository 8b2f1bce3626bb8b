/*
 * Answers questions about stems and tuplets by walking a staff block's record stream, without
 * writing to it. Stems are named by their record offsets, so results hold only until an insertion
 * moves the records. The walks rely on stream order: a column's stems follow its column record,
 * and what is attached to a stem follows that stem.
 */
#include "recognition/signs/spanners/tuplet_stems.h"

#include <algorithm>
#include <map>

#include "recognition/common/select_page_staff.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/short_rect.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

using store::tagWord;

std::int64_t lengthWithTuplets(store::StaffBlockRef b, int start, int end, const Meter& meter,
                               const std::vector<TupletTrial>& tuplets) {
    const measures::MeasureTimes t = measures::timeMeasure(b, start, end, meter, {tuplets, {}});
    // An untimed measure gives -1, which a caller testing for a length above the meter's passes
    // over.
    return t.timed ? t.notesEnd : -1;
}

store::ShortRect toStaff(store::StaffBlockRef b, const platform::Rect& page) {
    const store::ShortRect s = b.rect().get();
    store::ShortRect r{std::int16_t(page.left - s.left), std::int16_t(page.top - s.top), std::int16_t(page.right - s.left),
                       std::int16_t(page.bottom - s.top)};
    // Swapped corners are put in order, so the result has left <= right and top <= bottom.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// The stems a tuplet over the rectangle would take, as the store's insertion takes them: the
// first stem of each (not grace) column touching it, up to the bar line after the first.
std::vector<int> stemsUnder(store::StaffBlockRef b, const store::ShortRect& rect) {
    std::vector<int> stems;
    bool canTake = false;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag == tagWord("vrte")) canTake = true;
        else if (tag == tagWord("grcn")) canTake = false;
        else if (tag == tagWord("barl") && !stems.empty()) break;
        else if (tag == tagWord("stem") && canTake && store::ShortRectsTouch(store::RecordView(b.record(off)).box(), rect)) {
            // One stem per column: the next is taken only after another column record sets this
            // again.
            canTake = false;
            stems.push_back(off);
        }
    }
    return stems;
}

bool makeTheCount(store::StaffBlockRef b, const std::vector<int>& stems, int shown) {
    if (stems.empty() || shown <= 0) return false;
    std::int64_t units = 0;
    for (int off : stems) units += stemUnits(store::StemRec(b.record(off)));
    if (units <= 0 || units % shown != 0) return false;
    const std::int64_t one = units / shown;
    // The shown count must divide the sum into plain undotted values: stems of 384 and 192 ticks
    // under a 3 make 576 / 3 = 192 = 1536 >> 3, which passes, while a share of 288 matches no
    // code.
    for (int code = 1; code <= 9; ++code)
        if (one == (std::int64_t{1536} >> code) * kUnitsPerTick) return true;
    return false;
}

// A stem that already has a tuplet attached.
bool inTuplet(store::StaffBlockRef b, int stem) {
    for (int off = store::streams::nextRecord(b, stem); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag == tagWord("tupl") || tag == tagWord("tup~")) return true;
        // The next stem, column or bar ends this stem's attachments; a tuplet record beyond it
        // belongs to another stem.
        if (tag == tagWord("stem") || tag == tagWord("vrte") || tag == tagWord("grcn") || tag == tagWord("barl") ||
            tag == tagWord("send"))
            return false;
    }
    return false;
}

MeasureColumns measureHolding(store::StaffBlockRef b, int stem) {
    MeasureColumns m;
    bool found = false, grace = false;
    for (int off = store::streams::nextRecord(b, 0); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag == tagWord("barl") || tag == tagWord("send")) {
            if (found) {
                m.end = off;
                return m;
            }
            // The stem was not in the measure just closed, so collecting restarts with this bar as
            // the start.
            m = {off, -1, {}};
        } else if (tag == tagWord("vrte")) {
            m.stems.emplace_back();
            grace = false;
        } else if (tag == tagWord("grcn")) {
            grace = true;
        } else if (tag == tagWord("stem") && !grace && !m.stems.empty()) {
            m.stems.back().push_back(off);
            found = found || off == stem;
        }
    }
    // Reached when the stem is a grace note, precedes any column of its measure, or has no closing
    // record after it.
    return {};
}





}  // namespace recognition::signs::spanners
