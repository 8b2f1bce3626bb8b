#include "sampler_score.h"

#include <gtest/gtest.h>

#include "model/column_cursor.h"
#include "model/glyph_tables.h"
#include "model/staff_metrics.h"
#include "store/byte_fields.h"
#include "store/score_levels.h"

namespace model::testing {
namespace {

void put16(std::uint8_t* r, int off, int v) { store::storeI16(r + off, std::int16_t(v)); }

StaffMetrics metricsOf(ScoreEngine& e, int row) { return ComputeStaffMetrics(e, row, nullptr); }

int clefAt(StaffBuilder& b, ScoreEngine& e, int row, int x, int code) {
    const int off = b.clef(x, code);
    const StaffMetrics m = metricsOf(e, row);
    setBox(b.record(off), x, -m.height * 3 / 10, x + m.height * 62 / 100, m.height * 14 / 10);
    return off;
}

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

int timeAt(StaffBuilder& b, ScoreEngine& e, int row, int x, int numerator, int denominator) {
    const int off = b.at(x, store::kTypeTimeSig);
    std::uint8_t* r = b.record(off);
    r[18] = std::uint8_t(numerator);
    r[19] = std::uint8_t(denominator);
    const StaffMetrics m = metricsOf(e, row);
    setBox(r, x, 0, x + m.lineSpacing * 2, m.height);
    return off;
}

int barAt(StaffBuilder& b, ScoreEngine& e, int row, int x, int type, int number) {
    const int off = b.barLine(x, number);
    std::uint8_t* r = b.record(off);
    r[22] = std::uint8_t(type);
    const StaffMetrics m = metricsOf(e, row);
    setBox(r, x, 0, x + m.lineSpacing, m.height);
    return off;
}

}  // namespace

void setBox(std::uint8_t* record, int left, int top, int right, int bottom) {
    store::storeShortRect(record + 8, {std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)});
}

int addStem(ScoreModel& e, int row, const StemSpec& spec, int* columnOut) {
    StaffBuilder b(e, row);
    const int column = b.at(spec.x, spec.grace ? store::kTypeGraceColumn : store::kTypeColumn);
    const int stem = b.after(column, store::kTypeStem);
    std::uint8_t* s = b.record(stem);
    s[16] = std::uint8_t(spec.duration);
    s[17] = std::uint8_t(spec.dots);
    s[19] = std::uint8_t(spec.voice);
    const int notes = int(spec.steps.size());
    s[18] = notes ? std::uint8_t(notes << 4 | spec.flags) : 0;
    b.record(column)[16] = 1;
    int last = stem;
    bool first = true;
    for (int step : spec.steps) {
        const bool up = spec.flags & 0x08;
        last = b.note(last, step, up ? 0x40 : 0);
        if (first && spec.accidental) {
            b.record(last)[12] = spec.accidental;
            put16(b.record(last), 16, metricsOf(e, row).lineSpacing * 3 / 2);
        }
        first = false;
    }
    const StaffMetrics m = metricsOf(e, row);
    if (!notes) setBox(b.record(stem), spec.x, m.lineSpacing, spec.x + m.lineSpacing, 3 * m.lineSpacing);
    CStemCursor cursor(&e, row, stem);
    cursor.Layout(spec.x, 0, column, 0);
    const std::uint8_t* laid = b.record(stem);
    std::uint8_t* c = b.record(column);
    store::storeShortRect(c + 8, store::loadShortRect(laid + 8));
    put16(c, 6, store::loadI16(laid + 6));
    if (columnOut) *columnOut = column;
    return stem;
}

void buildSamplerScore(Document& d) {
    NewScoreSettings settings = newScoreSettings(0, 6, 2);
    settings.title = "Sampler";
    settings.composer = "Quintavera Tests";
    buildScore(d, settings);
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
            addStem(e, row, {x, dur, std::uint8_t(dur >= 5 ? 0x09 : 0x08), {130 + dur % 3}, dur % 3, accidentals[dur - 1]});
            x += 110;
        }
        for (int dur = 1; dur <= 9; ++dur) {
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
            addStem(e, row, {x, dur, std::uint8_t(dur >= 5 ? 0x05 : 0x04), {136 - dur, 140 - dur, 124}, 1});
            x += 130;
        }
        addStem(e, row, {x, 5, 0x09, {134}, 0, 0, true});
        addStem(e, row, {x + 60, 4, 0x08, {131, 132, 133}});
        addStem(e, row, {x + 160, 0x84, 0, {}});
        barAt(b, e, row, 2240, 132, 4);
    }
}

void buildDenseScore(Document& d) { buildSamplerScore(d); }

}  // namespace model::testing
