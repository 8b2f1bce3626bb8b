// Chords written into a score: duration codes, beam levels and the 'beam' record, mark bytes,
// the head order of the note entry, the store's limit on notes per stem, and the beam list's
// emission around beams it cannot write.
#include <gtest/gtest.h>

#include "model/score_model.h"
#include "recognition/common/loc_exc.h"
#include "recognition/common/select_page_staff.h"
#include "recognition/notes/beam_list.h"
#include "recognition/notes/note_drawing.h"
#include "recognition/notes/write_chord.h"
#include "recognition/score/page_score.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"

namespace recognition::notes {
namespace {

using test_notes::NotePage;

// A new score of one page with one system of one staff where NotePage draws its stave.
struct OneStaffScore {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    std::unique_ptr<model::ScoreModel> engine = std::make_unique<model::ScoreModel>(header, ctx);
    NotePage page;

    // barX: a bar line at that x, 0 none.
    explicit OneStaffScore(int barX = 0) {
        page.finish();
        score::PagePlacement placement;
        placement.widthPx = 1000, placement.heightPx = 500;
        score::SystemPlacement system;
        system.staves.push_back({NotePage::kTop, NotePage::kTop + 4 * NotePage::kSpacing, 50, 950, 0});
        if (barX) system.barlines.push_back({barX, 129});
        placement.systems.push_back(system);
        ok = score::buildScoreFromPage(*engine, placement) == 1;
        ctx = engine->GetContext();
        engine->SelectRowPart(store::kEditRow, 0);
        engine->SelectRowPage(store::kEditRow, 0);
    }
    ~OneStaffScore() {
        engine.reset();
        store::DestroyScoreHeader(header);
        store::SetWorkingResolution(300);
    }
    bool selectStaff() { return common::selectPageStaff(*ctx, store::kEditRow, 0) == 1; }

