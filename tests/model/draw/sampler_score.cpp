/*
 * Fills in-memory scores with records for the drawing tests: a two-page sampler that puts many
 * kinds of symbols side by side, and a dense page of beams, slurs and syllables. A builder first
 * creates an empty score, then points the edit row at one staff after another and adds records
 * there through small helpers. The helpers receive only the row, so the staff selected last is the
 * one they write to. Records are referred to by byte offset, and an insertion moves what lies
 * behind it; offsets are therefore used before anything goes in ahead of them, and groups are
 * inserted back to front. Boxes are staff-relative, while the insertion classes for tempo marks,
 * ottavas and pedal lines take page coordinates.
 */
#include "sampler_score.h"

#include <gtest/gtest.h>

#include "model/column_cursor.h"
#include "model/layout/beam_geometry.h"
#include "model/layout/curves.h"
#include "model/line_objects.h"
#include "model/tempo_mark_cursor.h"
#include "model/glyph_tables.h"
#include "model/staff_metrics.h"
#include "store/byte_fields.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace model::testing {
namespace {

// Narrows to 16 bits without a check, so callers must keep coordinates within -32768 to 32767.
void put16(std::uint8_t* r, int off, int v) { store::storeI16(r + off, std::int16_t(v)); }

// Passing no zoom keeps the metrics in the unscaled units in which the record boxes are written.
StaffMetrics metricsOf(ScoreEngine& e, int row) { return ComputeStaffMetrics(e, row, nullptr); }

// The box follows the staff height: with a height of 100 it runs from -30 to 140 and is 62 wide.
int clefAt(StaffBuilder& b, ScoreEngine& e, int row, int x, int code) {
    const int off = b.clef(x, code);
    const StaffMetrics m = metricsOf(e, row);
    setBox(b.record(off), x, -m.height * 3 / 10, x + m.height * 62 / 100, m.height * 14 / 10);
    return off;
}

// The sign of a count and its size go into separate bytes: negative counts are marked 1, others,
// zero included, 16. A change from 3 to -1 is stored as 16, 3, 1, 1, and its box is 3 + 1 = 4 line
// spacings wide. Two zero counts still get a box one spacing wide.
int keyAt(StaffBuilder& b, ScoreEngine& e, int row, int x, int oldCount, int newCount, int clef) {
    const int off = b.at(x, store::kTypeKeySig);
    std::uint8_t* r = b.record(off);
    r[18] = oldCount < 0 ? 1 : 16;
    r[19] = std::uint8_t(std::abs(oldCount));
    r[20] = newCount < 0 ? 1 : 16;
    r[21] = std::uint8_t(std::abs(newCount));
    r[22] = std::uint8_t(clef);
    const StaffMetrics m = metricsOf(e, row);
    const int n = std::max(1, std::abs(oldCount) + std::abs(newCount));
    setBox(r, x, -m.lineSpacing, x + n * m.lineSpacing, m.height + m.lineSpacing);
    return off;
}

// The numerator is stored as given, and the sampler also passes 0 with denominators 4 and 2. Both
// values must fit in a byte.
int timeAt(StaffBuilder& b, ScoreEngine& e, int row, int x, int numerator, int denominator) {
    const int off = b.at(x, store::kTypeTimeSig);
    std::uint8_t* r = b.record(off);
    r[18] = std::uint8_t(numerator);
    r[19] = std::uint8_t(denominator);
    const StaffMetrics m = metricsOf(e, row);
    setBox(r, x, 0, x + m.lineSpacing * 2, m.height);
    return off;
}

// The type is written after barLine has made the record, so it replaces whatever that call left in
// byte 22.
int barAt(StaffBuilder& b, ScoreEngine& e, int row, int x, int type, int number) {
    const int off = b.barLine(x, number);
    std::uint8_t* r = b.record(off);
    r[22] = std::uint8_t(type);
    const StaffMetrics m = metricsOf(e, row);
    setBox(r, x, 0, x + m.lineSpacing, m.height);
    return off;
}

// A staff-relative rectangle in page dots, as the insertion APIs take it.
platform::Rect pageRect(ScoreEngine& e, int row, int left, int top, int right, int bottom) {
    platform::Rect staff;
    e.GetStaffRect(row, &staff);
    return {staff.left + left, staff.top + top, staff.left + right, staff.top + bottom};
}

// A sign record of a kind with byte 16 `subtype` and a box.
int signAt(StaffBuilder& b, int x, int type, int subtype, int top, int width, int height) {
    // Callers give a top and a size; the right and bottom edges are worked out here, because
    // setBox takes edges.
    const int off = b.at(x, type);
    b.record(off)[16] = std::uint8_t(subtype);
    setBox(b.record(off), x, top, x + width, top + height);
    return off;
}

}  // namespace

