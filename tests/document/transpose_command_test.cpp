// The Transpose command on a document: one undo step that gives back the exact score, and a failed
// or cancelled run that leaves the score as it was and the document unmodified.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "document/transpose_command.h"
#include "model/operations/transposer.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "platform/progress.h"
#include "store/bar_lines.h"
#include "store/byte_fields.h"
#include "store/note_entry.h"
#include "store/record_types.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "store/signatures.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace document {
namespace {

// A progress window whose user presses Cancel at the given pump.
class CancellingWindow : public platform::ProgressWindow {
public:
    // The count starts at zero and goes up before the compare, so cancelAt 3 cancels during the
    // third pump. The test is for equality, so the cancel is sent once, however many pumps follow.
    explicit CancellingWindow(int cancelAt) : m_cancelAt(cancelAt) {}
    void showText(const std::string&) override {}
    void showBar(int, int, int) override {}
    void pump() override {
        if (++m_pumps == m_cancelAt) platform::CancelProgress();
    }
    bool isOpen() const override { return true; }

private:
    int m_cancelAt;
    int m_pumps = 0;
};

// Every test starts from a new document with the same eight notes on two systems. The fake
// services and the hooks are declared before doc, so they are in place when SetUp creates the
// document and are destroyed after it.
struct TransposeCommandTest : ::testing::Test {
    testing_support::FakeServices services;
    ScopedDocumentHooks hooks;
    std::filesystem::path dir = testing_support::testTempDir();
    std::unique_ptr<CEMFDoc> doc;

    // The temp directory is set before the document is made. The insertions go straight to the
    // store through the model's context, without any command.
    void SetUp() override {
        platform::setPrivateTempDir(dir);
        doc = std::make_unique<CEMFDoc>();
        ASSERT_TRUE(doc->onNewDocument());
        model::ScoreModel& m = *doc->scoreModel();
        // Quarter notes on the top staff of the first two systems: C, E, G, then a C sharp.
        for (int system = 0; system < 2; ++system) {
            // Rows are selected from the outside in: part, page, system, staff. GetStaffRect(0)
            // and the insertions then work on the staff this selection leads to.
            m.SelectRowPart(0, 0);
            m.SelectRowPage(0, 0);
            ASSERT_TRUE(m.SelectRowSystem(0, system));
            ASSERT_TRUE(m.SelectRowStaff(0, 0));
            platform::Rect r;
            m.GetStaffRect(0, &r);
            ASSERT_GE(store::InsertClef(*m.GetContext(), {r.left + 20, r.top + r.height() / 2}, 1), 0);
            const int positions[] = {126, 128, 130, 126};
            for (int i = 0; i < 4; ++i) {
                // Turns a note position into a height on the page: one position is an eighth of
                // the staff height and 136 lies on the staff's top edge. With a height of 32,
                // position 128 gives 8 * 32 / 8 = 32, the bottom edge, and 126 gives 40, below the
                // staff. Multiplying before dividing keeps the integer result exact to the unit.
                const int y = r.top + (136 - positions[i]) * r.height() / 8;
                ASSERT_GE(store::InsertNoteAtPoint(*m.GetContext(), {r.left + 400 + 150 * i, y}, 4, 0, 0x08, 1, 0, -1, 0), 0);
            }
        }
        // Building the notes must not count as a change, or the tests that expect an unmodified
        // document could not tell the command's effect from the setup's.
        doc->setModifiedFlag(false);
    }
    // The document goes first, while its temp directory is still set. The progress window factory
    // is global, so it is cleared here to keep a cancelling window from reaching the next test.
    void TearDown() override {
        doc.reset();
        platform::setPrivateTempDir({});
        platform::installProgressWindowFactory({});
    }
    std::string dump() { return store::dump(*doc->scoreModel()->GetContext()); }
    // Note positions of the first staff of the first system.
    std::vector<int> firstNotes() {
        model::ScoreModel& m = *doc->scoreModel();
        m.SelectRowPart(0, 0);
        m.SelectRowPage(0, 0);
        m.SelectRowSystem(0, 0);
        m.SelectRowStaff(0, 0);
        std::vector<int> out;
        store::StaffBlockRef b = m.GetRowStaffBlock(0);
        // The walk reads the record at offset 0 and follows nextRecord until it returns a negative
        // offset. Other records share the stream, so notes are picked out by their tag; byte 9 of
        // a note holds its position.
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("not~")) out.push_back(b.record(off)[9]);
        return out;
    }
    TransposeChoice pitch(int halfSteps) {
        TransposeChoice c;
        c.options.mode = model::Transposer::kChangePitch;
        c.options.halfSteps = halfSteps;
        return c;
    }
};

TEST_F(TransposeCommandTest, OneUndoStepGivesTheScoreBackByteForByte) {
    const std::string before = dump();
    ASSERT_EQ(TransposeScore(*doc, pitch(4)), TransposeOutcome::kDone);
    EXPECT_TRUE(doc->isModified());
    // Four half steps up is a major third, two staff positions, so 126 becomes 128 and 130 becomes
    // 132.
    EXPECT_EQ(firstNotes(), (std::vector<int>{128, 130, 132, 128}));
    // Taken before the undo, so that the redo is held to the command's full result and not just to
    // the note positions.
    const std::string after = dump();
    doc->OnEditUndo();
    EXPECT_EQ(dump(), before);
    doc->OnEditRedo();
    EXPECT_EQ(dump(), after);
}