    // The records of the column just written: the stem's bytes and the steps of its notes.
    struct Written {
        std::vector<std::uint8_t> stem;
        std::vector<std::uint8_t> beam;  // empty without a 'beam' record
        std::vector<int> steps;
    };
    Written lastColumn() {
        Written w;
        store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, store::kEditRow);
        const store::StaffRecordSlot* slot = store::CurrentStaffSlot(*ctx, store::kEditRow);
        if (!b || !slot) return w;
        for (int off = slot->stem; off < b.sendOffset();) {
            const std::uint8_t* p = b.record(off);
            const store::TagWord tag = store::loadTag(p);
            if (tag == store::tagWord("vrte") || (tag == store::tagWord("stem") && off != slot->stem) || p[4] == 0) break;
            if (tag == store::tagWord("stem")) w.stem.assign(p, p + p[4]);
            if (tag == store::tagWord("beam")) w.beam.assign(p, p + p[4]);
            if (tag == store::tagWord("not~")) w.steps.push_back(p[9]);
            off += p[4];
        }
        return w;
    }
    bool ok = false;
};

// A chord at x with filled heads at the steps, its stem up (right of the heads) or down.
StemRecord chordAt(const NotePage& p, int x, std::initializer_list<int> steps, bool down) {
    StemRecord s;
    s.valid = true;
    s.down = down;
    int top = 1 << 20, bottom = 0;
    for (int step : steps) {
        const int y = int(p.stepY(step));
        const Rect head = down ? Rect{x, y - 9, x + 26, y + 9} : Rect{x - 26, y - 9, x, y + 9};
        s.addHead(step, head);
        s.heads[std::size_t(s.headCount - 1)].leftOfStem = !down;
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    s.wholeNote = false;  // heads added one by one start a stemless chord
    s.stemBox = down ? Rect{x, top, x + 3, bottom + 70} : Rect{x, top - 70, x + 3, bottom};
    s.sortHeadsBySide();
    s.updateHeadUnions();
    s.updateChordBox(true);
    return s;
}

TEST(WriteChord, DurationCodesAndBeamLevels) {
    struct Case {
        const char* what;
        bool filled;
        int flags;
        int leftBeams;  // at the beamed bottom end; 0: unbeamed
        int duration;
        int beamByte;
    };
    const Case cases[] = {
        {"hollow head with a stem", false, 0, 0, 3, 0},
        {"quarter", true, 0, 0, 4, 0},
        {"two flags", true, 2, 0, 6, 0},
        {"three beams on the left", true, 0, 3, 7, 0x30},
        {"beamed with a flag stroke too", true, 1, 2, 6, 0x20},
    };
    for (const Case& c : cases) {
        OneStaffScore score;
        ASSERT_TRUE(score.ok && score.selectStaff());
        StemRecord s = chordAt(score.page, 400, {131}, true);
        s.filled = c.filled;
        s.flagCount = c.flags;
        BeamRecord beam;
        beam.line.valid = true, beam.line.x0 = 300, beam.line.x1 = 403, beam.line.y0 = 330, beam.line.y1 = 320;
        beam.line.thickness = 8;
        ChordBeam cb = kNoBeam;
        if (c.leftBeams) {
            s.ends[1].leftCount = c.leftBeams;
            cb = {&beam, 5, 1, 1};
        }
        EXPECT_EQ(writeChord(s, *score.ctx, store::kEditRow, score.page.metrics, 0, cb), 1) << c.what;
        EXPECT_TRUE(s.written);
        OneStaffScore::Written w = score.lastColumn();
        ASSERT_FALSE(w.stem.empty()) << c.what;
        const store::StemRec stem(w.stem.data());
        EXPECT_EQ(stem.durationCode(), c.duration) << c.what;
        EXPECT_EQ(stem.direction(), store::StemDirection::Down) << c.what;
        EXPECT_EQ(stem.isBeamed(), c.leftBeams > 0) << c.what;
        // Only an unbeamed chord with flags draws a flag glyph.
        EXPECT_EQ((stem.stemFlags() & store::StemRec::kHasFlag) != 0, c.flags > 0 && !c.leftBeams) << c.what;
        if (c.leftBeams) {
            EXPECT_EQ(stem.beamLevels(), c.beamByte) << c.what;
            ASSERT_FALSE(w.beam.empty()) << c.what;
            const store::BeamRec b(w.beam.data());
            EXPECT_EQ(b.linkId(), 5);
            EXPECT_EQ(b.levelSlope() & 0xF0, 0xA0) << "a beam rising to the right";
        }
        EXPECT_EQ(w.steps, std::vector<int>{131}) << c.what;
    }
}

TEST(WriteChord, MarkFlagsBecomeStemBytes) {
    struct Case { unsigned flags; int articulations; int fermataBowing; };
    const Case cases[] = {
        {0x20 | 0x400, 0x0C | 0x80, 0}, {0x10, 0x08, 0},  {0x100 | 0x200, 0x30, 0}, {0x40, 0x02, 0},
        {1 | 2, 0, 0x40},               {2, 0, 0x80},     {1, 0, 0x40},            {4, 0, 2},
        {8, 0, 3},                      {0x800, 0xC0, 0},
    };
    for (const Case& c : cases) {
        const StemMarkBytes b = stemMarkBytes(c.flags);
        EXPECT_EQ(b.articulations, c.articulations) << std::hex << c.flags;
        EXPECT_EQ(b.fermataBowing, c.fermataBowing) << std::hex << c.flags;
    }
    OneStaffScore score;
    ASSERT_TRUE(score.ok && score.selectStaff());
    StemRecord s = chordAt(score.page, 500, {129}, false);
    s.markFlags = 0x20 | 0x400;
    writeChord(s, *score.ctx, store::kEditRow, score.page.metrics);
    const OneStaffScore::Written w = score.lastColumn();
    ASSERT_FALSE(w.stem.empty());
    EXPECT_EQ(w.stem[21], 0x8C);
}

TEST(WriteChord, StepsMapOntoTheStaff) {
    EXPECT_EQ(staffStepToY(128, 200, 280), 280);
    EXPECT_EQ(staffStepToY(136, 200, 280), 200);
    EXPECT_EQ(staffStepToY(132, 200, 280), 240);
    EXPECT_EQ(staffStepToY(133, 200, 281), 230);  // 230.375 rounds down
    EXPECT_EQ(staffStepToY(126, 200, 280), 300);
}

TEST(WriteChord, EveryHeadOfAChordBecomesANote) {
    for (bool down : {true, false}) {
        OneStaffScore score;
        ASSERT_TRUE(score.ok && score.selectStaff());
        StemRecord s = chordAt(score.page, 450, {129, 133, 131}, down);
        EXPECT_EQ(writeChord(s, *score.ctx, store::kEditRow, score.page.metrics), 3);
        std::vector<int> steps = score.lastColumn().steps;
        std::sort(steps.begin(), steps.end());
        EXPECT_EQ(steps, (std::vector<int>{129, 131, 133})) << (down ? "down" : "up");
    }
}

// A hollow chord in thirds shifted right of another voice's quarter on the same beat: both stems
// up, fifteen pixels apart, in one column. Every head of the chord stays on the chord's stem.
TEST(WriteChord, AChordBesideAnotherVoicesStemKeepsAllItsHeads) {
    OneStaffScore score;
    ASSERT_TRUE(score.ok && score.selectStaff());
    StemRecord quarter = chordAt(score.page, 440, {136}, false);
    StemRecord chord = chordAt(score.page, 455, {129, 127, 125}, false);
    chord.filled = false;
    // Their heads overlap: each is set to sound in the other's column.
    quarter.columnX = (chord.headsBox.left + chord.headsBox.right) / 2;
    chord.columnX = (quarter.headsBox.left + quarter.headsBox.right) / 2;
    ASSERT_EQ(writeChord(quarter, *score.ctx, store::kEditRow, score.page.metrics), 1);
    EXPECT_EQ(writeChord(chord, *score.ctx, store::kEditRow, score.page.metrics), 3);
    const OneStaffScore::Written w = score.lastColumn();
    ASSERT_FALSE(w.stem.empty());
    EXPECT_EQ(w.stem[16] & 0x0F, 3) << "the chord's own stem, a half";
    std::vector<int> steps = w.steps;
    std::sort(steps.begin(), steps.end());
    EXPECT_EQ(steps, (std::vector<int>{125, 127, 129}));
}

TEST(WriteChord, ManyHeadsNeverOverrunAStem) {
    OneStaffScore score;
    ASSERT_TRUE(score.ok && score.selectStaff());
    StemRecord s;
    s.valid = true;
    for (int k = 0; k < kMaxHeads; ++k) {
        const int y = int(score.page.stepY(120 + k));
        s.addHead(120 + k, {400, y - 5, 420, y + 5});
    }
    EXPECT_THROW(s.addHead(140, {400, 10, 420, 20}), common::CLocExc) << "a 17th head";
    EXPECT_EQ(s.headCount, kMaxHeads);
    s.wholeNote = false;
    s.stemBox = {420, int(score.page.stepY(135)) - 70, 423, int(score.page.stepY(120))};
    s.sortHeadsBySide();
    s.updateHeadUnions();
    const int notes = writeChord(s, *score.ctx, store::kEditRow, score.page.metrics);
    EXPECT_EQ(notes, store::kMaxNotesPerStem) << "the heads beyond the stem's capacity are refused";
    EXPECT_TRUE(s.written);
    EXPECT_EQ(int(score.lastColumn().steps.size()), store::kMaxNotesPerStem);
}

TEST(WriteChord, NothingWithoutAStaffOrHeads) {
    OneStaffScore score;
    ASSERT_TRUE(score.ok);
    StemRecord s = chordAt(score.page, 400, {131}, true);
    store::DeselectSystem(*score.ctx, store::kEditRow);
    EXPECT_EQ(writeChord(s, *score.ctx, store::kEditRow, score.page.metrics), 0);
    EXPECT_FALSE(s.written);
    ASSERT_TRUE(score.selectStaff());
    StemRecord empty;
    EXPECT_EQ(writeChord(empty, *score.ctx, store::kEditRow, score.page.metrics), 0);
    EXPECT_FALSE(empty.written);
}

// Staves of chords for the emission: slot s has the stems given, on the score's one staff.
class ChordStaves : public BeamStaves {
public:
    ChordStaves(int staves, StaveMetrics& m) : m_stems(std::size_t(staves)), m_metrics(m) {}
    int slotCount() override { return int(m_stems.size()); }
    int stemCount(int s) override { return int(m_stems.at(std::size_t(s)).size()); }
    StemRecord& stem(int s, int j) override { return m_stems.at(std::size_t(s)).at(std::size_t(j)); }
    StaveMetrics& metrics(int) override { return m_metrics; }
    bool hasStaveBelow(int) override { return false; }
    bool hasStaveAbove(int) override { return false; }
    std::vector<std::vector<StemRecord>> m_stems;

private:
    StaveMetrics& m_metrics;
};

StemRecord beamedAt(const NotePage& p, int x, bool left, bool right) {
    StemRecord s = chordAt(p, x, {131}, false);
    s.ends[0].leftCount = left, s.ends[0].rightCount = right;
    return s;
}

TEST(BeamEmission, ABeamWithoutAStaffIsSkippedAndLaterBeamsWritten) {
    OneStaffScore score;
    ASSERT_TRUE(score.ok);
    ChordStaves staves(2, score.page.metrics);
    // Stave 1 has no staff on the page; its beam comes first.
    staves.m_stems[1] = {beamedAt(score.page, 200, false, true), beamedAt(score.page, 260, true, false)};
    staves.m_stems[0] = {beamedAt(score.page, 500, false, true), beamedAt(score.page, 560, true, false)};
    CBeamList list(staves);
    for (int stave : {1, 0}) {
        BeamLine l;
        l.valid = true, l.x0 = stave ? 200 : 500, l.x1 = l.x0 + 63, l.y0 = l.y1 = 150, l.thickness = 8;
        list.createBeam(l, stave, 0, 0);
        list.beam(list.count() - 1).addStemRef(stave, 1, 0);
    }
    EXPECT_EQ(list.emit(*score.ctx, store::kEditRow), 2);
    EXPECT_FALSE(staves.m_stems[1][0].written);
    EXPECT_TRUE(staves.m_stems[0][0].written);
    EXPECT_TRUE(staves.m_stems[0][1].written);
}

TEST(BeamEmission, ABeamLeftWithOneStemLeavesItUnbeamed) {
    OneStaffScore score;
    ASSERT_TRUE(score.ok);
    ChordStaves staves(1, score.page.metrics);
    staves.m_stems[0] = {beamedAt(score.page, 500, false, true), chordAt(score.page, 560, {131}, false)};
    CBeamList list(staves);
    BeamLine l;
    l.valid = true, l.x0 = 500, l.x1 = 563, l.y0 = l.y1 = 150, l.thickness = 8;
    list.createBeam(l, 0, 0, 0);
    list.beam(0).addStemRef(0, 1, 0);
    EXPECT_EQ(list.emit(*score.ctx, store::kEditRow), 0);
    EXPECT_EQ(list.count(), 0);
    StemRecord& s = staves.m_stems[0][0];
    EXPECT_FALSE(s.written);
    EXPECT_FALSE(s.ends[0].hasStrokes());
    ASSERT_TRUE(score.selectStaff());
    writeChord(s, *score.ctx, store::kEditRow, score.page.metrics);
    auto written = score.lastColumn();
    const store::StemRec stem(written.stem.data());
    EXPECT_FALSE(stem.isBeamed());
    EXPECT_EQ(stem.durationCode(), 4);
}

// The beam records of the staff in stream order: tag, link id, stem count, index (-1 on a 'beam').
struct BeamRecordFields {
    std::string tag;
    int link, count, index;
    bool operator==(const BeamRecordFields&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const BeamRecordFields& f) {
        return o << f.tag << ' ' << f.link << ' ' << f.count << ' ' << f.index;
    }
};
std::vector<BeamRecordFields> staffBeamRecords(store::ScoreContext& ctx) {
    std::vector<BeamRecordFields> out;
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kEditRow);
    for (int off = 0; b && off < b.sendOffset();) {
        const std::uint8_t* p = b.record(off);
        if (p[4] == 0) break;
        if (store::loadTag(p) == store::tagWord("beam")) {
            const store::BeamRec r(const_cast<std::uint8_t*>(p));
            out.push_back({"beam", r.linkId(), r.stemCount(), -1});
        } else if (store::loadTag(p) == store::tagWord("bea~")) {
            const store::BeamContRec r(const_cast<std::uint8_t*>(p));
            out.push_back({"bea~", r.linkId(), r.stemCount(), r.stemIndex()});
        }
        off += p[4];
    }
    return out;
}

// Byte n of each 'stem' record of the staff in stream order.
std::vector<int> staffStemBytes(store::ScoreContext& ctx, int n) {
    std::vector<int> out;
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kEditRow);
    for (int off = 0; b && off < b.sendOffset();) {
        const std::uint8_t* p = b.record(off);
        if (p[4] == 0) break;
        if (store::loadTag(p) == store::tagWord("stem")) out.push_back(p[n]);
        off += p[4];
    }
    return out;
}

