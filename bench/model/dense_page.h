// One dense page for drawing and view benchmarks: five systems of two staves, each staff eight
// beamed groups of four notes (16ths among 8ths), a slur over every group and a syllable under
// every note, about 320 notes in all.
#pragma once

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "model/column_cursor.h"
#include "model/music_font.h"
#include "model/layout/beam_geometry.h"
#include "model/new_score.h"
#include "model/staff_metrics.h"
#include "model/score_model.h"
#include "store/byte_fields.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/staff_records.h"
#include "store/structure_edits.h"

namespace model::bench {

// The music font of the installed lilypond fonts (the application's own font search needs its
// settings). The benchmarks' application object lives to the end of the process, so the font is
// unloaded at exit before Qt's own statics go, which its destructor would still use.
inline void useInstalledMusicFont() {
    // One candidate folder for each directory found there, so that no version has to be named;
    // without such directories the list stays empty.
    QStringList folders;
    for (const QString& v : QDir(QStringLiteral("/usr/share/lilypond")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << QStringLiteral("/usr/share/lilypond/%1/fonts/otf").arg(v);
    CheckConfiguredMusicFont(folders);
    std::atexit([] { ConfiguredMusicFont().unload(); });
}

inline void box(std::uint8_t* r, int l, int t, int rt, int b) {
    // The box lies at byte 8 of a record as four 16-bit values: left at 8, top at 10, right at 12,
    // bottom at 14. The beam code below reads and writes single sides by these offsets.
    store::storeShortRect(r + 8, {std::int16_t(l), std::int16_t(t), std::int16_t(rt), std::int16_t(b)});
}

// Use the returned pointer before the next insertion; after one, callers fetch the record again by
// its offset.
inline std::uint8_t* insertAt(ScoreModel& m, int x, int type) {
    return store::InsertRecordAtX(*m.GetContext(), 0, x, store::typeLength(type), type);
}
// Inserts after the row's current record; the new record's offset.
inline int insertAfter(ScoreModel& m, int offset, int type) {
    // The cursor is moved to the record that follows, and the new one goes in there. It therefore
    // begins at that offset, records before it keep theirs, and later ones shift.
    store::ScoreContext& ctx = *m.GetContext();
    store::SetRecordOffset(ctx, 0, offset);
    const int next = store::NextRecordOffset(ctx, 0);
    store::SetRecordOffset(ctx, 0, next);
    store::InsertRecordAtCursor(ctx, 0, store::typeLength(type), type);
    return next;
}

// Adds column, stem and note at x in that order, then lays the stem out. Returns the stem's
// offset, which stays good only while insertions happen behind it.
inline int stemAt(ScoreModel& m, int x, int duration, bool up, int step, int levelsIn, int levelsOut) {
    insertAt(m, x, store::kTypeColumn);
    store::ScoreContext& ctx = *m.GetContext();
    const int column = store::CurrentRecordOffset(ctx, 0);
    const int stem = insertAfter(m, column, store::kTypeStem);
    std::uint8_t* s = m.GetRowStaffBlock(0).record(stem);
    s[16] = std::uint8_t(duration);
    s[18] = std::uint8_t(1 << 4 | (up ? 0x08 : 0x04) | 0x02);
    // Two 4-bit halves: 1 in and 2 out give 0x12.
    s[20] = std::uint8_t(levelsIn << 4 | levelsOut);
    m.GetRowStaffBlock(0).record(column)[16] = 1;
    const int note = insertAfter(m, stem, store::kTypeNote);
    std::uint8_t* n = m.GetRowStaffBlock(0).record(note);
    n[9] = std::uint8_t(step);
    n[10] = up ? 0x40 : 0;
    CStemCursor(&m, 0, stem).Layout(x, 0, column, 0);
    // The column takes over the stem's box, so this has to come after the stem's layout.
    std::uint8_t* c = m.GetRowStaffBlock(0).record(column);
    const std::uint8_t* laid = m.GetRowStaffBlock(0).record(stem);
    store::storeShortRect(c + 8, store::loadShortRect(laid + 8));
    CColumnCursor(&m, 0, column).SetColumnText(up ? "\x04\x0E" "la" : "\x04\x0D" "lo");
    return stem;
}

// Builds the dense page into the model, replacing its score.
inline void buildDensePage(ScoreModel& m) {
    NewScoreSettings s;
    s.title = "Dense";
    s.composer = "Bench";
    s.systemCount = 5;
    s.stavesPerSystem = 2;
    s.headerSwitches[0] = s.headerSwitches[1] = true;
    MakeDefaultPageFormat(store::PageFormatRef(s.pageFormat.data()), PageSetupDefaults{});
    StaffLayoutTable layout = s.layout.table();
    // However many staves the default has, the two loops bring it to exactly two, by dropping from
    // the end or appending.
    LoadDefaultStaffLayout(layout, 0, 0);
    while (layout.size() > 2) layout.RemoveStaff(layout.size() - 1);
    while (layout.size() < 2) layout.entry(layout.AppendStaff(layout.size(), true)).setPartStaffRef(1);
    m.BuildNewScore(s);
    // Ties the four beam records of a group together; it grows by one per group, from 1 to 80 over
    // the page.
    int link = 1;
    for (int system = 0; system < 5; ++system) {
        for (int staff = 0; staff < 2; ++staff) {
            // Row 0 is pointed at the staff from the outermost level inwards; all insertions below
            // go to the staff selected here.
            m.SelectRowPart(0, 0);
            m.SelectRowPage(0, 0);
            m.SelectRowSystem(0, system);
            m.SelectRowStaff(0, staff);
            const StaffMetrics metrics = ComputeStaffMetrics(m, 0, nullptr);
            std::uint8_t* clef = insertAt(m, 20, store::kTypeClef);
            clef[16] = staff == 0 ? 1 : 2;
            box(clef, 20, -27, 76, 126);
            for (int group = 0; group < 8; ++group) {
                // Groups start 260 apart and their stems 60 apart: group 1 starts at 380, with
                // stems at 380, 440, 500 and 560.
                const int x = 120 + group * 260;
                const bool up = group % 2 == 0;
                // Levels in and out for each stem. What leaves one stem enters the next, so the
                // outer stems have one beam and the inner two have two.
                const int levels[4][2] = {{0, 1}, {1, 2}, {2, 1}, {1, 0}};
                int stems[4];
                for (int k = 0; k < 4; ++k)
                    stems[k] = stemAt(m, x + 60 * k, k == 1 || k == 2 ? 6 : 5, up, 129 + (group + k) % 6,
                                      levels[k][0], levels[k][1]);
                store::StaffBlockRef b = m.GetRowStaffBlock(0);
                // Starts beyond any real value, so the first stem always replaces it. Stems up
                // yield the smallest top, stems down the largest bottom.
                int lineY = up ? 0x7FFF : -0x7FFF;
                for (int st : stems) {
                    const std::uint8_t* r = b.record(st);
                    lineY = up ? std::min<int>(lineY, store::loadI16(r + 10)) : std::max<int>(lineY, store::loadI16(r + 14));
                }
                // All four stems are drawn out to the same line, which makes the beam level.
                for (int st : stems) store::storeI16(b.record(st) + (up ? 10 : 14), std::int16_t(lineY));
                // Two beams with one gap between them: a thickness of 10 and a gap of 6 would give
                // 2 * 16 - 6 = 26.
                const int H = metrics.height, height = 2 * (BeamThickness(H, false) + BeamGap(H, false)) - BeamGap(H, false);
                // From the last stem to the first, because each insertion shifts what follows;
                // going forwards would make the remaining offsets in stems wrong.
                for (int k = 3; k >= 0; --k) {
                    const int g = insertAfter(m, stems[k], k == 0 ? store::kTypeBeam : store::kTypeBeamCont);
                    std::uint8_t* r = m.GetRowStaffBlock(0).record(g);
                    if (k == 0) {
                        store::storeU16(r + 16, std::uint16_t(link));
                        r[18] = 4;
                        r[19] = 2;
                        // The beam lies on the note side of the line: for stems up it reaches down
                        // from lineY, for stems down it ends at lineY.
                        box(r, x, up ? lineY : lineY - height, x + 180 + H * 30 / 100, up ? lineY + height : lineY);
                    } else {
                        store::storeU16(r + 8, std::uint16_t(link));
                        r[10] = 4;
                        r[11] = std::uint8_t(k);
                    }
                }
                ++link;
                // Added only after the beams, since a record at x - 1 comes before the group's
                // columns and shifts every offset in stems.
                std::uint8_t* slur = insertAt(m, x - 1, store::kTypeSlur);
                const int slurOffset = store::CurrentRecordOffset(*m.GetContext(), 0);
                box(slur, x - 1, up ? 10 : -10, x + 200, up ? 100 : 0);
                // Past the last stem at x + 180, so the slur encloses the whole group and
                // slurOffset remains valid.
                insertAt(m, x + 200, store::kTypeSlurCont);
                const int cont = store::CurrentRecordOffset(*m.GetContext(), 0);
                m.LayoutSlurCurve(slurOffset, cont, {std::int16_t(x), -300, std::int16_t(x + 190), 400}, up ? 1 : -1,
                                  nullptr, nullptr);
                // A bar line follows groups 3 and 7. For group 3 it stands at 900 + 235 = 1135,
                // ahead of the next slur at 1159.
                if (group % 4 == 3) {
                    std::uint8_t* bar = insertAt(m, x + 235, store::kTypeBarLine);
                    bar[22] = 129;
                    box(bar, x + 235, 0, x + 240, H);
                }
            }
        }
    }
}

// The dense page in a score of its own.
struct DenseScore {
    // The three members are initialized in this order, and each needs the ones before it.
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    std::unique_ptr<ScoreModel> model = std::make_unique<ScoreModel>(header, ctx);

    DenseScore() { buildDensePage(*model); }
    ~DenseScore() {
        // The model was built on the header and context, so it goes first; left to the member's
        // own destruction, it would outlive the header.
        model.reset();
        store::DestroyScoreHeader(header);
    }
    // The destructor destroys the header through a plain pointer, so a copy would destroy it a
    // second time.
    DenseScore(const DenseScore&) = delete;
    DenseScore& operator=(const DenseScore&) = delete;
};

}  // namespace model::bench