// Adds one stem per step, levels their ends to a common line and then attaches the group records,
// with the beam's box in the first. The levels list must be at least as long as the steps, and the
// steps must not be empty, since the first and last stems are read without a check. The records of
// a group share the link number. Returns the offset of the first stem.
int addBeamGroup(ScoreModel& e, int row, int x, int dx, std::initializer_list<int> steps,
                 std::initializer_list<int> levels, bool up, bool grace, int link) {
    StaffBuilder b(e, row);
    const StaffMetrics m = metricsOf(e, row);
    std::vector<int> stems;
    const int count = int(steps.size());
    const int* lv = levels.begin();
    int i = 0;
    int maxLevels = 1;
    for (int step : steps) {
        const int n = lv[i];
        maxLevels = std::max(maxLevels, n);
        // One beam level gives duration code 5, four levels give 8.
        const int duration = 4 + n;
        // The offsets collected here are used after the loop, so a later stem must not land in
        // front of an earlier one; callers pass a positive dx.
        stems.push_back(addStem(e, row, {x + i * dx, duration, std::uint8_t((up ? 0x08 : 0x04) | 0x02), {step}, 0, 0, grace}));
        ++i;
    }
    // Levels arriving from the previous stem and leaving toward the next one.
    for (int k = 0; k < count; ++k) {
        // Neighbouring stems share only the levels both have. A level that neither neighbour has
        // becomes a stub to the right, or to the left on the last stem. Levels 1, 2, 1 give the
        // bytes 0x01, 0x12, 0x10: the middle stem shares one level on each side and its second
        // level points right.
        const int in = k > 0 ? std::min(lv[k], lv[k - 1]) : 0;
        const int out = k + 1 < count ? std::min(lv[k], lv[k + 1]) : 0;
        int l = in, r = out;
        if (lv[k] > std::max(in, out)) (k + 1 < count ? r : l) = lv[k];
        b.record(stems[std::size_t(k)])[20] = std::uint8_t(l << 4 | r);
    }
    // A level beam one stem length from the outermost note.
    const int H = m.height;
    const int D = BeamThickness(H, grace), E = BeamGap(H, grace);
    // Starts beyond any stem end so that the first stem replaces it. Y grows downwards, so stems
    // pointing up take the smallest box top (byte 10) and stems pointing down the largest box
    // bottom (byte 14).
    int lineY = up ? 0x7FFF : -0x7FFF;
    for (int st : stems) {
        const std::uint8_t* r = b.record(st);
        lineY = up ? std::min<int>(lineY, store::loadI16(r + 10)) : std::max<int>(lineY, store::loadI16(r + 14));
    }
    const int height = 2 * (D + E) - E;
    // Moves the free end of the shorter stems out to the common line, which makes the beam
    // horizontal.
    for (int st : stems) put16(b.record(st), up ? 10 : 14, lineY);
    const int headW = m.height * 30 / 100;
    // Both ends are read before the group records go in, while the offsets in stems still hold;
    // afterwards the last stem has moved.
    const int x1 = GetStemX(b.record(stems.front()), headW, nullptr);
    const int x2 = GetStemX(b.record(stems.back()), headW, nullptr);
    // Last first: a record inserted after a stem moves the stems behind it.
    for (int k = count - 1; k >= 0; --k) {
        const int off = b.groupRecord(stems[std::size_t(k)], false, link, count, k);
        // Only the first stem's group record carries the beam box. It is inserted last, so nothing
        // moves it before the box is written. The box grows from the line towards the note heads:
        // down for stems pointing up, up for the others.
        if (k == 0) {
            std::uint8_t* beam = b.record(off);
            beam[19] = 2;
            setBox(beam, x1, up ? lineY : lineY - height, x2, up ? lineY + height : lineY);
        }
    }
    // Still valid, because the group records all went in behind the first stem.
    return stems.front();
}

