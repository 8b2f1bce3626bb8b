// The score window: the height of the panes and when the splitter splits into the paired mode.
#include <gtest/gtest.h>

#include <QMdiArea>

#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "document/ui/score_frame.h"
#include "document/ui/score_placeholder_view.h"
#include "model/model_hooks.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "support/golden.h"

namespace document {
namespace {

TEST(ScoreFrame, UpperPaneHeightIsHalfOfWhatTheScrollBarAndGapLeave) {
    struct Case {
        int frame, scrollBar, upper;
    };
    const Case cases[] = {{620, 17, 296}, {621, 16, 297}, {60, 17, 20}, {0, 17, 20}};
    for (const Case& c : cases) EXPECT_EQ(UpperPaneHeight(c.frame, c.scrollBar), c.upper) << c.frame;
}

class PairingHooks : public NullScoreDocumentHooks {
public:
    bool imageFound = true;
    bool midiIdle = true;
    int askedRow = -1;
    bool PageImageFound(CEMFDoc&, int row) override {
        askedRow = row;
        return imageFound;
    }
    bool IsLinkedMidiIdle(CEMFDoc&) override { return midiIdle; }
};

struct FrameFixture {
    std::filesystem::path dir = testing_support::testTempDir();
    PairingHooks hooks;
    QMdiArea area;
    CEMFDoc doc;
    CEMFFrame* frame = nullptr;
    FrameFixture() {
        platform::setPrivateTempDir(dir);
        installScoreDocumentHooks(&hooks);
        EXPECT_TRUE(doc.onNewDocument());
        frame = new CEMFFrame(&area, doc, CEMFSplitter::createPaneView(doc));
        frame->resize(400, 620);
    }
    ~FrameFixture() {
        doc.onCloseDocument();
        installScoreDocumentHooks(nullptr);
        platform::setPrivateTempDir({});
    }
    ScorePlaceholderView* pane(int row) { return dynamic_cast<ScorePlaceholderView*>(frame->splitter()->paneView(row)); }
};

TEST(ScoreFrame, SplitsOnlyWithAPageImageAndSilentMidi) {
    struct Case {
        const char* name;
        bool image, idle;
        int rows;
    };
    const Case cases[] = {
        {"image found, MIDI idle", true, true, 2},
        {"no image", false, true, 1},
        {"MIDI playing", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameFixture f;
        f.hooks.imageFound = c.image;
        f.hooks.midiIdle = c.idle;
        EXPECT_TRUE(f.frame->splitter()->SplitRow(300));
        EXPECT_EQ(f.frame->splitter()->rowCount(), c.rows);
        EXPECT_EQ(f.hooks.askedRow, 1);
        EXPECT_EQ(f.doc.CountPaneViews(nullptr), c.rows);
    }
}

// Edits waiting in controller windows over the staves go into the score when a pane comes or
// goes; with the windows elsewhere nothing is committed.
TEST(ScoreFrame, ControllerEditsOverTheStavesAreCommittedWhenPanesChange) {
    struct CountingPane : model::ControllerPane {
        int commits = 0;
        void SetEngine(model::ScoreEngine*) override {}
        int CommitEdits() override { return ++commits, 1; }
        void SetOrigin(std::int32_t, std::int32_t) override {}
    };
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    const std::uint8_t display = view.u8(104);
    for (const int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        view.setU8(104, std::uint8_t(mode));
        FrameFixture f;
        auto* pane = new CountingPane;
        f.doc.scoreModel()->m_Pane.reset(pane);
        f.doc.setModifiedFlag(false);
        const int expected = mode >= 2 ? 1 : 0;
        ASSERT_TRUE(f.frame->splitter()->SplitRow(300));
        ASSERT_EQ(f.frame->splitter()->rowCount(), 2);
        EXPECT_EQ(pane->commits, expected);
        EXPECT_EQ(f.doc.isModified(), expected != 0);
        f.frame->splitter()->DeleteView(0);
        EXPECT_EQ(pane->commits, 2 * expected);
    }
    view.setU8(104, display);
}

TEST(ScoreFrame, PanesAreNumberedAndASecondRequestChangesNothing) {
    FrameFixture f;
    ScorePlaceholderView* first = f.pane(0);
    EXPECT_EQ(f.doc.FindPaneSlot(first), 1);
    f.frame->splitter()->requestSplit(300);
    ASSERT_EQ(f.frame->splitter()->rowCount(), 2);
    EXPECT_EQ(f.pane(0)->pane(), 1);
    EXPECT_EQ(f.pane(1), first);
    EXPECT_EQ(first->pane(), 2);
    EXPECT_EQ(first->rowCount(), 2);
    // Both slots belong to the two panes: a third view finds none.
    ScorePlaceholderView stranger;
    EXPECT_EQ(f.doc.FindPaneSlot(&stranger), 0);
    EXPECT_EQ(f.doc.FindPaneSlot(first), 2);

    f.frame->splitter()->requestSplit(100);
    EXPECT_EQ(f.frame->splitter()->rowCount(), 2);

    f.frame->splitter()->DeleteView(0);
    EXPECT_EQ(f.frame->splitter()->rowCount(), 1);
    EXPECT_EQ(first->pane(), 1);
    EXPECT_EQ(first->rowCount(), 1);
}

// New Window: a second window takes the cursor row the first leaves free; two panes in all, so
// neither a third window nor a split is offered, and closing one window frees its row again.
TEST(ScoreFrame, ASecondWindowTakesTheFreeCursorRow) {
    FrameFixture f;
    ASSERT_TRUE(CanOpenScoreWindow(f.doc));
    CEMFFrame* second = OpenScoreWindow(&f.area, f.doc);
    ASSERT_NE(second, nullptr);
    auto* other = dynamic_cast<ScorePlaceholderView*>(second->splitter()->paneView(0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(f.pane(0)->pane(), 1);
    EXPECT_EQ(other->pane(), 2);
    EXPECT_EQ(f.doc.CountPaneViews(nullptr), 2);
    EXPECT_FALSE(CanOpenScoreWindow(f.doc));
    EXPECT_EQ(OpenScoreWindow(&f.area, f.doc), nullptr);

    EXPECT_TRUE(f.frame->splitter()->SplitRow(300)) << "refused, not failed";
    EXPECT_TRUE(second->splitter()->SplitRow(300));
    EXPECT_EQ(f.frame->splitter()->rowCount(), 1);
    EXPECT_EQ(second->splitter()->rowCount(), 1);

    // The first window goes: its row is the one a new window takes, and the second window may
    // split again into rows 1 and 2.
    delete f.frame;
    f.frame = second;
    EXPECT_EQ(f.doc.FindPaneSlot(nullptr), 1);
    EXPECT_TRUE(second->splitter()->SplitRow(300));
    ASSERT_EQ(second->splitter()->rowCount(), 2);
    EXPECT_EQ(f.pane(0)->pane(), 1);
    EXPECT_EQ(f.pane(1), other);
    EXPECT_EQ(other->pane(), 2);
}

}  // namespace
}  // namespace document