// Each beam the list writes is one group: a 'beam' after its first stem, a 'bea~' with the beam's
// link, stem count and index after each further one; also where the store's note entry joins no
// partner (a kneed beam, whose stems point opposite ways; a second voice beamed over the same
// columns, whose stems the first voice's hide from the partner search).
TEST(BeamEmission, EachBeamIsWrittenAsOneGroupOfRecords) {
    struct Stem {
        int x, step;
        bool down;
        int side;  // the stem end holding the beam: 0 top, 1 bottom
        int beam;  // the list record it belongs to
    };
    struct Case {
        const char* what;
        std::vector<Stem> stems;
        std::vector<BeamRecordFields> records;
        int barX = 0;
        std::vector<int> cuts = {};  // each stem's byte 31 (the bar-line marks), when given
    };
    const Case cases[] = {
        {"three stems up",
         {{500, 131, false, 0, 0}, {560, 132, false, 0, 0}, {620, 133, false, 0, 0}},
         {{"beam", 0, 3, -1}, {"bea~", 0, 3, 1}, {"bea~", 0, 3, 2}}},
        {"a kneed beam from a down stem to an up stem and back",
         {{500, 137, true, 1, 0}, {560, 125, false, 0, 0}, {620, 137, true, 1, 0}},
         {{"beam", 0, 3, -1}, {"bea~", 0, 3, 1}, {"bea~", 0, 3, 2}}},
        {"two voices beamed over the same columns",
         {{500, 134, false, 0, 0}, {560, 135, false, 0, 0}, {500, 128, true, 1, 1}, {560, 127, true, 1, 1}},
         {{"beam", 0, 2, -1}, {"beam", 1, 2, -1}, {"bea~", 0, 2, 1}, {"bea~", 1, 2, 1}}},
        // The kneed stem points the bass's way: the store's partner in the next column (the bass
        // head printed right of its stem, under the upper voice's head) is the bass stem, yet the
        // stem's beam end touches the upper voice's beam.
        {"a kneed beam over a bass beamed in a column it shares",
         {{500, 122, true, 1, 0}, {527, 136, true, 1, 1}, {620, 127, true, 1, 0}, {646, 132, false, 0, 1},
          {706, 131, false, 0, 1}},
         {{"beam", 0, 2, -1}, {"beam", 1, 3, -1}, {"bea~", 1, 3, 1}, {"bea~", 0, 2, 1}, {"bea~", 1, 3, 2}}},
        // The store joins no stem across a bar line: a group on each side, marked as cut there.
        {"a beam across a bar line",
         {{500, 131, false, 0, 0}, {560, 132, false, 0, 0}, {620, 133, false, 0, 0}, {680, 134, false, 0, 0}},
         {{"beam", 0, 2, -1}, {"bea~", 0, 2, 1}, {"beam", -1, 2, -1}, {"bea~", -1, 2, 1}},
         590,
         {0, 0x0F, 0xF0, 0}},
    };
    for (const Case& c : cases) {
        OneStaffScore score(c.barX);
        ASSERT_TRUE(score.ok) << c.what;
        ChordStaves staves(1, score.page.metrics);
        for (const Stem& s : c.stems) {
            StemRecord r = chordAt(score.page, s.x, {s.step}, s.down);
            // One beam to each neighbour of its own beam.
            for (const Stem& o : c.stems) {
                if (o.beam != s.beam) continue;
                if (o.x < s.x) r.ends[std::size_t(s.side)].leftCount = 1;
                if (o.x > s.x) r.ends[std::size_t(s.side)].rightCount = 1;
            }
            staves.m_stems[0].push_back(r);
        }
        CBeamList list(staves);
        for (int n = 0; n < 2; ++n)
            for (std::size_t j = 0; j < c.stems.size(); ++j) {
                const Stem& s = c.stems[j];
                if (s.beam != n) continue;
                if (list.count() == n) {
                    BeamLine l;
                    l.valid = true, l.x0 = s.x, l.x1 = s.x + 120, l.y0 = l.y1 = 150, l.thickness = 8;
                    list.createBeam(l, 0, int(j), s.side);
                } else {
                    list.beam(n).addStemRef(0, int(j), s.side);
                }
            }
        EXPECT_EQ(list.emit(*score.ctx, store::kEditRow), int(c.stems.size())) << c.what;
        ASSERT_TRUE(score.selectStaff());
        std::vector<BeamRecordFields> records = staffBeamRecords(*score.ctx);
        // -1 in the table: a new id of its own, other than the first group's.
        for (std::size_t k = 0; k < records.size() && k < c.records.size(); ++k)
            if (c.records[k].link == -1 && records[k].link != records[0].link) records[k].link = -1;
        EXPECT_EQ(records, c.records) << c.what;
        if (!c.cuts.empty()) {
            EXPECT_EQ(staffStemBytes(*score.ctx, 31), c.cuts) << c.what;
        }
    }
}

}  // namespace
}  // namespace recognition::notes