// The four edges take bytes 8 to 15 as 16-bit values, so the top is at byte 10 and the bottom at
// 14, where addBeamGroup reads and changes them.
void setBox(std::uint8_t* record, int left, int top, int right, int bottom) {
    store::storeShortRect(record + 8, {std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)});
}

// Builds a column, its stem and the notes in that order, lets the stem cursor lay them out, then
// copies the result to the column. An empty steps list makes a rest. Returns the stem's offset;
// the column's offset is handed out only when columnOut is not null.
int addStem(ScoreModel& e, int row, const StemSpec& spec, int* columnOut) {
    StaffBuilder b(e, row);
    const int column = b.at(spec.x, spec.grace ? store::kTypeGraceColumn : store::kTypeColumn);
    const int stem = b.after(column, store::kTypeStem);
    std::uint8_t* s = b.record(stem);
    s[16] = std::uint8_t(spec.duration);
    s[17] = std::uint8_t(spec.dots);
    s[19] = std::uint8_t(spec.voice);
    const int notes = int(spec.steps.size());
    // The note count fills the high four bits and the flags the low four: three notes with flags
    // 0x08 give 0x38. More than 15 notes would not fit. A rest stores 0, so its flags are dropped.
    s[18] = notes ? std::uint8_t(notes << 4 | spec.flags) : 0;
    b.record(column)[16] = 1;
    int last = stem;
    bool first = true;
    for (int step : spec.steps) {
        const bool up = spec.flags & 0x08;
        // Each note goes in behind the previous one, so the records keep the order of the steps as
        // passed, sorted or not.
        last = b.note(last, step, up ? 0x40 : 0);
        // Only the first note gets the accidental, set off by one and a half line spacings: 12 for
        // a spacing of 8.
        if (first && spec.accidental) {
            b.record(last)[12] = spec.accidental;
            put16(b.record(last), 16, metricsOf(e, row).lineSpacing * 3 / 2);
        }
        first = false;
    }
    const StaffMetrics m = metricsOf(e, row);
    // A rest has no notes to take an extent from, so it gets a fixed box from one to three line
    // spacings below the staff's top before the layout runs.
    if (!notes) setBox(b.record(stem), spec.x, m.lineSpacing, spec.x + m.lineSpacing, 3 * m.lineSpacing);
    CStemCursor cursor(&e, row, stem);
    cursor.Layout(spec.x, 0, column, 0);
    // The pointers are fetched again after the insertions and the layout. The column takes over
    // the stem's laid-out box and the value at byte 6, so this copy has to come after Layout.
    const std::uint8_t* laid = b.record(stem);
    std::uint8_t* c = b.record(column);
    store::storeShortRect(c + 8, store::loadShortRect(laid + 8));
    put16(c, 6, store::loadI16(laid + 6));
    if (columnOut) *columnOut = column;
    return stem;
}

