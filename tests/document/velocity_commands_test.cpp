// Reset and Normalize Velocity from the score window's commands: one undo step that gives the
// notes' velocities back, and no step and no modification when nothing changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document_commands.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "model/score_model.h"
#include "platform/temp_files.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/record_types.h"
#include "store/score_dump.h"
#include "store/signatures.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace document {
namespace {

// The tests set known velocities directly in the note records, run a command and read the records
// again. Nothing is cached between reads.
struct VelocityCommandTest : ::testing::Test {
    testing_support::FakeServices services;
    ScopedDocumentHooks hooks;
    std::unique_ptr<CEMFDoc> doc;

    // Four quarter notes on the top staff of the first system, played at the given velocities.
    void SetUp() override {
        platform::setPrivateTempDir(testing_support::testTempDir());
        doc = std::make_unique<CEMFDoc>();
        ASSERT_TRUE(doc->onNewDocument());
        model::ScoreModel& m = *doc->scoreModel();
        // The selection has to come before GetStaffRect(0), which answers for the selected rows.
        selectTopStaff();
        platform::Rect r;
        m.GetStaffRect(0, &r);
        ASSERT_GE(store::InsertClef(*m.GetContext(), {r.left + 20, r.top + r.height() / 2}, 1), 0);
        for (int i = 0; i < 4; ++i)
            ASSERT_GE(store::InsertNoteAtPoint(*m.GetContext(), {r.left + 400 + 150 * i, r.top + r.height() / 2}, 4, 0,
                                               0x08, 1, 0, -1, 0),
                      0);
        // Uneven values with a spread of 80, from 40 to 120, give both normalizing and resetting
        // something to change.
        setPlayed({40, 120, 85, 100});
        doc->setModifiedFlag(false);
    }
    void TearDown() override {
        doc.reset();
        platform::setPrivateTempDir({});
    }
    void selectTopStaff() {
        model::ScoreModel& m = *doc->scoreModel();
        m.SelectRowPart(0, 0);
        m.SelectRowPage(0, 0);
        ASSERT_TRUE(m.SelectRowSystem(0, 0));
        ASSERT_TRUE(m.SelectRowStaff(0, 0));
    }
    // Each NoteRec works on the record's own bytes in the staff block: what setPlayed writes
    // through one is seen by a later call. Ask for new ones after a command or an undo instead of
    // keeping old ones.
    std::vector<store::NoteRec> notes() {
        selectTopStaff();
        std::vector<store::NoteRec> out;
        store::StaffBlockRef b = doc->scoreModel()->GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("not~")) out.emplace_back(b.record(off));
        return out;
    }
    void setPlayed(const std::vector<int>& velocities) {
        const std::vector<store::NoteRec> n = notes();
        // One velocity per note is required; the check guards the indexing in the loop below.
        // Values are narrowed to a byte, so they must lie within 0 to 255.
        ASSERT_EQ(n.size(), velocities.size());
        for (std::size_t i = 0; i < n.size(); ++i) n[i].setVelocity(std::uint8_t(velocities[i]));
    }
    std::vector<int> played() {
        std::vector<int> out;
        for (const store::NoteRec& n : notes()) out.push_back(n.velocity());
        return out;
    }
    std::string dump() { return store::dump(*doc->scoreModel()->GetContext()); }
};

TEST_F(VelocityCommandTest, EachCommandIsOneUndoStep) {
    struct Case {
        const char* name;
        int command;
        std::vector<int> after;
    };
    // Normalizing pulls the velocities together and keeps their order: the spread of 80 shrinks to
    // 49 (56 to 105) at 40% and to 17 (72 to 89) at 80%. Reset puts every note at 85.
    const Case cases[] = {
        {"normalize 40%", kCmdNormalizeVelocityFirst + 1, {56, 105, 84, 93}},
        {"normalize 80%", kCmdNormalizeVelocityLast, {72, 89, 82, 85}},
        {"reset", kCmdResetVelocity, {85, 85, 85, 85}},
    };
    // Each case ends with its own undo, so the next one starts again from 40, 120, 85, 100, which
    // the expected values assume.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = dump();
        const std::vector<int> was = played();
        ASSERT_TRUE(doc->onCommand(c.command));
        EXPECT_EQ(played(), c.after);
        EXPECT_TRUE(doc->isModified());
        doc->OnEditUndo();
        EXPECT_EQ(played(), was);
        // The dump covers the whole score, so a change left behind outside the velocities would
        // show here too.
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(VelocityCommandTest, NothingToChangeAddsNoStep) {
    ASSERT_TRUE(ResetVelocity(*doc));
    // The first reset did modify the document; the flag is cleared so that the check below speaks
    // only for the two calls that change nothing.
    doc->setModifiedFlag(false);
    // Read before the two calls without effect, so it describes the history after the first reset
    // alone.
    const int undoable = store::CanUndo(doc->scoreHeader());
    EXPECT_FALSE(ResetVelocity(*doc));  // all at 85 now
    EXPECT_FALSE(NormalizeVelocity(*doc, kCmdNormalizeVelocityFirst));  // one value, no range
    EXPECT_FALSE(doc->isModified());
    // Had either of those calls added a step, this single undo would take back that one and the
    // notes would still be at 85.
    doc->OnEditUndo();  // the one step there is: the first reset
    EXPECT_EQ(played(), (std::vector<int>{40, 120, 85, 100}));
    EXPECT_EQ(undoable, 1);
}

}  // namespace
}  // namespace document
