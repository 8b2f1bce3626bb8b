// The edit-mode commands and mode keys of the score window, driven through a score view's command
// map so that the ids the menus, toolbar and key table send are the ones tested.
#include <gtest/gtest.h>

#include "document/score_document.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "view/edit_mode_commands.h"
#include "view/palette_manager.h"
#include "view/score_view.h"

namespace view {
namespace {

using namespace edit_mode;

// Commands go in through a CEMFView and their effect is read back from paletteManager(), which
// every test here shares. SetUp and TearDown therefore both release the buttons and return the
// mode to Insert, so that no test starts from the state another one left. Most tests set a
// starting mode, send ids with run(), then compare mode() or the pressed buttons; one calls
// RunEditModeCommand directly with a small host of its own.
class EditModes : public ::testing::Test {
protected:
    void SetUp() override {
        saved = platform::programSettings();
        paletteManager().ReleaseButtons(true);
        paletteManager().SetEditMode(kModeMask, kInsert);
        ASSERT_TRUE(doc.onNewDocument());
        view = new CEMFView;
        doc.addView(view);
        view->resize(400, 300);
        view->onInitialUpdate();
    }
    void TearDown() override {
        // The document is a fixture member and outlives this call, so the view has to leave its
        // list before it is deleted.
        doc.removeView(view);
        delete view;
        paletteManager().ReleaseButtons(true);
        paletteManager().SetEditMode(kModeMask, kInsert);
        // Put back last, so that any setting touched by the steps above is restored too.
        platform::programSettings() = saved;
    }
    // Bits of EditMode() outside kModeMask are dropped, so the result can be compared with a
    // single mode constant.
    std::uint32_t mode() { return paletteManager().EditMode() & kModeMask; }
    // A failed ASSERT returns from run() only; the calling test carries on with its next line.
    void run(int id) { ASSERT_TRUE(view->onCommand(id)) << id; }
    framework::CommandUpdate state(int id) {
        framework::CommandUpdate u(id);
        view->onUpdateCommand(u);
        return u;
    }

