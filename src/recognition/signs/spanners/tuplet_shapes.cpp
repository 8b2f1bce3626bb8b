// Tuplets printed once and implied after: an engraver prints the figure over the first groups of a
// passage and leaves it off the groups of the same shape that follow (a rest and five beamed
// sixteenths under a "6", then the same without it). A run of columns with the values, rests and
// beaming of a tuplet written earlier on the same staff of the page is that tuplet again, where
// its measure lasts longer than its time signature and exactly its signature with every such run
// of the measure as a tuplet. A measure that adds up is never changed.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/common/select_page_staff.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "recognition/signs/spanners/measure_timing.h"
#include "recognition/signs/spanners/tuplet_shapes.h"
#include "recognition/signs/spanners/tuplet_stems.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

using store::tagWord;

NoteValue valueOf(store::StaffBlockRef b, int stem) {
    const store::StemRec s(b.record(stem));
    return {s.isRest(), s.durationCode(), s.dots()};
}

int beamOf(store::StaffBlockRef b, int stem) {
    for (int off = store::streams::nextRecord(b, stem); off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("beam")) return store::BeamRec(r).linkId();
        if (tag == tagWord("bea~")) return store::BeamContRec(r).linkId();
        if (tag == tagWord("stem") || tag == tagWord("vrte") || tag == tagWord("grcn") || tag == tagWord("barl") ||
            tag == tagWord("send"))
            return -1;
    }
    return -1;
}

bool ownBeamGroup(store::StaffBlockRef b, const std::vector<int>& stems) {
    int group = -1, notes = 0;
    for (int off : stems) {
        if (store::StemRec(b.record(off)).isRest()) continue;
        const int g = beamOf(b, off);
        if (g < 0 || (group >= 0 && g != group)) return false;
        group = g;
        ++notes;
    }
    if (group < 0) return false;
    int inGroup = 0;
    for (int off = store::streams::nextRecord(b, 0); off >= 0; off = store::streams::nextRecord(b, off))
        if (store::loadTag(b.record(off)) == tagWord("stem") && beamOf(b, off) == group) ++inGroup;
    return inGroup == notes;
}

void collectShapes(store::StaffBlockRef b, int stave, std::vector<Shape>& shapes) {
    int stem = -1;
    for (int off = store::streams::nextRecord(b, 0); off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("stem")) stem = off;
        if (tag != tagWord("tupl") || stem < 0) continue;
        const store::TupletRec t(r);
        std::vector<int> stems;
        for (const store::GroupRecord& g : store::CollectGroupRecords(b, stem, store::kTypeTuplet, t.linkId(), 64))
            stems.push_back(g.stem);
        if (int(stems.size()) != t.stemCount() || stems.size() < 2) continue;
        Shape s;
        for (int st : stems) s.values.push_back(valueOf(b, st));
        s.beamed = ownBeamGroup(b, stems);
        s.shown = t.shownNumber(), s.inTimeOf = t.inTimeOf();
        s.stave = stave;
        s.x = store::RecordView(b.record(stems.front())).box().left;
        if (s.shown > 0 && s.inTimeOf > 0) shapes.push_back(std::move(s));
    }
}


namespace {

// The beat of a meter in lane units: a dotted one in compound meters (6/8, 9/8, 12/16).
std::int64_t beatOf(const Meter& meter) {
    if (meter.numerator <= 0 || meter.denominator <= 0) return 0;
    const std::int64_t unit = measures::kWholeUnits / meter.denominator;
    return meter.numerator % 3 == 0 && meter.numerator > 3 && meter.denominator >= 8 ? 3 * unit : unit;
}

}  // namespace

