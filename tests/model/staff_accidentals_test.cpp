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
