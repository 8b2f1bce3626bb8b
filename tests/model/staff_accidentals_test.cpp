// Notes pasted across clef families keep their pitch: the re-spelling of the selected stems'
// notes under the clef and key in force where they now stand.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "model/operations/staff_accidentals.h"
#include "staff_builder.h"
#include "store/column_records.h"
#include "store/score_cursor.h"

namespace model {
namespace {

using testing::Document;

class StaffAccidentalsTest : public ::testing::Test {
protected:
    Document doc;
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 1, 1));
        testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    }
    std::uint8_t* at(int offset) { return store::CurrentStaffBlock(*doc.ctx, store::kEditRow).record(offset); }
    // A stem at x with one note; selected stems are the pasted ones.
    int stemWithNote(testing::StaffBuilder& b, int x, int position, int code, bool selected) {
        const int stem = b.columnWithStem(x, 0x08 | 0x10);
        const int note = b.note(stem, position);
        at(note)[12] = std::uint8_t(code);
        if (selected) at(stem)[5] |= 0x01;
        return note;
    }
};

TEST_F(StaffAccidentalsTest, SelectedNotesKeepTheirPitchUnderTheNewClef) {
    testing::StaffBuilder b(*doc.model, store::kEditRow);
    b.clef(20, 2);  // bass
    const int middleC = stemWithNote(b, 300, 126, 0, true);
    const int sharp = stemWithNote(b, 400, 127, 128, true);     // D sharp
    const int remembered = stemWithNote(b, 500, 127, 0, true);  // the same line, no sign of its own
    const int untouched = stemWithNote(b, 600, 126, 0, false);
    // The builder's offsets move as records go in before them; find the notes again by x order.
    (void)middleC, (void)sharp, (void)remembered, (void)untouched;
    StaffAccidentals(doc.model.get(), 1, 0).Update(1, 1, 1, 0);
    std::vector<std::pair<int, int>> notes;  // position, code
    store::StaffBlockRef block = store::CurrentStaffBlock(*doc.ctx, store::kEditRow);
    for (int off = 0; off < block.sendOffset(); off += block.record(off)[4])
        if (store::RecordTypeIndex(block.record(off)) == store::kTypeNote)
            notes.push_back({block.record(off)[9], block.record(off)[12]});
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].first, 138) << "middle C from treble to bass";
    EXPECT_EQ(notes[1], (std::pair{139, 128})) << "D sharp stays D sharp";
    EXPECT_EQ(notes[2], (std::pair{139, 128})) << "the sharp before on that line holds";
    EXPECT_EQ(notes[3].first, 126) << "a stem that was not pasted is left";
}

TEST_F(StaffAccidentalsTest, TiesFollowTheirNoteAndAgreeingClefsChangeNothing) {
    testing::StaffBuilder b(*doc.model, store::kEditRow);
    const int clef = b.clef(20, 1);
    stemWithNote(b, 300, 126, 0, true);
    StaffAccidentals(doc.model.get(), 1, 0).Update(1, 1, 1, 0);
    store::StaffBlockRef block = store::CurrentStaffBlock(*doc.ctx, store::kEditRow);
    int note = -1;
    for (int off = 0; off < block.sendOffset(); off += block.record(off)[4])
        if (store::RecordTypeIndex(block.record(off)) == store::kTypeNote) note = off;
    ASSERT_GE(note, 0);
    EXPECT_EQ(block.record(note)[9], 126) << "treble to treble";

    // Under a bass clef the note moves up 12 steps: its tie 6 line spacings up.
    const int tie = b.after(note, store::kTypeTie);
    store::CurveRec(at(tie)).setPoint(0, 300, 500);
    at(clef)[16] = 2;
    StaffAccidentals(doc.model.get(), 1, 0).Update(1, 1, 1, 0);
    block = store::CurrentStaffBlock(*doc.ctx, store::kEditRow);
    const int spacing = (block.staffHeight() + 2) >> 2;
    for (int off = 0; off < block.sendOffset(); off += block.record(off)[4]) {
        const int type = store::RecordTypeIndex(block.record(off));
        if (type == store::kTypeNote) {
            EXPECT_EQ(block.record(off)[9], 138);
        } else if (type == store::kTypeTie) {
            EXPECT_EQ(store::CurveRec(block.record(off)).pointY(0), 500 - 6 * spacing);
        }
    }
}

// The notes of the staff in stream order: (position, accidental byte).
std::vector<std::pair<int, int>> notesOf(store::StaffBlockRef block) {
    std::vector<std::pair<int, int>> notes;
    for (int off = 0; off < block.sendOffset(); off += block.record(off)[4])
        if (store::RecordTypeIndex(block.record(off)) == store::kTypeNote)
            notes.push_back({block.record(off)[9], block.record(off)[12]});
    return notes;
}

