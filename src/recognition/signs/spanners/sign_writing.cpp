// Hairpins, tuplet brackets and voltas into the score.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "model/barline_endings.h"
#include "model/barline_layout.h"
#include "model/layout/entry_points.h"
#include "model/score_model.h"
#include "recognition/common/select_page_staff.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "recognition/signs/spanners/tuplet_figures.h"
#include "recognition/signs/spanners/tuplet_stems.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/short_rect.h"
#include "store/sign_records.h"
#include "store/spanners.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

namespace {

// The hairpin record's direction byte: 1 opens to the right.
constexpr int kHairpinCrescendo = 1;
constexpr int kHairpinDecrescendo = 2;

std::int16_t i16(int v) { return std::int16_t(std::clamp(v, -32768, 32767)); }

store::ShortRect shortRect(const Rect& r) { return {i16(r.left), i16(r.top), i16(r.right), i16(r.bottom)}; }

void clearSelection(store::StaffBlockRef b) {
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) b.record(off)[5] &= std::uint8_t(~1u);
}

// Selects the columns whose box overlaps [left, right] in page x; their count.
int selectColumns(store::StaffBlockRef b, int left, int right) {
    const store::ShortRect staff = b.rect().get();
    const store::ShortRect span{i16(left - staff.left), 0, i16(right - staff.left), 1};
    int count = 0;
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off)) {
        std::uint8_t* r = b.record(off);
        if (store::loadTag(r) != store::tagWord("vrte")) continue;
        const store::RecordView column(r);
        if (!store::ShortRectsOverlapX(column.box(), span)) continue;
        column.setSelected(true);
        ++count;
    }
    return count;
}

struct BarLineAt {
    int offset = 0;
    int mid = 0;  // staff x
};

std::vector<BarLineAt> barLinesOf(store::StaffBlockRef b) {
    std::vector<BarLineAt> bars;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
        if (store::streams::tagAt(b, off, store::tagWord("barl"))) {
            const store::ShortRect r = store::RecordView(b.record(off)).box();
            bars.push_back({off, (r.left + r.right) / 2});
        }
    return bars;
}

int nearestBar(const std::vector<BarLineAt>& bars, int x) {
    int best = -1;
    for (std::size_t i = 0; i < bars.size(); ++i)
        if (best < 0 || std::abs(bars[i].mid - x) < std::abs(bars[std::size_t(best)].mid - x)) best = int(i);
    return best;
}

// The palette's ending values: the start (low nibble) and the end (high nibble) of an ending.
constexpr std::uint8_t kEndingStartValue = 0x0F, kEndingEndValue = 0xF0;

// Sets the ending value on the bar at `offset` of the row's staff and its partners in the other
// staves of the system, numbers the endings of the score part and gives the bars their repeat
// type. Without a score model the value goes on this bar alone with the ending `number`.
void setEnding(store::ScoreContext& ctx, int row, int offset, std::uint8_t value, int number,
               model::ScoreEngine* engine) {
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    model::ScoreEngine* m = engine && engine->GetContext() == &ctx ? engine : model::FindScoreModel(&ctx);
    if (!m || row != store::kEditRow) {
        store::BarLineRec bar(b.record(offset));
        number = std::clamp(number, 1, 15);
        bar.setEndings(std::uint8_t(value == kEndingStartValue ? (bar.endings() & 0xF0) | number
                                                               : (bar.endings() & 0x0F) | (number << 4)));
        return;
    }
    const store::BarLineRec bar(b.record(offset));
    const std::uint16_t id = std::uint16_t(bar.x());
    const std::uint32_t kept = m->GetPackedCursorPosition(row);
    model::SetBarlineEnding(*m, id, bar.endings() | value, 0);
    model::RenumberEndings(*m);
    m->MoveCursorToPackedPosition(row, kept);
    model::SetRepeatBarlineType(*m, id, store::CurrentStaffBlock(ctx, row).record(offset)[24]);
    // A repeat type changes the bar line's strokes: its box and anchor follow them.
    if (model::ScoreModel* laidOut = model::FindScoreModel(&ctx)) model::LayoutBarlineRecord(*laidOut, offset);
}