// Fills the three systems of the first page here and leaves the second page to addSamplerSpanners.
// The page goldens depend on these positions, so moving a symbol changes the pictures.
void buildSamplerScore(Document& d) {
    NewScoreSettings settings = newScoreSettings(0, 3, 2);
    settings.title = "Sampler";
    settings.composer = "Quintavera Tests";
    buildScore(d, settings, 2);
    ScoreModel& e = *d.model;
    const int row = store::kEditRow;

    // System 0: clefs of every code on the top staff, keys -7..7 below.
    selectStaff(e, row, 0, 0, 0);
    {
        StaffBuilder b(e, row);
        const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 129, 130, 131, 132, 133, 134, 135};
        int x = 20;
        for (int c : codes) {
            clefAt(b, e, row, x, c);
            x += 120;
        }
    }
    selectStaff(e, row, 0, 0, 1);
    {
        StaffBuilder b(e, row);
        clefAt(b, e, row, 20, 2);
        int x = 110;
        for (int k = -7; k <= 7; ++k) {
            if (k == 0) continue;
            keyAt(b, e, row, x, 0, k, 2);
            // The step grows with the number of signs: 7 signs advance 194, one sign 62. The
            // fourteen keys thus bring x from 110 to 1902.
            x += std::abs(k) * 22 + 40;
        }
    }
    // System 1: times, key changes and the bar-line types.
    selectStaff(e, row, 0, 1, 0);
    {
        StaffBuilder b(e, row);
        clefAt(b, e, row, 20, 1);
        const int times[][2] = {{4, 4}, {3, 4}, {6, 8}, {0, 4}, {0, 2}, {12, 16}};
        int x = 110;
        for (auto& t : times) {
            timeAt(b, e, row, x, t[0], t[1]);
            x += 80;
        }
        keyAt(b, e, row, x, 3, 5, 1);
        keyAt(b, e, row, x + 200, 5, 3, 1);
        keyAt(b, e, row, x + 400, 3, -1, 1);
        x += 600;
        const int types[] = {129, 131, 132, 136, 137, 140, 130, 133, 134, 135, 138, 139, 142, 143, 144, 145, 146};
        int n = 1;
        for (int t : types) {
            // The first bar line stands at 110 + 6 * 80 + 600 = 1190 and the step is 75, so
            // thirteen fit before the limit, the last at 2090 with type 142. The order of the list
            // decides which types are drawn.
            if (x > 2150) break;
            barAt(b, e, row, x, t, n++);
            x += 75;
        }
    }
    selectStaff(e, row, 0, 1, 1);
    {
        StaffBuilder b(e, row);
        clefAt(b, e, row, 20, 2);
        barAt(b, e, row, 1200, 129, 2);
        barAt(b, e, row, 2240, 132, 3);
    }
    // System 2: durations 1-9 with dots, rests and accidentals.
    selectStaff(e, row, 0, 2, 0);
    {
        StaffBuilder b(e, row);
        clefAt(b, e, row, 20, 1);
        int x = 120;
        const std::uint8_t accidentals[] = {0x80, 0xC0, 0x20, 0x30, 0x08, 0x84, 0x24, 0x0C, 0};
        for (int dur = 1; dur <= 9; ++dur) {
            // Duration 5, for example, gets flags 0x09, step 132, two dots and accidental 0x08.
            // The table has one entry per duration, and its closing 0 leaves duration 9 without an
            // accidental.
            addStem(e, row, {x, dur, std::uint8_t(dur >= 5 ? 0x09 : 0x08), {130 + dur % 3}, dur % 3, accidentals[dur - 1]});
            x += 110;
        }
        for (int dur = 1; dur <= 9; ++dur) {
            // The empty steps list makes these rests; only duration 4 is dotted.
            addStem(e, row, {x, dur, 0, {}, dur == 4 ? 1 : 0});
            x += 70;
        }
        barAt(b, e, row, 2240, 132, 4);
    }
    selectStaff(e, row, 0, 2, 1);
    {
        StaffBuilder b(e, row);
        clefAt(b, e, row, 20, 2);
        int x = 120;
        for (int dur = 3; dur <= 7; ++dur) {
            // The steps are deliberately not in ascending order: duration 3 gives 133, 137, 124.
            addStem(e, row, {x, dur, std::uint8_t(dur >= 5 ? 0x05 : 0x04), {136 - dur, 140 - dur, 124}, 1});
            x += 130;
        }
        addStem(e, row, {x, 5, 0x09, {134}, 0, 0, true});
        addStem(e, row, {x + 60, 4, 0x08, {131, 132, 133}});
        addStem(e, row, {x + 160, 0x84, 0, {}});
        barAt(b, e, row, 2240, 132, 4);
    }
    addSamplerSpanners(d);
}

