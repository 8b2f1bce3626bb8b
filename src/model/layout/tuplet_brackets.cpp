// Tuplet bracket layout and stacking.
//
// A bracket follows the stem ends on its side (or the beam line moved onto the nearer stem end),
// runs from the left of the first head to the right of the last, and keeps half a line space
// clear of the staff; each stacking level moves it three line spaces further out.
#include "model/layout/tuplet_brackets.h"

#include <algorithm>
#include <array>
#include <utility>

#include "model/layout/beam_geometry.h"
#include "model/layout/group_stems.h"
#include "model/layout/layout_common.h"
#include "model/record_cursor.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/staff_metrics.h"
#include "platform/app_settings.h"
#include "store/column_records.h"
#include "store/score_levels.h"

namespace model {

using namespace layout;

namespace {

constexpr int kNumberGlyph = 78;     // the tuplet digit whose height the bracket leaves room for
constexpr int kNoteHeadGlyph = 13;
constexpr int kStackSpaces = 3;      // line spaces between stacking levels
constexpr int kBandBelowFrom = 1;    // nesting band below the staff, in staff heights from its top
constexpr int kBandBelowTo = 8;
constexpr int kBandAbove = 7;        // nesting band above the staff, in staff heights

// Ordering the corners loses which end was higher, so the slope has to travel separately, as the
// nibble given to SetStemBox.
platform::Rect normalized(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

}  // namespace

// The low three bits hold the style; GetTupletBracketEnds tests them for the horizontal and curved
// forms.
int TupletBracketStyleSetting() { return platform::programSettings().enfDocument.u8(38) & 0x07; }

// Counts the tuplets on the same side of the staff that leave part of this one's width uncovered,
// and stores the count as its provisional level. With brackets at 100..300 and 100..180, the long
// one gets 1 and the short one 0, so the longer bracket ends up further out. Only boxes are read,
// so they must be laid out beforehand.
int TupletNestingCount(ScoreModel& model, int row, int offset) {
    store::StaffBlockRef b = rowBlock(model, row);
    if (!b || !store::streams::tagAt(b, offset, kTupl)) return -1;
    const StaffMetrics m = ComputeStaffMetrics(model, row, nullptr);
    const int H = m.height;
    const store::TupletRec own(b.record(offset));
    const store::ShortRect box = own.box();
    platform::Rect band{box.left, 0, box.right, 0};
    if (box.top > 0) {
        band.top = kBandBelowFrom * H;
        band.bottom = kBandBelowTo * H;
    } else {
        band.top = -kBandAbove * H;
        band.bottom = 0;
    }
    int met = 0, count = 0;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        if (off == offset || tagAt(b, off) != kTupl) continue;
        const store::ShortRect o = store::TupletRec(b.record(off)).box();
        const platform::Rect other{o.left, o.top, o.right, o.bottom};
        const platform::Rect overlap = band.intersected(other);
        if (overlap.isEmpty()) continue;
        ++met;
        if (box.left < overlap.left || box.right > overlap.right) ++count;
    }
    // No neighbour in the band gives -1 and leaves the stored level alone, unlike a count of 0,
    // which is written.
    if (met == 0) return -1;
    own.setStackingLevel(count);
    return count;
}

// Works on the staff of store::kEditRow, so the offset must belong to that staff's block. The
// stacking level is read here, never chosen, and must be set before the call. Answers the offset,
// or -1 without a tuplet record or a first stem.
int ScoreModel::LayoutTupletBracket(int tuplet) {
    if (tuplet < 0) return -1;
    const StaffMetrics m = ComputeStaffMetrics(*this, store::kEditRow, nullptr);
    const GlyphPainter glyphs(m);
    store::StaffBlockRef b = rowBlock(*this, store::kEditRow);
    if (!b || !store::streams::tagAt(b, tuplet, kTupl)) return -1;
    ScoreScanner scanner(this, store::kEditRow);
    const int column = scanner.LastColumnAtOrBefore(tuplet);
    GroupStemIterator it;
    it.Init(this, store::kEditRow, column, tuplet);
    // The first stem found from the staff's start; a tuplet has only one begin record per id.
    const int first = it.First(kVrte);
    if (first < 0) return -1;
    // Copied before the walk to the last stem, because the beam geometry below is asked for from
    // the first stem.
    GroupStemIterator firstIt = it;
    int last = first;
    for (int s = it.Next(); s >= 0; s = it.Next()) last = s;
    b = rowBlock(*this, store::kEditRow);

    const int H = m.height;
    const int s = m.lineSpacing;
    const int g = glyphs.GetGlyphHeight(kNumberGlyph, 0);
    const int w = glyphs.GetGlyphWidth(kNoteHeadGlyph, 0);
    const store::StemRec fs(b.record(first));
    const store::StemRec ls(b.record(last));
    const int xl = GetStemX(fs.data(), w, nullptr);
    const int xr = GetStemX(ls.data(), w, nullptr);
    // A down stem stands at the left of its head and an up stem at the right, hence the head width
    // taken off for up stems. At the other end, with w = 12, the bracket reaches 12 past a down
    // stem but 6 past an up stem.
    const int x1 = xl - (fs.isDown() ? 0 : w);
    const int x2 = xr + w / 2 + (ls.isDown() ? w / 2 : 0);

    store::TupletRec rec(b.record(tuplet));
    const bool below = rec.isBelow();
    const int firstEnd = below ? fs.box().bottom : fs.box().top;
    const int lastEnd = below ? ls.box().bottom : ls.box().top;
    // This rectangle is a line from (left, top) to (right, bottom), so top may exceed bottom; it
    // must not be normalized before the interpolation.
    platform::Rect line{xl, firstEnd, xr, lastEnd};
    int nibble = firstEnd < lastEnd   ? store::BeamRec::kLeftHigher
                 : lastEnd < firstEnd ? store::BeamRec::kRightHigher
                                      : 0;
    if (fs.isBeamed()) {
        platform::Rect beamLine;
        const int slope = GetStemBeamGeometry(firstIt, &beamLine, &m);
        if (slope != -1) {
            // The larger gap makes the moved line pass through one stem end and lie level with or
            // below the other. Ends 40 and 50 against a beam from 36 to 44 give max(4, 6) = 6, so
            // the line runs from 42 to 50.
            const int dy = std::max(firstEnd - beamLine.top, lastEnd - beamLine.bottom);
            line = beamLine;
            line.top += dy;
            line.bottom += dy;
            nibble = slope;
        }
    }
    b = rowBlock(*this, store::kEditRow);
    rec = store::TupletRec(b.record(tuplet));
    int y1 = InterpolateY(line, x1);
    int y2 = InterpolateY(line, x2);

    platform::Rect r;
    if (!below) {
        y1 -= H / 2;
        y2 -= H / 2;
        r = normalized(x1, y1, x2, y2);
        // GetTupletBracketEnds takes exactly these margins off again, so both places must change
        // together.
        r.top -= s / 2 + g;
        r.bottom += s;
        // A box reaching below the staff top is lifted until its bottom is at -s/2: with s = 8, a
        // bottom of 5 moves by -9 to -4.
        if (r.bottom > 0) r.offset(0, -(s / 2 + r.bottom));
    } else {
        y1 += H / 3;
        y2 += H / 3;
        r = normalized(x1, y1, x2, y2);
        r.bottom += s / 2 + g;
        r.top -= s;
        if (r.top < H) r.offset(0, s / 2 + H - r.top);
    }
    const int level = rec.stackingLevel();
    // Applied after the staff clearance, so each level adds its full three spaces outward.
    r.offset(0, (below ? 1 : -1) * kStackSpaces * level * s);

    const int storedLeft = rec.leftHeight();
    const int storedRight = rec.rightHeight();
    // Two zeros mean no stored ends. Otherwise the stored heights replace the vertical extent,
    // stacking shift included, while the x extent and slope nibble still come from the stems.
    if (storedLeft != 0 || storedRight != 0) {
        const int u = std::min(storedLeft, storedRight);
        const int v = std::max(storedLeft, storedRight);
        if (below) {
            r.top = u - s;
            r.bottom = v + H;
        } else {
            r.top = u - H;
            r.bottom = v + s;
        }
    }
    SetStemBox(rec.data(), r, std::uint8_t(nibble));
    return tuplet;
}

// Each entry packs the nesting count in the high 16 bits and the record offset in the low 16.
// Tuplets answering -1 are left out, as are those beyond the capacity.
int ScoreModel::StackTupletBrackets(int row, std::uint32_t* offsets, int capacity) {
    if (!offsets || capacity <= 0) return 0;
    int count = 0;
    CRecordCursor cursor(this, row, 0);
    for (int off = cursor.FindNext(kTupl); off >= 0; off = cursor.FindNext(kTupl)) {
        const int c = TupletNestingCount(*this, row, off);
        if (c >= 0 && count < capacity) offsets[count++] = std::uint32_t(c) << 16 | std::uint32_t(off & 0xFFFF);
    }
    std::stable_sort(offsets, offsets + count, [](std::uint32_t a, std::uint32_t b) { return (a >> 16) < (b >> 16); });
    store::StaffBlockRef b = rowBlock(*this, row);
    int level = 0;
    for (int i = 0; i < count; ++i) {
        // Levels close the gaps between counts: 1, 1, 3 become 0, 0, 1. Equal counts share a
        // level.
        if (i > 0 && (offsets[i] >> 16) != (offsets[i - 1] >> 16)) ++level;
        store::TupletRec(b.record(int(offsets[i] & 0xFFFF))).setStackingLevel(level);
    }
    return count;
}

// Levels come first because LayoutTupletBracket reads them; tuplets without a neighbour in their
// band are not laid out here.
int ScoreModel::RelayoutTupletBrackets(int row) {
    std::array<std::uint32_t, kMaxStackedTuplets> offsets{};
    const int n = StackTupletBrackets(row, offsets.data(), kMaxStackedTuplets);
    for (int i = 0; i < n; ++i) LayoutTupletBracket(int(offsets[i] & 0xFFFF));
    return n;
}

// Delivers the left end's y in top and the right end's in bottom; the return value is 0 in every
// case. A null line or a bad offset writes nothing, another record kind zeroes the line.
int ScoreModel::GetTupletBracketEnds(int row, int tuplet, platform::Rect* line, const StaffMetrics* metrics) {
    if (!line) return 0;
    store::StaffBlockRef b = rowBlock(*this, row);
    if (!b || !store::streams::isStreamOffset(b, tuplet)) return 0;
    const store::TupletRec rec(b.record(tuplet));
    if (tagAt(b, tuplet) != kTupl) {
        *line = {};
        return 0;
    }
    const store::ShortRect box = rec.box();
    *line = {box.left, box.top, box.right, box.bottom};
    const int storedLeft = rec.leftHeight();
    const int storedRight = rec.rightHeight();
    if (storedLeft != 0 || storedRight != 0) {
        line->top = storedLeft;
        line->bottom = storedRight;
        return 0;
    }
    StaffMetrics own;
    if (!metrics) {
        own = ComputeStaffMetrics(*this, row, nullptr);
        metrics = &own;
    }
    const int s = metrics->lineSpacing;
    const int g = GlyphPainter(*metrics).GetGlyphHeight(kNumberGlyph, 0);
    const int style = TupletBracketStyleSetting();
    if (rec.isBelow()) {
        line->bottom -= g + s / 2;
        // The horizontal style takes the outer end for both sides and returns before the heights
        // are stored.
        if (style & kTupletHorizontal) {
            line->top = line->bottom;
            return 0;
        }
        line->top += s;
        if (rec.rightEndHigher()) std::swap(line->top, line->bottom);
        if (style & kTupletCurved) line->offset(0, -s);
    } else {
        line->top += g + s / 2;
        if (style & kTupletHorizontal) {
            line->bottom = line->top;
            return 0;
        }
        line->bottom -= s;
        if (rec.rightEndHigher()) std::swap(line->top, line->bottom);
        if (style & kTupletCurved) line->offset(0, s);
    }
    // Once stored, nonzero heights are answered directly by later calls, whatever the style is
    // then, and also fix the box in LayoutTupletBracket.
    rec.setLeftHeight(StoredEndHeight(line->top));
    rec.setRightHeight(StoredEndHeight(line->bottom));
    return 0;
}

}  // namespace model