// The volta's staff when it is the top staff of its system; else null.
store::StaffBlockRef voltaStaff(const VoltaCandidate& v, store::ScoreContext& ctx, int row) {
    if (!common::selectPageStaff(ctx, row, v.stave) || store::CurrentStaffIndex(ctx, row) != 0) return {};
    return store::CurrentStaffBlock(ctx, row);
}

}  // namespace

bool writeHairpin(const SpannerCandidate& h, store::ScoreContext& ctx, int row, const page::StaveSystemList& staves) {
    if (h.stave < 0 || h.stave >= staves.count() || !common::selectPageStaff(ctx, row, h.stave)) return false;
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b) return false;
    const page::StaveGeometry& g = staves[h.stave];
    const int middle = (g.firstPoint().y[0] + g.lastPoint().y[0]) / 2 + (g.firstPoint().y[4] - g.firstPoint().y[0]) / 2;
    Rect r = h.seed;
    const bool below = middle < (r.top + r.bottom) / 2;
    // The insertion spans the columns under the hairpin.
    if (selectColumns(b, r.left, r.right) < 2) {
        clearSelection(b);
        return false;
    }
    const int pair = store::InsertLineSymbol(ctx, shortRect(r), store::kTypeHairpin,
                                             h.code == kCrescendoCode ? kHairpinCrescendo : kHairpinDecrescendo, false,
                                             false, !below);
    b = store::CurrentStaffBlock(ctx, row);
    clearSelection(b);
    if (pair < 0) return false;
    // The records keep the hairpin's own extent, top above bottom: the side of the staff was the
    // insertion's to know, and a box with its y values exchanged is an empty one that drawing and
    // every box test skip.
    const store::ShortRect staff = b.rect().get();
    const store::ShortRect box{i16(r.left - staff.left), i16(r.top - staff.top), i16(r.right - staff.left),
                               i16(r.bottom - staff.top)};
    for (int off : {pair & 0xFFFF, int(std::uint32_t(pair) >> 16)}) store::RecordView(b.record(off)).setBox(box);
    return true;
}

Rect tupletRect(const TupletBracketCandidate& t, const page::StaveSystemList& staves) {
    Rect r = t.box;
    const page::StaveGeometry& g = staves[t.stave];
    const int hs = g.firstPoint().y[4] - g.firstPoint().y[0];
    // A bracket over a beamed group reaches the beam's line: a staff space more takes in the ends
    // of its stems, and no further, where it would touch the stem of another voice on a head the
    // group shares. Any other reaches a stave's height: a bracket under the notes stands under the
    // stave, whatever the height of their heads in it.
    const int reach = t.groupStems > 0 ? hs / 4 : hs;
    if (t.direction <= 0) r.bottom += reach;
    else r.top -= reach;
    return r;
}

bool writeTupletBracket(const TupletBracketCandidate& t, store::ScoreContext& ctx, int row,
                        const page::StaveSystemList& staves, const std::vector<Meter>* meters) {
    if (!t.complete() || t.stave < 0 || t.stave >= staves.count() || !common::selectPageStaff(ctx, row, t.stave)) return false;
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b) return false;
    const Rect r = tupletRect(t, staves);
    // Stems already in a tuplet (a figure read with the beams) keep it: no second one over them.
    const store::ShortRect staff = b.rect().get();
    const store::ShortRect inStaff{i16(r.left - staff.left), i16(r.top - staff.top), i16(r.right - staff.left),
                                   i16(r.bottom - staff.top)};
    bool stemInside = false;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::RecordView rec(b.record(off));
        const store::TagWord tag = rec.tag();
        if (tag == store::tagWord("stem")) stemInside = store::ShortRectsTouch(rec.box(), inStaff);
        else if ((tag == store::tagWord("tupl") || tag == store::tagWord("tup~")) && stemInside) return false;
    }
    // A figure by a short slur is a tuplet only over notes that make its count: beside a slur over
    // other notes it is a fingering.
    if (t.fromSlur && !makeTheCount(b, stemsUnder(b, inStaff), t.number)) return false;
    int inTimeOf = conventionalInTimeOf(t.number);
    // The measure has its say on what is read by its shape alone: a figure other than 3, and a 3
    // over a beamed group (where fingerings stand too) outside a bracket's gap, which is no tuplet
    // in a measure that adds up without it and not with it.
    if (t.number != 3 || (t.groupStems > 0 && !t.bracketed)) {
        std::vector<int> staffIndex;
        Meter meter = meters ? (*meters)[std::size_t(t.stave)] : metersAtStaves(ctx, row, staves, staffIndex)[std::size_t(t.stave)];
        if (!common::selectPageStaff(ctx, row, t.stave)) return false;
        const std::vector<int> stems = stemsUnder(b, inStaff);
        for (int off = store::streams::nextRecord(b, 0); !stems.empty() && off >= 0 && off < stems.front();
             off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("tmsg")) takeMeter(b.record(off), meter);
        if (t.number != 3) {
            inTimeOf = tupletRatioByMeasure(b, stems, t.number, meter,
                                            t.fromSlur ? FigureEvidence::WhereNeeded : FigureEvidence::UnlessContradicted);
        } else if (const MeasureColumns m = stems.empty() ? MeasureColumns{} : measureHolding(b, stems.front());
                   m.end >= 0 && meter.numerator > 0 && lengthWithTuplets(b, m.start, m.end, meter, {}) == meter.units() &&
                   lengthWithTuplets(b, m.start, m.end, meter, {{stems, 3, 2}}) != meter.units()) {
            inTimeOf = 0;
        }
    }
    if (inTimeOf == 0) return false;
    return store::InsertTuplet(ctx, shortRect(r), t.number, inTimeOf) >= 0;
}