// Needs a score that already has a second page with three systems of two staves, as
// buildSamplerScore makes it. The edit row is left on the last system it fills.
void addSamplerSpanners(Document& d) {
    ScoreModel& e = *d.model;
    const int row = store::kEditRow;
    // System 3: beams of 1-4 levels, grace beams, a tie, slurs above and below, tuplets.
    selectStaff(e, row, 1, 0, 0);
    {
        StaffBuilder b(e, row);
        clefAt(b, e, row, 20, 1);
        addBeamGroup(e, row, 120, 60, {130, 132, 134, 133}, {1, 1, 1, 1}, true, false, 1);
        addBeamGroup(e, row, 400, 60, {134, 133, 132, 131}, {2, 2, 2, 2}, false, false, 2);
        addBeamGroup(e, row, 680, 60, {129, 131, 133}, {3, 3, 3}, true, false, 3);
        addBeamGroup(e, row, 900, 60, {135, 133, 131, 130}, {4, 4, 4, 4}, false, false, 4);
        addBeamGroup(e, row, 1180, 60, {131, 132, 133}, {1, 2, 1}, true, false, 5);
        addBeamGroup(e, row, 1400, 30, {134, 133}, {1, 1}, true, true, 6);
        const int s1 = addStem(e, row, {1500, 3, 0x08, {130}});
        const int s2 = addStem(e, row, {1620, 3, 0x08, {130}});
        (void)s1;
        (void)s2;
        // A tie between the two halves, below the heads.
        const int tie = b.at(1500, store::kTypeTie);
        std::uint8_t* t = b.record(tie);
        const StaffMetrics m = metricsOf(e, row);
        const int y = m.PositionToY(130, 0) + m.lineSpacing;
        platform::Point c1, c2;
        ComputeCurvePoints(1530, y, 1620, y, 1, &c1, &c2, 1);
        // Start point, the two computed curve points and end point, stored as eight 16-bit values
        // from byte 22 to byte 37.
        const int pts[] = {1530, y, c1.x, c1.y, c2.x, c2.y, 1620, y};
        for (int k = 0; k < 8; ++k) put16(t, 22 + 2 * k, pts[k]);
        setBox(t, 1530, y - 10, 1620, y + 30);
        for (int side : {1, -1}) {
            // The slur record is made first and its offset used again after three stems and the
            // end record have been added, which works because those lie further right. The curve
            // is laid out once both ends and the stems between them exist.
            const int slur = b.at(1700 + (side > 0 ? 0 : 250), store::kTypeSlur);
            const int x0 = 1700 + (side > 0 ? 0 : 250);
            addStem(e, row, {x0 + 20, 4, std::uint8_t(side > 0 ? 0x08 : 0x04), {132}});
            addStem(e, row, {x0 + 90, 4, std::uint8_t(side > 0 ? 0x08 : 0x04), {134}});
            addStem(e, row, {x0 + 160, 4, std::uint8_t(side > 0 ? 0x08 : 0x04), {131}});
            const int cont = b.at(x0 + 200, store::kTypeSlurCont);
            setBox(b.record(slur), x0, side > 0 ? 10 : -10, x0 + 200, side > 0 ? 100 : 0);
            const store::ShortRect area{std::int16_t(x0), -200, std::int16_t(x0 + 200), 300};
            e.LayoutSlurCurve(slur, cont, area, side, nullptr, nullptr);
        }
        barAt(b, e, row, 2240, 132, 5);
    }
    selectStaff(e, row, 1, 0, 1);
    {
        StaffBuilder b(e, row);
        clefAt(b, e, row, 20, 2);
        int x = 150;
        for (int k = 0; k < 3; ++k) {
            const int below = k == 1;
            const int first = addStem(e, row, {x, 5, std::uint8_t(below ? 0x05 : 0x09), {130 + k}});
            const int second = addStem(e, row, {x + 60, 5, std::uint8_t(below ? 0x05 : 0x09), {131 + k}});
            const int third = addStem(e, row, {x + 120, 5, std::uint8_t(below ? 0x05 : 0x09), {132 + k}});
            // Last stem first, as in addBeamGroup, so that the offsets of the stems in front stay
            // valid. The first stem's record comes last, and its offset t can be used at once.
            b.groupRecord(third, true, 20 + k, 3, 2);
            b.groupRecord(second, true, 20 + k, 3, 1);
            const int t = b.groupRecord(first, true, 20 + k, 3, 0);
            std::uint8_t* tr = b.record(t);
            // The bracket data must be in place before LayoutTupletBracket runs. The middle group
            // has its stems down and byte 29 set to 0x80.
            tr[24] = k == 2 ? 5 : 3;
            tr[25] = k == 2 ? 3 : 2;
            tr[29] = below ? 0x80 : 0;
            e.LayoutTupletBracket(t);
            x += 400;
        }
        barAt(b, e, row, 2240, 132, 5);
    }

    // System 4: signs and lines.
    selectStaff(e, row, 1, 1, 0);
    {
        StaffBuilder b(e, row);
        const StaffMetrics m = metricsOf(e, row);
        const int s = m.lineSpacing;
        clefAt(b, e, row, 20, 1);
        int x = 120;
        for (int k = 1; k <= 12; ++k) {
            // Odd and even codes sit at different heights, so neighbouring marks do not share a
            // row.
            signAt(b, x, store::kTypeRepeatMark, k, k % 2 ? -3 * s : -6 * s, 3 * s, 2 * s);
            x += 150;
        }
        x = 120;
        for (int k = 1; k <= 8; ++k) {
            signAt(b, x + 700, store::kTypeTempoWord, k, k % 2 ? 6 * s : 8 * s, 3 * s, s);
            x += 150;
        }
        barAt(b, e, row, 2240, 132, 6);
        // A trill, a tempo mark, a hairpin each way.
        const int trill = b.at(150, store::kTypeTrill);
        b.record(trill)[18] = 1;
        setBox(b.record(trill), 150, 6 * s, 650, 7 * s);
        CTempoMarkCursor mark(&e, row, 0);
        mark.Insert(pageRect(e, row, 1500, -4 * s, 1500 + 8 * s, -s), 4, 96);
    }
    selectStaff(e, row, 1, 1, 1);
    {
        StaffBuilder b(e, row);
        const StaffMetrics m = metricsOf(e, row);
        const int s = m.lineSpacing;
        clefAt(b, e, row, 20, 2);
        int x = 120;
        for (int k = 1; k <= 15; ++k) {
            signAt(b, x, store::kTypeDynamic, k, k % 2 ? 5 * s : 7 * s, 2 * s, s);
            x += 55;
        }
        for (int k = 1; k <= 10; ++k) {
            signAt(b, x, store::kTypeFingering, k, -2 * s, s, s);
            x += 30;
        }
        // After fifteen dynamics 55 apart and ten fingerings 30 apart, x is 120 + 825 + 300 =
        // 1245.
        signAt(b, x, store::kTypeBowing, 0, -2 * s, s, s);
        signAt(b, x + 40, store::kTypeBowing, 1, -2 * s, s, s);
        signAt(b, x + 80, store::kTypeBreathMark, 0, -2 * s, s, s);
        signAt(b, x + 120, store::kTypePedalMark, 1, 6 * s, 2 * s, s);
        signAt(b, x + 200, store::kTypePedalMark, 0, 6 * s, s, s);
        for (int open : {1, 2}) {
            const int h = b.at(1700 + (open - 1) * 250, store::kTypeHairpin);
            b.record(h)[18] = std::uint8_t(open);
            // The two boxes are 200 wide and do not meet: 1700 to 1900 and 1950 to 2150.
            setBox(b.record(h), 1700 + (open - 1) * 250, 6 * s, 1900 + (open - 1) * 250, 7 * s);
        }
        const platform::Rect ottava = pageRect(e, row, 200, -5 * s, 900, -4 * s);
        COttavaLine(&e, row).Insert(store::tagWord("all8"), 4096, 0, &ottava);
        CPedalLine(&e, row).Insert(pageRect(e, row, 1000, 8 * s, 1600, 9 * s), 32);
        const int arp = b.at(2100, store::kTypeArpeggio);
        b.record(arp)[18] = b.record(arp)[19] = 1;
        b.record(arp)[20] = 1;
        setBox(b.record(arp), 2100, 0, 2100 + s, 4 * s);
        addStem(e, row, {2140, 3, 0x08, {129, 131, 133}});
        barAt(b, e, row, 2240, 132, 6);
    }

    // System 5: lyrics with every connector.
    selectStaff(e, row, 1, 2, 0);
    {
        StaffBuilder b(e, row);
        clefAt(b, e, row, 20, 1);
        // The text is a separate literal because a hex escape takes in all hex digits that follow:
        // "\x0Dand" would swallow the "a" and the "d" would end up in the escape's neighbourhood.
        // The second byte varies from 0x0B to 0x0F; an entry may have no text after it.
        const char* verse1[] = {"\x04\x0D" "Sing", "\x04\x0E" "with", "\x04\x0D" "me", "\x04\x0F" "loud", "\x04\x0C",
                                "\x04\x0D" "and", "\x04\x0E" "long", "\x04\x0D", "\x04\x0B" "er"};
        const char* verse2[] = {"\x04\x0D" "A", "\x04\x0C" "se", "\x04\x0D" "cond", "\x04\x0D" "verse", "\x04\x0D" "here",
                                "\x04\x0D" "of", "\x04\x0D" "the", "\x04\x0D" "long", "\x04\x0B" "line"};
        int x = 150;
        for (int k = 0; k < 9; ++k) {
            int column = -1;
            addStem(e, row, {x, 4, 0x08, {130 + k % 5}}, &column);
            // Both verses go in as one string, each part opening with its own 0x04 byte; the first
            // column gets "Sing" followed by "A".
            CColumnCursor(&e, row, column).SetColumnText((std::string(verse1[k]) + verse2[k]).c_str());
            x += 200;
        }
        barAt(b, e, row, 2240, 132, 7);
    }
}