TEST_F(TransposeCommandTest, KeyChangeWritesKeySignatures) {
    TransposeChoice c;
    c.options.mode = model::Transposer::kChangeKey;
    c.options.direction = 1;
    c.targetKey = 2;  // C major up to D major
    ASSERT_EQ(TransposeScore(*doc, c), TransposeOutcome::kDone);
    // C up to D is one staff position, so each note rises by one: 126 to 127, 130 to 131.
    EXPECT_EQ(firstNotes(), (std::vector<int>{127, 129, 131, 127}));
    const std::string d = dump();
    EXPECT_NE(d.find("kysg"), std::string::npos);
}

TEST_F(TransposeCommandTest, FailedOrCancelledRunLeavesTheScoreAsItWas) {
    const std::string before = dump();
    {
        TransposeStart s = FindTransposeStart(*doc->scoreModel(), 0, -1);
        // The transposer is built by hand, not through TransposeScore, because it has to be marked
        // as failed before RunTransposition gets it.
        model::Transposer t(doc->scoreModel(), 0, -1, -1, s.currentKey, s.currentKey + 8, -1, -1, 0, 0,
                            model::Transposer::kChangeKey, 1, s.currentClef, 0);
        t.MarkFailedForTest();
        EXPECT_EQ(RunTransposition(*doc, t, 8, 1, 0), TransposeOutcome::kFailed);
    }
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(doc->isModified());
    // The size is asserted before element 0 is read. The rfind from position 0 checks only how the
    // message begins, so the rest of its text may vary.
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text.toStdString().rfind("Transposition failed.", 0), 0u);

    platform::installProgressWindowFactory([](bool) { return std::make_unique<CancellingWindow>(3); });
    EXPECT_EQ(TransposeScore(*doc, pitch(2)), TransposeOutcome::kCancelled);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(doc->isModified());
    // A cancelled run must not be left behind as a redo step, or Redo would bring back the
    // abandoned transposition.
    EXPECT_FALSE(store::CanRedo(doc->scoreHeader()));
}

// Bar lines split each system's four notes two and two and close the system: measures 1 and 2
// on the first system, 3 and 4 on the second. The selection covers the second note pair of the
// first system and the first pair of the second.
TEST_F(TransposeCommandTest, SelectedAreaMovesTheSelectedMeasuresOfTheSelectedStavesOnly) {
    model::ScoreModel& m = *doc->scoreModel();
    const auto select = [&](int system) {
        m.SelectRowPart(0, 0);
        m.SelectRowPage(0, 0);
        m.SelectRowSystem(0, system);
        m.SelectRowStaff(0, 0);
    };
    // Gives record offsets, not positions, and leaves the asked system selected, which the callers
    // below rely on.
    const auto notes = [&](int system) {
        select(system);
        std::vector<int> out;
        store::StaffBlockRef b = m.GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("not~")) out.push_back(off);
        return out;
    };
    for (int system = 0; system < 2; ++system) {
        select(system);
        platform::Rect r;
        m.GetStaffRect(0, &r);
        // The notes stand at 400, 550, 700 and 850 from the staff's left edge, so 625 falls
        // between the second and third, and 1000 comes after the last.
        ASSERT_GE(store::InsertBarLineAllStaves(*m.GetContext(), {r.left + 625, r.top + 2}, 0), 0);
        ASSERT_GE(store::InsertBarLineAllStaves(*m.GetContext(), {r.left + 1000, r.top + 2}, 0), 0);
    }
    // Numbering waits until both systems have their bar lines, since the measure numbers expected
    // below run on from the first system to the second.
    store::NumberMeasures(*m.GetContext(), 0);
    int first = 0, last = 0;
    EXPECT_FALSE(FindSelectedMeasures(m, first, last)) << "nothing selected yet";
    for (auto [system, index] : {std::pair{0, 2}, {0, 3}, {1, 0}, {1, 1}}) {
        select(system);
        // The block is fetched before notes(system) runs, so the system must already be selected
        // on the line above. Setting the lowest bit of byte 5 selects the note and keeps the
        // byte's other bits.
        m.GetRowStaffBlock(0).record(notes(system)[std::size_t(index)])[5] |= 1;
    }
    ASSERT_TRUE(FindSelectedMeasures(m, first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);

    TransposeChoice c = pitch(4);
    c.range = 1;
    c.from = first;
    c.through = last;
    ASSERT_EQ(TransposeScore(*doc, c), TransposeOutcome::kDone);
    const auto positions = [&](int system) {
        std::vector<int> out;
        // The offsets are read again after the command, so the check does not depend on records
        // having stayed where they were.
        for (int off : notes(system)) out.push_back(m.GetRowStaffBlock(0).record(off)[9]);
        return out;
    };
    // Measure 1 keeps 126 and 128, while measure 2 goes from 130 and 126 to 132 and 128. On the
    // second system it is the first pair that moves.
    EXPECT_EQ(positions(0), (std::vector<int>{126, 128, 132, 128}));
    EXPECT_EQ(positions(1), (std::vector<int>{128, 130, 130, 126}));
}

}  // namespace
}  // namespace document
