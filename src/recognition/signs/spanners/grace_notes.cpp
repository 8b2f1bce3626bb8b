// Small notes in a full measure: an engraver draws grace notes (and cue notes) with heads clearly
// narrower than the stave's own, and a grace note takes no time from its measure. Chords of small
// heads, each alone in its column, where the measure lasts longer than its time signature with
// them and exactly its signature without them, are written as grace notes. Head size alone is not
// enough (heads vary by a pixel or two with the print); the measure decides. A flagged or beamed
// chord whose heads were found only at grace size is engraved small beyond doubt: it is a grace
// note unless its measure adds up with it and not without it (a cue note that takes its time).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognition/common/select_page_staff.h"
#include "recognition/signs/localizer/page_localizer.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "recognition/signs/spanners/measure_timing.h"
#include "recognition/signs/spanners/tuplet_stems.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/short_rect.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

using store::tagWord;

// The column whose stem box meets `box` nearest to its middle: beamed grace notes stand close,
// and a neighbour's box may touch too.
int smallChordColumn(store::StaffBlockRef b, const store::ShortRect& box) {
    int column = 0, best = 0, bestDistance = 0;
    const int middle = box.left + box.right;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("vrte") || tag == tagWord("grcn")) column = off;
        if (tag != tagWord("stem") || column <= 0) continue;
        const store::ShortRect stem = store::RecordView(r).box();
        if (!store::ShortRectsTouch(stem, box)) continue;
        const int distance = std::abs(stem.left + stem.right - middle);
        if (best == 0 || distance < bestDistance) best = column, bestDistance = distance;
    }
    return best > 0 && store::loadTag(b.record(best)) == tagWord("vrte") && store::ColumnRec(b.record(best)).stemCount() == 1
               ? best
               : 0;
}

std::vector<SmallChord> findSmallChords(PageLocalizer& l) {
    // A beam joins grace notes with grace notes only: a chord beamed to one found at grace size is
    // of that size too.
    std::vector<std::vector<bool>> graceSized(std::size_t(std::max(0, l.slotCount())));
    for (int s = 0; s < l.slotCount(); ++s) {
        graceSized[std::size_t(s)].assign(std::size_t(std::max(0, l.stemCount(s))), false);
        for (int i = 0; i < l.stemCount(s); ++i) graceSized[std::size_t(s)][std::size_t(i)] = l.stem(s, i).small;
    }
    auto isGraceSized = [&](const notes::StemRef& r) {
        return r.stave >= 0 && r.stave < int(graceSized.size()) && r.stem >= 0 &&
               r.stem < int(graceSized[std::size_t(r.stave)].size()) && graceSized[std::size_t(r.stave)][std::size_t(r.stem)];
    };
    for (const notes::BeamRecord& beam : l.beams.beams()) {
        const auto first = beam.stems.begin(), last = first + std::clamp(beam.stemCount, 0, notes::kMaxBeamStems);
        if (std::none_of(first, last, isGraceSized)) continue;
        for (auto r = first; r != last; ++r)
            if (r->stave >= 0 && r->stave < int(graceSized.size()) && r->stem >= 0 &&
                r->stem < int(graceSized[std::size_t(r->stave)].size()))
                graceSized[std::size_t(r->stave)][std::size_t(r->stem)] = true;
    }
    std::vector<SmallChord> small;
    for (int s = 0; s < l.slotCount(); ++s) {
        const int width = l.metrics(s).sideHead.mean;
        if (width <= 0) continue;
        for (int i = 0; i < l.stemCount(s); ++i) {
            const notes::StemRecord& stem = l.stem(s, i);
            if (!stem.valid || stem.headCount <= 0 || stem.wholeNote || !stem.filled) continue;
            const bool sized = graceSized[std::size_t(s)][std::size_t(i)];
            bool narrow = true;
            for (int k = 0; k < stem.headCount && k < notes::kMaxHeads && narrow; ++k)
                narrow = stem.heads[std::size_t(k)].box.width() * 5 <= width * 4;
            if (narrow || stem.small) small.push_back({s, stem.stemBox.united(stem.headsBox), sized && (narrow || stem.small)});
        }
    }
    return small;
}