// Each of the ten staves gets eight groups of four stems, which makes 32 columns per staff and 320
// on the page, with a slur over or under each group.
void buildDenseScore(Document& d) {
    NewScoreSettings settings = newScoreSettings(0, 5, 2);
    settings.title = "Dense";
    buildScore(d, settings);
    ScoreModel& e = *d.model;
    const int row = store::kEditRow;
    for (int system = 0; system < 5; ++system) {
        for (int staff = 0; staff < 2; ++staff) {
            selectStaff(e, row, 0, system, staff);
            StaffBuilder b(e, row);
            clefAt(b, e, row, 20, staff == 0 ? 1 : 2);
            // Leaves room for the eight groups of a staff without repeating a number: 1 to 8 and
            // 51 to 58 in the first system, up to 451 to 458 in the last.
            int link = 1 + system * 100 + staff * 50;
            for (int group = 0; group < 8; ++group) {
                const int x = 120 + group * 260;
                const bool up = group % 2 == 0;
                addBeamGroup(e, row, x, 60, {129 + group % 4, 131, 133 - group % 3, 130}, {1, 2, 2, 1}, up, false,
                             link++);
                // Every fourth group is followed by a bar line, 235 after its start and so ahead
                // of the next group at 260; groups 3 and 7 get numbers 1 and 2.
                if (group % 4 == 3) barAt(b, e, row, x + 235, 129, group / 4 + 1);
                // The slur starts one unit left of the group and goes in after it, so the stems
                // move and the offset returned by addBeamGroup is not kept.
                const int slur = b.at(x - 1, store::kTypeSlur);
                const int cont = b.at(x + 200, store::kTypeSlurCont);
                setBox(b.record(slur), x - 1, up ? 10 : -10, x + 200, up ? 100 : 0);
                const store::ShortRect area{std::int16_t(x), -300, std::int16_t(x + 190), 400};
                e.LayoutSlurCurve(slur, cont, area, up ? 1 : -1, nullptr, nullptr);
            }
            // A syllable under every column.
            store::StaffBlockRef block = e.GetRowStaffBlock(row);
            // Collected only now, when no more records are added to the staff. The walk reads
            // offset 0 without a check, which the clef makes valid, and ends at a negative offset.
            // Setting text afterwards relies on SetColumnText leaving the column records in place.
            std::vector<int> columns;
            for (int off = 0; off >= 0; off = store::streams::nextTopLevel(block, off))
                if (store::loadTag(block.record(off)) == store::tagWord("vrte")) columns.push_back(off);
            int k = 0;
            for (int column : columns) {
                const char* syllables[] = {"\x04\x0E" "la", "\x04\x0D" "lo", "\x04\x0F" "li", "\x04\x0C" ""};
                // The four entries repeat in step with the four stems of a group, so the last stem
                // of each group gets the entry without text.
                CColumnCursor(&e, row, column).SetColumnText(syllables[k++ % 4]);
            }
        }
    }
}

}  // namespace model::testing