bool writeVoltaStart(VoltaCandidate& v, store::ScoreContext& ctx, int row, const page::StaveSystemList&,
                     model::ScoreEngine* engine) {
    store::StaffBlockRef b = voltaStaff(v, ctx, row);
    if (!b) return false;
    const store::ShortRect staff = b.rect().get();
    const std::vector<BarLineAt> bars = barLinesOf(b);
    const int left = v.box.left - staff.left, length = v.box.right - v.box.left;
    const int k = nearestBar(bars, left);
    if (k < 0) return false;
    // The measure the ending starts: a volta with an end hook spans at least half of it. With a
    // single bar line on the staff there is no measure to compare with and the volta is kept.
    if (v.endHook && bars.size() > 1) {
        const std::size_t i = std::size_t(k);
        const int measure = i + 1 < bars.size() ? bars[i + 1].mid - bars[i].mid : bars[i].mid - bars[i - 1].mid;
        if (length < measure / 2) {
            v.startHook = v.endHook = false;
            return false;
        }
    }
    int firstStem = -1;
    for (int off = bars[std::size_t(k)].offset; off >= 0; off = store::streams::nextRecord(b, off))
        if (store::streams::tagAt(b, off, store::tagWord("stem"))) {
            const store::ShortRect s = store::RecordView(b.record(off)).box();
            firstStem = (s.left + s.right) / 2;
            break;
        }
    int distance = std::abs(bars[std::size_t(k)].mid - left);
    if (firstStem >= 0) distance = std::min(distance, std::abs(firstStem - left));
    if (distance >= length) return false;
    // The ending after one that closes at this bar line takes the next number.
    const int next = store::BarLineRec(b.record(bars[std::size_t(k)].offset)).endingEnds() + 1;
    setEnding(ctx, row, bars[std::size_t(k)].offset, kEndingStartValue, next, engine);
    v.ending = store::BarLineRec(store::CurrentStaffBlock(ctx, row).record(bars[std::size_t(k)].offset)).endings() & 0x0F;
    return true;
}

bool writeVoltaEnd(const VoltaCandidate& v, store::ScoreContext& ctx, int row, const page::StaveSystemList&,
                   model::ScoreEngine* engine) {
    store::StaffBlockRef b = voltaStaff(v, ctx, row);
    if (!b) return false;
    const store::ShortRect staff = b.rect().get();
    const std::vector<BarLineAt> bars = barLinesOf(b);
    const int right = v.box.right - staff.left, length = v.box.right - v.box.left;
    const int k = nearestBar(bars, right);
    if (k < 0 || std::abs(bars[std::size_t(k)].mid - right) >= length) return false;
    setEnding(ctx, row, bars[std::size_t(k)].offset, kEndingEndValue, v.ending, engine);
    return true;
}

}  // namespace recognition::signs::spanners