std::vector<TupletTrial> runsOfShapes(store::StaffBlockRef b, int start, int end, int stave, const std::vector<Shape>& shapes,
                                      const Meter& meter) {
    const std::int64_t beat = beatOf(meter);
    // The columns of the measure; a run takes from each column the first stem of its value that is
    // in no tuplet.
    std::vector<std::vector<int>> columns;
    bool grace = false;
    for (int k = store::streams::nextRecord(b, start); k >= 0 && k < end; k = store::streams::nextRecord(b, k)) {
        const store::TagWord t = store::loadTag(b.record(k));
        if (t == tagWord("vrte")) columns.emplace_back(), grace = false;
        else if (t == tagWord("grcn")) grace = true;
        else if (t == tagWord("stem") && !grace && !columns.empty()) columns.back().push_back(k);
    }
    std::vector<TupletTrial> found;
    for (std::size_t i = 0; i < columns.size();) {
        bool matched = false;
        for (const Shape& shape : shapes) {
            const std::size_t n = shape.values.size();
            if (i + n > columns.size()) continue;
            std::vector<int> run;
            bool noteForRest = false;
            for (std::size_t k = 0; k < n; ++k) {
                const std::vector<int>& column = columns[i + k];
                // A rest and a note of one value take the same share of the tuplet: a beamed group
                // that opens with a note where the printed one opened with a rest, or the other
                // way round, is the tuplet again where only the tuplet lasts whole beats (six
                // sixteenths in 2/4, not in 6/8).
                auto at = std::find_if(column.begin(), column.end(), [&](int st) {
                    return valueOf(b, st) == shape.values[k] && !inTuplet(b, st);
                });
                if (at == column.end() && k == 0)
                    at = std::find_if(column.begin(), column.end(), [&](int st) {
                        NoteValue v = valueOf(b, st);
                        if (!v.rest && beamOf(b, st) < 0) return false;
                        v.rest = shape.values[k].rest;
                        return v == shape.values[k] && !inTuplet(b, st);
                    });
                if (at == column.end()) break;
                noteForRest = noteForRest || store::StemRec(b.record(*at)).isRest() != shape.values[k].rest;
                run.push_back(*at);
            }
            if (run.size() != n || (shape.beamed && !ownBeamGroup(b, run))) continue;
            if (noteForRest) {
                std::int64_t printed = 0;
                for (int st : run) printed += stemUnits(store::StemRec(b.record(st)));
                const std::int64_t asTuplet = printed * shape.inTimeOf / shape.shown;
                if (beat <= 0 || printed % beat == 0 || asTuplet % beat != 0) continue;
            }
            // Only after the tuplet it repeats.
            if (shape.stave == stave && store::RecordView(b.record(run.front())).box().left <= shape.x) continue;
            found.push_back({run, shape.shown, shape.inTimeOf});
            i += n;
            matched = true;
            break;
        }
        if (!matched) ++i;
    }
    return found;
}


int writeTupletsOfWrittenShapes(store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                                std::vector<std::string>* notes) {
    std::vector<int> staffIndex;
    const std::vector<Meter> meterAt = metersAtStaves(ctx, row, staves, staffIndex);
    std::vector<std::vector<Shape>> shapesOf(std::size_t(staves.count()));
    for (int stave = 0; stave < staves.count(); ++stave)
        if (common::selectPageStaff(ctx, row, stave))
            if (const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row)) collectShapes(b, stave, shapesOf[std::size_t(stave)]);
    int written = 0;
    for (int stave = 0; stave < staves.count(); ++stave) {
        // The shapes written before on the same staff of the page's systems, longest first.
        std::vector<Shape> shapes;
        for (int s = 0; s <= stave; ++s)
            if (staffIndex[std::size_t(s)] == staffIndex[std::size_t(stave)])
                shapes.insert(shapes.end(), shapesOf[std::size_t(s)].begin(), shapesOf[std::size_t(s)].end());
        if (shapes.empty() || !common::selectPageStaff(ctx, row, stave)) continue;
        std::stable_sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& z) { return a.values.size() > z.values.size(); });
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b) continue;
        std::vector<std::pair<int, std::vector<TupletTrial>>> toWrite;  // by measure start
        forEachMeasure(b, meterAt[std::size_t(stave)], [&](int start, int end, const Meter& meter) {
            if (meter.numerator <= 0) return;
            const std::int64_t as = lengthWithTuplets(b, start, end, meter, {});
            if (as <= meter.units()) return;
            const std::vector<TupletTrial> found = runsOfShapes(b, start, end, stave, shapes, meter);
            if (found.empty()) return;
            const std::int64_t with = lengthWithTuplets(b, start, end, meter, found);
            if (notes)
                notes->push_back("tuplet shapes stave " + std::to_string(stave) + " at " +
                                 std::to_string(store::RecordView(b.record(found.front().stems.front())).box().left) + ": " +
                                 std::to_string(found.size()) + " run(s) " +
                                 (with == meter.units() ? "written: the measure adds up with them" : "the measure does not add up with them"));
            if (with == meter.units()) toWrite.push_back({start, found});
        });
        // From the staff's end back: a tuplet's records move the offsets after it.
        for (auto m = toWrite.rbegin(); m != toWrite.rend(); ++m)
            for (auto t = m->second.rbegin(); t != m->second.rend(); ++t)
                written += writeTupletOver(ctx, row, t->stems, t->shown, t->inTimeOf) ? 1 : 0;
    }
    return written;
}

}  // namespace recognition::signs::spanners