TEST_F(StaffAccidentalsTest, AnAccidentalHoldsAcrossBarLinesAndTheOctaveMarginKeepsNotesNearTheStaff) {
    testing::StaffBuilder b(*doc.model, store::kEditRow);
    b.clef(20, 2);                         // bass
    stemWithNote(b, 300, 129, 128, true);  // F sharp, treble
    b.barLine(400, 1);
    stemWithNote(b, 500, 129, 0, true);  // no sign of its own, after the bar line
    stemWithNote(b, 600, 136, 0, true);  // F on the top line: far above a bass staff
    StaffAccidentals(doc.model.get(), 1, 0).Update(0, 1, 1, 3);
    const std::vector<std::pair<int, int>> notes = notesOf(store::CurrentStaffBlock(*doc.ctx, store::kEditRow));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], (std::pair{141, 128})) << "within the margin of 3 (up to 142)";
    EXPECT_EQ(notes[1], (std::pair{141, 128})) << "the sharp holds for the line across the bar line";
    EXPECT_EQ(notes[2], (std::pair{141, 0})) << "148 lies past the margin: an octave lower";
}

TEST_F(StaffAccidentalsTest, AnOddStepMovesTheTieByHalfALineSpacingRoundedUp) {
    testing::StaffBuilder b(*doc.model, store::kEditRow);
    b.clef(20, 2);           // bass
    b.keySignature(40, -3);  // E flat major
    const int note = stemWithNote(b, 300, 127, 128, true);  // D sharp, treble
    const int tie = b.after(note, store::kTypeTie);
    store::CurveRec(at(tie)).setPoint(0, 300, 500);
    StaffAccidentals(doc.model.get(), 1, 0).Update(0, 1, 1, 0);
    store::StaffBlockRef block = store::CurrentStaffBlock(*doc.ctx, store::kEditRow);
    const std::vector<std::pair<int, int>> notes = notesOf(block);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (std::pair{140, 0})) << "E flat, given by the key";
    // 13 steps up: seven line spacings up, half of one (rounded up) back down.
    const int spacing = (block.staffHeight() + 2) >> 2;
    int ties = 0;
    for (int off = 0; off < block.sendOffset(); off += block.record(off)[4])
        if (store::RecordTypeIndex(block.record(off)) == store::kTypeTie) {
            EXPECT_EQ(store::CurveRec(block.record(off)).pointY(0), 500 - 7 * spacing + (spacing + 1) / 2);
            ++ties;
        }
    EXPECT_EQ(ties, 1);
}

// The second pass: selected chords point away from the side of the middle line (132) their notes
// lie on, a beam group by the mean of all its notes; rests and stems not pasted keep theirs.
TEST_F(StaffAccidentalsTest, TheSecondPassTurnsTheSelectedStems) {
    testing::StaffBuilder b(*doc.model, store::kEditRow);
    b.clef(20, 1);
    // Stems go in by x, each with its group record and notes, so earlier offsets stay valid.
    const auto stemAt = [&](int x, std::uint8_t flags, std::initializer_list<int> positions, bool selected,
                            int beamIndex = -1) {
        const int stem = b.columnWithStem(x, flags);
        // Notes follow the stem's attachments.
        int last = beamIndex >= 0 ? b.groupRecord(stem, false, 7, 2, beamIndex) : stem;
        for (int p : positions) last = b.note(last, p);
        if (selected) at(stem)[5] |= 0x01;
    };
    constexpr std::uint8_t kUp = 0x08, kDown = 0x04;
    stemAt(300, kUp | 0x20, {133, 135}, true);    // above the middle line: down
    stemAt(400, kDown | 0x10, {130}, true);       // below: up
    stemAt(500, kDown | 0x20, {130, 134}, true);  // a mean of exactly 132 is not below: down
    stemAt(600, kUp | 0x10, {136}, false);        // not pasted
    stemAt(700, 0, {}, true);                     // a rest
    // Beamed: the group's mean (128 + 140) / 2 = 134 turns both down.
    stemAt(800, kUp | 0x10 | 0x02, {128}, true, 0);
    stemAt(900, kUp | 0x10 | 0x02, {140}, true, 1);
    StaffAccidentals(doc.model.get(), 1, 0).AdjustSelectedStems();
    store::StaffBlockRef block = store::CurrentStaffBlock(*doc.ctx, store::kEditRow);
    std::vector<int> directions;
    for (int off = 0; off < block.sendOffset(); off += block.record(off)[4])
        if (store::RecordTypeIndex(block.record(off)) == store::kTypeStem) directions.push_back(block.record(off)[18] & 0x0C);
    EXPECT_EQ(directions, (std::vector<int>{kDown, kUp, kDown, kUp, 0, kDown, kDown}));
}

TEST(ClefFamiliesTest, PastesBetweenFamiliesAreRespelled) {
    const struct {
        int from, to;
        bool differ;
    } cases[] = {{1, 2, true}, {2, 1, true}, {6, 8, true}, {9, 7, true}, {1, 4, true}, {5, 6, true},
                 {1, 1, false}, {1, 8, false}, {2, 4, false}, {3, 5, false}, {1, 10, false}, {0, 2, false}};
    for (const auto& c : cases) EXPECT_EQ(ClefFamiliesDiffer(c.from, c.to), c.differ) << c.from << " to " << c.to;
}

}  // namespace
}  // namespace model
