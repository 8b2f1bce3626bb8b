// Small notes at the end of a full measure: an engraver draws grace notes (and cue notes) with
// heads clearly narrower than the stave's own, and a grace note takes no time from its measure.
// A chord of small heads that stands last in its measure, alone in its column, where the measure
// lasts longer than its time signature with it and exactly its signature without it, is written
// as a grace note. Head size alone is not enough (heads vary by a pixel or two with the print);
// the measure decides.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/signs/localizer/page_localizer.h"
#include "recognition/signs/select_page_staff.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "recognition/signs/spanners/measure_timing.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/short_rect.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

namespace {

using store::tagWord;

store::ShortRect toStaff(store::StaffBlockRef b, const Rect& page) {
    const store::ShortRect s = b.rect().get();
    return {std::int16_t(page.left - s.left), std::int16_t(page.top - s.top), std::int16_t(page.right - s.left),
            std::int16_t(page.bottom - s.top)};
}

// The column whose stem box meets `box` (staff units), when it holds that one stem only; 0 if none.
int columnOf(store::StaffBlockRef b, const store::ShortRect& box) {
    int column = 0;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("vrte") || tag == tagWord("grcn")) column = off;
        else if (tag == tagWord("stem") && column > 0 &&
                 store::ShortRectsTouch(store::loadShortRect(r + 8), box))
            return store::loadTag(b.record(column)) == tagWord("vrte") &&
                           store::ColumnRec(b.record(column)).stemCount() == 1
                       ? column
                       : 0;
    }
    return 0;
}

}  // namespace

std::vector<SmallChord> findSmallChords(PageLocalizer& l) {
    std::vector<SmallChord> small;
    for (int s = 0; s < l.slotCount(); ++s) {
        const int width = l.metrics(s).sideHead.mean;
        if (width <= 0) continue;
        for (int i = 0; i < l.stemCount(s); ++i) {
            const notes::StemRecord& stem = l.stem(s, i);
            if (!stem.valid || stem.headCount <= 0 || stem.wholeNote || !stem.filled) continue;
            bool narrow = true;
            for (int k = 0; k < stem.headCount && k < notes::kMaxHeads && narrow; ++k)
                narrow = stem.heads[std::size_t(k)].box.width() * 5 <= width * 4;
            if (narrow) small.push_back({s, stem.stemBox.united(stem.headsBox)});
        }
    }
    return small;
}

int writeSmallChordsAsGrace(const std::vector<SmallChord>& chords, store::ScoreContext& ctx, int row,
                            const page::StaveSystemList& staves, std::vector<std::string>* notes) {
    if (chords.empty()) return 0;
    std::vector<int> staffIndex;
    const std::vector<Meter> meterAt = metersAtStaves(ctx, row, staves, staffIndex);
    int written = 0;
    for (const SmallChord& c : chords) {
        if (c.stave < 0 || c.stave >= staves.count() || !selectPageStaff(ctx, row, c.stave)) continue;
        const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b) continue;
        auto note = [&](const std::string& what) {
            if (notes)
                notes->push_back("small chord stave " + std::to_string(c.stave) + " (" + std::to_string(c.box.left) +
                                 "," + std::to_string(c.box.top) + "): " + what);
        };
        const int column = columnOf(b, toStaff(b, c.box));
        if (column <= 0) {
            note("not alone in a column");
            continue;
        }
        // The measure around the column, the meter in force there, and whether a column follows.
        Meter meter = meterAt[std::size_t(c.stave)];
        int start = 0, end = -1;
        bool last = true;
        for (int off = store::streams::nextRecord(b, 0); off >= 0; off = store::streams::nextRecord(b, off)) {
            const store::TagWord tag = store::loadTag(b.record(off));
            if (off < column && tag == tagWord("tmsg")) takeMeter(b.record(off), meter);
            if (off < column && tag == tagWord("barl")) start = off;
            if (off > column && (tag == tagWord("vrte") || tag == tagWord("grcn"))) last = false;
            if (off > column && tag == tagWord("barl")) {
                end = off;
                break;
            }
        }
        if (end < 0 || !last || meter.numerator <= 0) {
            note("not the last column of a measure closed by a bar line");
            continue;
        }
        const std::int64_t as = measureLength(b, start, end, meter, {});
        const std::int64_t without = measureLength(b, start, end, meter, {}, {column});
        if (as <= meter.units() || without != meter.units()) {
            note("the measure does not need it as a grace note");
            continue;
        }
        store::storeU32(b.record(column), tagWord("grcn"));
        store::ColumnRec(b.record(column)).setTextKey(0);
        note("written as a grace note: the measure fits without it");
        ++written;
    }
    return written;
}

}  // namespace recognition::signs::spanners