    platform::ProgramSettings saved;
    document::CEMFDoc doc;
    CEMFView* view = nullptr;
};

TEST_F(EditModes, MenuModesSetTheirBitAndShowTheRadioMark) {
    struct Case {
        int id;
        std::uint32_t bit;
    };
    for (const Case c : {Case{kCmdChangeMode, kChange}, Case{kCmdDeleteByGroupMode, kDeleteByGroup},
                         Case{kCmdDeleteAnyMode, kDeleteAny}, Case{kCmdInsertMode, kInsert}}) {
        // Select is none of the four modes in the table, so a command that did nothing would fail,
        // even for Insert, the fixture's own starting mode.
        paletteManager().SetEditMode(kModeMask, kSelect);
        run(c.id);
        EXPECT_EQ(mode(), c.bit) << c.id;
        const framework::CommandUpdate u = state(c.id);
        EXPECT_TRUE(u.enabled && u.radio && u.check == 1) << c.id;
        EXPECT_EQ(state(kCmdZoomMode).check, 0) << c.id;
    }
}

TEST_F(EditModes, ZoomAndEditShapeReturnToTheModeBefore) {
    // Delete Any rather than Insert, because Insert is also the fallback and could not show that
    // the earlier mode was remembered.
    paletteManager().SetEditMode(kModeMask, kDeleteAny);
    run(kCmdZoomMode);
    EXPECT_EQ(mode(), kZoom);
    run(kCmdZoomMode);
    EXPECT_EQ(mode(), kDeleteAny) << "Zoom twice returns to the earlier mode";

    run(kCmdEditShapeMode);
    EXPECT_EQ(mode(), kEditShape);
    EXPECT_EQ(view->Model()->m_bEditShape, 1) << "the model follows the Edit Shape bit";
    run(kCmdEditShapeMode);
    EXPECT_EQ(mode(), kDeleteAny);
    EXPECT_EQ(view->Model()->m_bEditShape, 0);

    // Zoom taken while Zoom was remembered (Edit Shape over Zoom, both switched off) gives Insert.
    run(kCmdZoomMode);
    // Edit Shape replaces the remembered Delete Any with Zoom. When Zoom is then switched off, the
    // remembered mode is Zoom itself, so Insert is taken.
    run(kCmdEditShapeMode);  // remembers Zoom
    run(kCmdEditShapeMode);  // back to Zoom
    EXPECT_EQ(mode(), kZoom);
    run(kCmdZoomMode);
    EXPECT_EQ(mode(), kInsert) << "a remembered Zoom comes back as Insert";
}

TEST_F(EditModes, ZoomWithShiftAndCtrlOnlyRedraws) {
    // This host has no model to give and counts redraws, so the shortcut must finish without a
    // score.
    struct Host : EditModeHost {
        int redraws = 0;
        model::ScoreModel* Model() override { return nullptr; }
        void Redraw(int) override { ++redraws; }
    } host;
    paletteManager().SetEditMode(kModeMask, kChange);
    EXPECT_TRUE(RunEditModeCommand(host, kCmdZoomMode, true));
    EXPECT_EQ(mode(), kChange);
    EXPECT_EQ(host.redraws, 1);
    EXPECT_FALSE(RunEditModeCommand(host, 32853)) << "not an edit-mode command";
}

TEST_F(EditModes, EscapeLeavesEditShapeForPropertiesAndReleasesButtons) {
    // A pressed note gives the later check for command 0 something to prove.
    paletteManager().SelectCommand(kNote1_4);
    run(kCmdEditShapeMode);
    run(kCmdEscape);
    // Properties, not the Insert that was active before Edit Shape: Escape does not use the
    // remembered mode.
    EXPECT_EQ(mode(), kProperties);
    EXPECT_EQ(paletteManager().GetCurrentCommand(), 0);
    EXPECT_EQ(view->Model()->m_bEditShape, 0);
}

TEST_F(EditModes, ModeKeysSwapTheirPairs) {
    struct Case {
        std::uint32_t before;
        int key;
        std::uint32_t after;
    };
    // Each key swaps two modes, and from a mode outside its pair it goes to a fixed one: Select
    // gives Insert, and Insert gives Delete by Group.
    const Case cases[] = {
        {kInsert, kCmdInsertChangeKey, kChange},
        {kChange, kCmdInsertChangeKey, kInsert},
        {kSelect, kCmdInsertChangeKey, kInsert},
        {kDeleteByGroup, kCmdDeleteModeKey, kDeleteAny},
        {kDeleteAny, kCmdDeleteModeKey, kDeleteByGroup},
        {kInsert, kCmdDeleteModeKey, kDeleteByGroup},
    };
    for (const Case& c : cases) {
        paletteManager().SetEditMode(kModeMask, c.before);
        run(c.key);
        EXPECT_EQ(mode(), c.after) << c.key << " from " << c.before;
    }
}

TEST_F(EditModes, InsertChangeKeyOnADotReturnsToTheRememberedNote) {
    paletteManager().SelectCommand(kNote1_8);  // remembered as the last note
    // Releasing the buttons must not forget the last note, since the key press below has to bring
    // it back.
    paletteManager().ReleaseButtons(true);
    paletteManager().SelectCommand(kDot);
    ASSERT_EQ(paletteManager().GetCurrentCommand(), kDot);
    paletteManager().SetEditMode(kModeMask, kChange);
    run(kCmdInsertChangeKey);
    EXPECT_EQ(paletteManager().GetCurrentCommand(), kNote1_8);
    EXPECT_EQ(mode(), kInsert);
}

TEST_F(EditModes, DotKeyChoosesDotThenSwapsInsertAndDelete) {
    // From Change the first press selects the dot and sets Insert. Only with the dot already
    // chosen do further presses swap Insert and Delete by Group.
    paletteManager().SetEditMode(kModeMask, kChange);
    run(kCmdDotKey);
    EXPECT_EQ(paletteManager().GetCurrentCommand(), kDot);
    EXPECT_EQ(mode(), kInsert);
    run(kCmdDotKey);
    EXPECT_EQ(mode(), kDeleteByGroup);
    run(kCmdDotKey);
    EXPECT_EQ(mode(), kInsert);
}

TEST_F(EditModes, BeamKeysActOnlyWithAShortNote) {
    run(kCmdBeamCycleKey);
    EXPECT_FALSE(paletteManager().IsPressed(kRightBeam)) << "no eighth or shorter note: nothing";
    paletteManager().SelectCommand(kNote1_8);
    run(kCmdBeamCycleKey);
    EXPECT_TRUE(paletteManager().IsPressed(kRightBeam));
    run(kCmdBeamCycleKey);
    EXPECT_TRUE(paletteManager().IsPressed(kMiddleBeam));
    run(kCmdBeamCycleKey);
    EXPECT_TRUE(paletteManager().IsPressed(kLeftBeam));

    run(kCmdBeamKey);  // a pressed beam: remembered and released
    EXPECT_EQ(paletteManager().FindPressedCommand(kRightBeam, kLeftBeam), 0);
    run(kCmdBeamKey);  // and brought back
    // The cycle was left on its third beam, so getting the left one back shows that it was
    // remembered and the cycle did not restart at the right beam.
    EXPECT_TRUE(paletteManager().IsPressed(kLeftBeam));
}

}  // namespace
}  // namespace view