int writeSmallChordsAsGrace(const std::vector<SmallChord>& chords, store::ScoreContext& ctx, int row,
                            const page::StaveSystemList& staves, std::vector<std::string>* notes) {
    if (chords.empty()) return 0;
    std::vector<int> staffIndex;
    const std::vector<Meter> meterAt = metersAtStaves(ctx, row, staves, staffIndex);
    // The small chords of one measure of one stave, judged together.
    struct MeasureChords {
        int stave = 0, start = 0, end = 0;
        Meter meter;
        std::vector<int> columns;
        std::vector<std::size_t> chords;
    };
    std::vector<MeasureChords> measures;
    auto note = [&](const SmallChord& c, const std::string& what) {
        if (notes)
            notes->push_back("small chord stave " + std::to_string(c.stave) + " (" + std::to_string(c.box.left) + "," +
                             std::to_string(c.box.top) + "): " + what);
    };
    for (std::size_t i = 0; i < chords.size(); ++i) {
        const SmallChord& c = chords[i];
        if (c.stave < 0 || c.stave >= staves.count() || !common::selectPageStaff(ctx, row, c.stave)) continue;
        const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b) continue;
        const int column = smallChordColumn(b, toStaff(b, c.box));
        if (column <= 0) {
            note(c, "not alone in a column");
            continue;
        }
        // The measure around the column and the meter in force there.
        Meter meter = meterAt[std::size_t(c.stave)];
        int start = 0, end = -1;
        for (int off = store::streams::nextRecord(b, 0); off >= 0; off = store::streams::nextRecord(b, off)) {
            const store::TagWord tag = store::loadTag(b.record(off));
            if (off < column && tag == tagWord("tmsg")) takeMeter(b.record(off), meter);
            if (off < column && tag == tagWord("barl")) start = off;
            if (off > column && tag == tagWord("barl")) {
                end = off;
                break;
            }
        }
        if (end < 0 || meter.numerator <= 0) {
            note(c, "not in a measure closed by a bar line");
            continue;
        }
        auto m = std::find_if(measures.begin(), measures.end(),
                              [&](const MeasureChords& e) { return e.stave == c.stave && e.start == start; });
        if (m == measures.end()) m = measures.insert(measures.end(), {c.stave, start, end, meter, {}, {}});
        if (std::find(m->columns.begin(), m->columns.end(), column) != m->columns.end()) continue;
        m->columns.push_back(column);
        m->chords.push_back(i);
    }
    int written = 0;
    for (const MeasureChords& m : measures) {
        if (!common::selectPageStaff(ctx, row, m.stave)) continue;
        const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b) continue;
        // A grace note before its principal or after the last beat: the measure that is too long
        // with the small chords must last its signature without all of them, or else without
        // exactly one (the others then being notes of a cue or a second voice).
        const std::int64_t signature = m.meter.units();
        const std::int64_t as = measureLength(b, m.start, m.end, m.meter, {});
        std::vector<int> grace;
        if (as > signature) {
            if (measureLength(b, m.start, m.end, m.meter, {}, m.columns) == signature) {
                grace = m.columns;
            } else {
                for (int column : m.columns) {
                    if (measureLength(b, m.start, m.end, m.meter, {}, {column}) != signature) continue;
                    if (!grace.empty()) {
                        grace.clear();
                        break;
                    }
                    grace.push_back(column);
                }
            }
        }
        // A chord of grace size takes no time unless the measure adds up with it and not without.
        for (std::size_t k = 0; k < m.columns.size(); ++k) {
            const int column = m.columns[k];
            if (!chords[m.chords[k]].graceSized || std::find(grace.begin(), grace.end(), column) != grace.end())
                continue;
            if (as == signature && measureLength(b, m.start, m.end, m.meter, {}, {column}) != signature) continue;
            grace.push_back(column);
        }
        for (std::size_t k = 0; k < m.columns.size(); ++k) {
            const SmallChord& c = chords[m.chords[k]];
            if (std::find(grace.begin(), grace.end(), m.columns[k]) == grace.end()) {
                note(c, "the measure does not need it as a grace note");
                continue;
            }
            const store::ColumnRec column(b.record(m.columns[k]));
            column.setTag(tagWord("grcn"));
            column.setTextKey(0);
            note(c, "written as a grace note: the measure fits without it");
            ++written;
        }
    }
    return written;
}

}  // namespace recognition::signs::spanners
