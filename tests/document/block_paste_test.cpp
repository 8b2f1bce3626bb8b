// Cut, delete and paste of systems through the score clipboard, between two open scores; damaged
// clipboard data pastes nothing; the last system of a part is never deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "document/auto_save.h"
#include "document/block_paste.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "model/area_selection.h"
#include "model/score_clipboard_qt.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "platform/temp_files.h"
#include "store/block_layouts.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/selection_edits.h"
#include "store/signatures.h"
#include "store/structure_edits.h"
#include "store/undo_history.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace document {
namespace {

using store::kEditRow;
using store::kWalkRow;

// Moves systems and score parts within and between two open scores by copy, cut, paste and delete,
// with the application clipboard in between. Scores opens both documents and offers helpers that
// select, mark and count systems and read or place their opening clef. The clef acts as a label,
// so a test can tell which system arrived and where. The order matters: mark the source, cut or
// copy it, select the target in the edit row, then paste.
constexpr int kBassClef = 2;

// Members are built in this order and destroyed in reverse, so the fake services and the hooks
// exist before the two documents and outlive them.
struct Scores {
    testing_support::FakeServices services;
    ScopedDocumentHooks documentHooks;
    CEMFDoc a, b;
    // Both directories are set before a document is opened, which keeps backups and temporary
    // files inside the test directory.
    Scores() {
        setAutoSaveDir(testing_support::testTempDir() / "backups");
        platform::setPrivateTempDir(testing_support::testTempDir() / "tmp");
        EXPECT_TRUE(a.onNewDocument());
        EXPECT_TRUE(b.onNewDocument());
    }
    ~Scores() { setAutoSaveDir({}); }
    static store::ScoreContext& ctx(CEMFDoc& d) { return *d.scoreModel()->GetContext(); }
    static void at(CEMFDoc& d, int system, int staff = 0) {
        ASSERT_TRUE(store::SelectSystemByNumber(ctx(d), system));
        ASSERT_TRUE(d.scoreModel()->SelectRowStaff(kEditRow, staff));
    }
    // Bit 0x80 in a block's flags marks it as selected, and cut, copy and delete work on the
    // blocks that carry it. Marking also moves the edit cursor to that system.
    static void mark(CEMFDoc& d, int system) {
        at(d, system);
        const store::SystemBlockRef s = store::CurrentSystemBlock(ctx(d), kEditRow);
        s.setFlags(std::uint8_t(s.flags() | 0x80));
        // As a band selection leaves it: the page says it holds a selection.
        const store::PageBlockRef page = store::CurrentPageBlock(ctx(d), kEditRow);
        page.setFlags(std::uint8_t(page.flags() | model::kPageHoldsSelection));
    }
    // Counts with the walk row, so the edit row keeps its selection and a paste target survives
    // the count. Both loops end at the first index that cannot be selected.
    static int systems(CEMFDoc& d) {
        model::ScoreModel& m = *d.scoreModel();
        int n = 0;
        m.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
        for (int part = 0; m.SelectRowPart(kWalkRow, part); ++part)
            for (int page = 0; m.SelectRowPage(kWalkRow, page); ++page) {
                n += m.GetRowSystemCount(kWalkRow);
                // Back up to the part, so that the next page is looked up from there and not from
                // inside the page just counted.
                m.ReleaseCursorToLevel(kWalkRow, store::kLevelScorePart);
            }
        return n;
    }
    // Reading a clef moves the edit cursor, so a test has to call at() again before it pastes.
    static int clef(CEMFDoc& d, int system) {
        at(d, system);
        return store::OpeningClefCode(ctx(d), kEditRow);
    }
    static void putClef(CEMFDoc& d, int system, int code) {
        at(d, system);
        const model::StaffMetrics metrics = model::ComputeStaffMetrics(*d.scoreModel(), kEditRow, nullptr);
        // Near the left edge of the staff, where the clef counts as the system's opening clef and
        // clef() finds it.
        ASSERT_GE(store::InsertClef(ctx(d), {metrics.left + 20, metrics.top}, code), 0);
    }
};

TEST(BlockPaste, ASystemCutInOneScorePastesIntoAnother) {
    Scores s;
    s.putClef(s.a, 2, kBassClef);
    const int inA = s.systems(s.a), inB = s.systems(s.b);
    s.mark(s.a, 2);
    ASSERT_EQ(CutBlocks(s.a), kBlocksSystems);
    EXPECT_EQ(s.systems(s.a), inA - 1);
    // After the cut, index 2 names the system that used to be number 3, which has no bass clef.
    EXPECT_NE(s.clef(s.a, 2), kBassClef) << "the marked system went";

    s.at(s.b, 1);
    ASSERT_EQ(PasteBlocks(s.b, false), kBlocksSystems);
    EXPECT_EQ(s.systems(s.b), inB + 1);
    // The position is left open here, so every index is searched, including the one the paste
    // added.
    int found = -1;
    for (int i = 0; i < inB + 1; ++i)
        if (s.clef(s.b, i) == kBassClef) found = i;
    EXPECT_GE(found, 0) << "the cut system arrived with its records";
    // The two documents undo separately: taking back the paste in b leaves the cut in a until a is
    // undone as well.
    s.b.OnEditUndo();
    EXPECT_EQ(s.systems(s.b), inB) << "the paste is one undo step";
    s.a.OnEditUndo();
    EXPECT_EQ(s.systems(s.a), inA);
    EXPECT_EQ(s.clef(s.a, 2), kBassClef);
}

TEST(BlockPaste, ACopiedScorePartPastesAsANewScorePartInOneUndoStep) {
    Scores s;
    s.putClef(s.a, 1, kBassClef);
    s.at(s.a, 0);
    const store::ScorePartBlockRef part = store::CurrentScorePartBlock(s.ctx(s.a), kEditRow);
    // The mark sits on the part block instead of on its systems, which makes the copy take the
    // whole part.
    part.setFlags(std::uint8_t(part.flags() | 0x80));
    ASSERT_GT(CopyBlocks(s.a), 0);
    part.setFlags(std::uint8_t(part.flags() & ~0x80));
    const int inA = s.systems(s.a), inB = s.systems(s.b);
    s.at(s.b, 0);
    ASSERT_EQ(PasteBlocks(s.b, false), kBlocksSystems);
    EXPECT_EQ(store::ScorePartCount(s.ctx(s.b), kEditRow), 2);
    EXPECT_EQ(s.systems(s.b), inB + inA);
    // The new part follows the existing one. If b had 10 systems, the copied part would start at
    // index 10 and its system 1 would be number 11.
    EXPECT_EQ(s.clef(s.b, inB + 1), kBassClef) << "the copied part's second system with its records";
    EXPECT_TRUE(s.b.isModified());
    s.b.OnEditUndo();
    EXPECT_EQ(store::ScorePartCount(s.ctx(s.b), kEditRow), 1);
    EXPECT_EQ(s.systems(s.b), inB);
}

// The target is system 3. Inserting before it gives the new system index 3, inserting after it
// gives index 4.
TEST(BlockPaste, UpperHalfInsertsBeforeLowerHalfAfter) {
    struct Case {
        bool upper;
        int expectedIndex;
    };
    for (const Case c : {Case{true, 3}, Case{false, 4}}) {
        Scores s;
        s.putClef(s.a, 0, kBassClef);
        s.mark(s.a, 0);
        ASSERT_GT(CopyBlocks(s.a), 0);
        s.at(s.b, 3);
        platform::Rect r;
        s.b.scoreModel()->GetSystemRect(kEditRow, &r);
        // Two units inside the top or bottom edge, so the point lies clearly in one half of the
        // system.
        const platform::Point p{(r.left + r.right) / 2, c.upper ? r.top + 2 : r.bottom - 2};
        ASSERT_EQ(PasteBlocks(s.b, false, p), kBlocksSystems) << c.upper;
        EXPECT_EQ(s.clef(s.b, c.expectedIndex), kBassClef) << c.upper;
    }
}

// With replace, the half that was hit makes no difference: removal starts at the target itself. If
// b had 10 systems, target 1 would lose systems 1 and 2 and the total would stay 10. Target 9
// would lose only itself, giving 11.
TEST(BlockPaste, ReplacePutsThePastedSystemsInPlaceOfAsManyFromTheTarget) {
    constexpr int kAltoClef = 4, kTenorClef = 5;
    struct Case {
        const char* what;
        int target;  // -1: the part's last system
        bool upper;
    };
    for (const Case c : {Case{"lower half", 1, false}, Case{"upper half", 1, true}, Case{"at the part's end", -1, false}}) {
        Scores s;
        for (int i : {0, 1}) s.putClef(s.a, i, kBassClef);
        for (int i : {0, 1}) s.mark(s.a, i);
        ASSERT_GT(CopyBlocks(s.a), 0);
        const int inB = s.systems(s.b);
        ASSERT_GE(inB, 4);
        const int target = c.target >= 0 ? c.target : inB - 1;
        // The systems due to be replaced get the alto clef and the others the tenor clef, so
        // removing a wrong neighbour shows up in the clef sequence.
        for (int i = 0; i < inB; ++i) s.putClef(s.b, i, i == target || i == target + 1 ? kAltoClef : kTenorClef);
        std::vector<int> before;
        for (int i = 0; i < inB; ++i) before.push_back(s.clef(s.b, i));

        s.at(s.b, target);
        platform::Rect r;
        s.b.scoreModel()->GetSystemRect(kEditRow, &r);
        const platform::Point p{(r.left + r.right) / 2, c.upper ? r.top + 2 : r.bottom - 2};
        ASSERT_EQ(PasteBlocks(s.b, true, p), kBlocksSystems) << c.what;
        // Two systems replaced two, or the one left at the part's end.
        const int replaced = std::min(2, inB - target);
        ASSERT_EQ(s.systems(s.b), inB + 2 - replaced) << c.what;
        std::vector<int> after;
        for (int i = 0; i < s.systems(s.b); ++i) after.push_back(s.clef(s.b, i));
        std::vector<int> expected(before.begin(), before.begin() + target);
        expected.insert(expected.end(), {kBassClef, kBassClef});
        expected.insert(expected.end(), before.begin() + target + replaced, before.end());
        EXPECT_EQ(after, expected) << c.what;
        // The systems were marked when they were copied. The pasted ones must arrive unmarked, or
        // the next cut or delete would take them too.
        for (int i = 0; i < s.systems(s.b); ++i) {
            s.at(s.b, i);
            EXPECT_FALSE(store::CurrentSystemBlock(s.ctx(s.b), kEditRow).flags() & 0x80) << c.what << " system " << i;
        }
        s.b.OnEditUndo();
        std::vector<int> undone;
        for (int i = 0; i < s.systems(s.b); ++i) undone.push_back(s.clef(s.b, i));
        EXPECT_EQ(undone, before) << c.what << ": one undo step";
    }
}

TEST(BlockPaste, DamagedDataPastesNothing) {
    Scores s;
    auto* data = new QMimeData;
    // The length 10 is given because the data contains a zero byte, at which a plain C string
    // would end.
    data->setData(QString::fromLatin1(model::kScoreClipboardMimeType), QByteArray("\x01\x00\x07garbage", 10));
    // The clipboard takes ownership of the QMimeData object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    const int before = s.systems(s.b);
    s.at(s.b, 1);
    EXPECT_EQ(PasteBlocks(s.b, false), kBlocksNone);
    EXPECT_EQ(s.systems(s.b), before);
    EXPECT_FALSE(store::CanUndo(s.b.scoreHeader()) && s.b.isModified()) << "no step recorded";
    ASSERT_EQ(s.services.boxes.shown.size(), 1u) << "the user is told";
}

TEST(BlockPaste, TheLastSystemOfAPartIsNeverDeleted) {
    Scores s;
    for (int i = 0; i < 3; ++i) s.mark(s.a, i);
    const int before = s.systems(s.a);
    ASSERT_EQ(DeleteSelectedBlocks(s.a), kBlocksSystems);
    EXPECT_EQ(s.systems(s.a), before - 3);
    // The remaining systems move down after a deletion, so index 0 is marked on each pass. The
    // ASSERT also keeps the loop from running forever if a deletion is refused.
    while (s.systems(s.a) > 1) {
        s.mark(s.a, 0);
        ASSERT_EQ(DeleteSelectedBlocks(s.a), kBlocksSystems);
    }
    // Empties the list so that the count below covers just the refusal of the last system.
    s.services.boxes.shown.clear();
    s.mark(s.a, 0);
    EXPECT_EQ(DeleteSelectedBlocks(s.a), kBlocksNone);
    EXPECT_EQ(s.systems(s.a), 1);
    ASSERT_EQ(s.services.boxes.shown.size(), 1u);
    EXPECT_EQ(s.services.boxes.shown[0].text, QStringLiteral("Last system cannot be deleted."));
}

}  // namespace
}  // namespace document
