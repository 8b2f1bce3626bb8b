// The score view's display, mode, voice and navigation commands, and the shared custom colours of
// the colour dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QTimer>
#include <cstring>

#include "document/score_document.h"
#include "framework/command_target.h"
#include "model/controller_colours.h"
#include "model/model_hooks.h"
#include "model/model_hooks.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/byte_cursor.h"
#include "platform/check_message_box.h"
#include "platform/services.h"
#include "store/block_layouts.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/structure_edits.h"
#include "view/chord_font.h"
#include "view/colour_dialog.h"
#include "view/palette_manager.h"
#include "view/score_view.h"
#include "view/score_view_commands.h"
#include "support/scoped_hooks.h"

namespace view {
namespace {

// Drives the score view's commands against a real document and view, and checks what they leave in
// the program settings, the palettes, the score model and the dialogs. The fixture gives each of
// its tests a new document with one view; a test sets a starting state, sends command ids through
// onCommand and reads the result back. Settings and edit mode belong to the whole program, so they
// are saved before the view exists and restored once it is deleted. The last test works without
// the fixture and looks after the shared custom colour list itself.
class ViewCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Both values are saved before anything that can fail, because TearDown runs and writes
        // them back even when an assertion here ends SetUp early.
        saved = platform::programSettings();
        savedMode = paletteManager().EditMode();
        ASSERT_TRUE(doc.onNewDocument());
        view = new CEMFView;
        doc.addView(view);
        view->resize(400, 300);
        view->onInitialUpdate();
    }
    void TearDown() override {
        // The view is taken off the document before it is deleted: doc is a member of the fixture
        // and is destroyed only after TearDown.
        doc.removeView(view);
        delete view;
        // The mask of all ones restores every bit. The tests change flags such as kShowHidden as
        // well as the mode, so kModeMask alone would not name everything they touch.
        paletteManager().SetEditMode(0xFFFFFFFF, savedMode);
        platform::programSettings() = saved;
    }
    std::uint32_t mode() { return paletteManager().EditMode() & edit_mode::kModeMask; }

    platform::ProgramSettings saved;
    std::uint32_t savedMode = 0;
    document::CEMFDoc doc;
    CEMFView* view = nullptr;
};

// The starting mode has to differ from select, or going back could not be told from staying: hand
// becomes select, and the same command then brings hand back.
TEST_F(ViewCommands, SelectTwiceReturnsToTheModeBefore) {
    paletteManager().SetEditMode(edit_mode::kModeMask, edit_mode::kHand);
    view->onCommand(kCmdSelectMode);
    EXPECT_EQ(mode(), edit_mode::kSelect);
    view->onCommand(kCmdSelectMode);
    EXPECT_EQ(mode(), edit_mode::kHand);
}

// Switching Hidden Symbols on shows the hints on hidden objects until their box is ticked;
// switching it off shows nothing.
TEST_F(ViewCommands, HiddenSymbolsShowTheirHintsUntilTheBoxIsTicked) {
    // Stands in for the message box: it keeps each text, so the size of the list is the number of
    // boxes shown, and answers OK with the tick the test has chosen.
    struct Boxes : platform::CheckMessageBoxes {
        int run(platform::CheckMessageBoxRequest& r) override {
            texts.push_back(r.text);
            r.checked = tick;
            return platform::kIdOk;
        }
        std::vector<QString> texts;
        bool tick = false;
    } boxes;
    platform::ScopedCheckMessageBoxes scoped(boxes);
    constexpr std::uint32_t kHintsOption = 0x10;
    platform::ApplicationSettings& app = platform::programSettings().application;
    // The starting state is set explicitly, as the box comes up only while the option is on and
    // the first command has to find the hidden symbols off.
    app.setOption(kHintsOption, true);
    paletteManager().SetEditMode(edit_mode::kShowHidden, 0);
    // The same command is sent each time; the argument only says which state the command is
    // expected to leave.
    const auto toggle = [this](bool on) {
        view->onCommand(kCmdHiddenSymbols);
        EXPECT_EQ((paletteManager().EditMode() & edit_mode::kShowHidden) != 0, on);
    };
    toggle(true);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].startsWith("HINTS\n\n1. All ENF objects entered in this mode become hidden."))
        << boxes.texts[0].toStdString();
    toggle(false);
    EXPECT_EQ(boxes.texts.size(), 1u) << "nothing as the mode goes off";
    boxes.tick = true;
    toggle(true);
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_FALSE(app.option(kHintsOption)) << "a ticked box clears the option";
    // With the option now cleared, the mode goes off and on once more. The count staying at 2
    // shows that the cleared option, not the direction of the switch, holds the box back.
    toggle(false);
    toggle(true);
    EXPECT_EQ(boxes.texts.size(), 2u);
}

// Controllers coming over the staves put the palettes aside (no mode, no pressed button) and bring
// them back as they leave, also after a switch between filled and line view; every score's
// controller edits go into it at each change.
TEST_F(ViewCommands, ControllersOverTheStavesPutThePalettesAsideAndCommitEveryScore) {
    struct CountingPane : model::ControllerPane {
        int commits = 0;
        void SetEngine(model::ScoreEngine*) override {}
        // The comma expression counts the call but returns 1 every time, whatever the count has
        // reached.
        int CommitEdits() override { return ++commits, 1; }
        void SetOrigin(std::int32_t, std::int32_t) override {}
    };
    document::CEMFDoc other;
    ASSERT_TRUE(other.onNewDocument());
    // The models take ownership of the panes through reset; the raw pointers are kept only to read
    // the counts, and are good as long as the two documents live.
    auto* ours = new CountingPane;
    auto* theirs = new CountingPane;
    doc.scoreModel()->m_Pane.reset(ours);
    other.scoreModel()->m_Pane.reset(theirs);
    // Cleared so that a set flag later can only come from the commands. This document has no view
    // of its own, so they reach it only by going through every score.
    other.setModifiedFlag(false);
    auto& s = platform::programSettings().enfView;
    s.setU8(view_settings::kControllerDisplay, 0x10);  // velocity, hidden
    PaletteManager& p = paletteManager();
    p.SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
    ASSERT_TRUE(p.SelectCommand(16403));  // a quarter note
    const int command = p.GetCurrentCommand();
    ASSERT_NE(command, 0);

    // The kind stands in the high four bits and the display in the low ones, so velocity (0x10)
    // with display 2 gives 0x12.
    view->onCommand(kCmdControllerDisplayFirst + 2);  // filled
    EXPECT_EQ(s.u8(view_settings::kControllerDisplay), 0x12);
    EXPECT_EQ(p.Mode(), 0u);
    EXPECT_EQ(p.GetCurrentCommand(), 0);
    EXPECT_EQ(ours->commits, 1);
    EXPECT_EQ(theirs->commits, 1) << "every score";
    EXPECT_TRUE(other.isModified());
    // The palettes are already aside at this step. The state to bring back must stay the one from
    // before filled view; taking it again here would keep the empty mode and lose the quarter
    // note.
    view->onCommand(kCmdControllerDisplayFirst + 3);  // line view
    EXPECT_EQ(p.GetCurrentCommand(), 0);
    EXPECT_EQ(theirs->commits, 2);
    view->onCommand(kCmdControllerDisplayFirst);  // hidden
    EXPECT_EQ(p.Mode(), edit_mode::kInsert) << "the palettes as they were before filled view";
    EXPECT_EQ(p.GetCurrentCommand(), command);
    view->onCommand(kCmdControllerDisplayFirst + 1);  // background: nothing to bring back
    EXPECT_EQ(p.GetCurrentCommand(), command);
    // Four display commands have been sent (filled, line, hidden, background), and each one
    // committed once, including the two that take the controllers off the staves.
    EXPECT_EQ(theirs->commits, 4);
    // TearDown restores the edit mode but no pressed button, so the quarter note is released here
    // for the tests that follow.
    p.ReleaseButtons(true);
}

// One byte holds both heights, tempo in the high four bits and velocity in the low four. A step
// changes only the half of the kind shown: 0x25 goes to 0x26 for velocity, and two steps down for
// tempo then give 0x06. A refused step returns false and leaves the byte alone.
TEST_F(ViewCommands, ControllerHeightsStopAtSixAndZeroForTheShownKindOnly) {
    auto& s = platform::programSettings().enfView;
    s.setU8(view_settings::kControllerDisplay, 0x10 | 3);  // velocity in line view
    s.setU8(view_settings::kControllerHeights, 0x25);      // tempo 2, velocity 5
    view->onCommand(kCmdControllerHigher);
    EXPECT_EQ(s.u8(view_settings::kControllerHeights), 0x26);
    EXPECT_FALSE(StepControllerHeight(1)) << "refused at 6";
    EXPECT_EQ(s.u8(view_settings::kControllerHeights), 0x26);
    s.setU8(view_settings::kControllerDisplay, 0x20 | 3);  // tempo
    EXPECT_TRUE(StepControllerHeight(-1));
    EXPECT_TRUE(StepControllerHeight(-1));
    EXPECT_FALSE(StepControllerHeight(-1)) << "refused at 0";
    EXPECT_EQ(s.u8(view_settings::kControllerHeights), 0x06) << "velocity's height unchanged";
    // Tempo's height is 0 here, so a step up would be within range; it is the hidden display that
    // makes it refuse.
    s.setU8(view_settings::kControllerDisplay, 0x20);  // invisible
    EXPECT_FALSE(StepControllerHeight(1));
}

TEST_F(ViewCommands, ControllerKindSwitchKeepsTheDisplayMode) {
    auto& s = platform::programSettings().enfView;
    // Asks the view for the state of a menu entry as a menu would, by passing it an update for the
    // id and reading the check mark it sets.
    const auto checked = [this](int id) {
        framework::CommandUpdate u(id);
        view->onUpdateCommand(u);
        return u.check == 1;
    };
    s.setU8(view_settings::kControllerDisplay, 0x10 | 2);  // velocity, filled view
    EXPECT_TRUE(checked(kCmdControllerVelocity));
    EXPECT_FALSE(checked(kCmdControllerTempo));
    view->onCommand(kCmdControllerTempo);
    EXPECT_EQ(s.u8(view_settings::kControllerDisplay), 0x20 | 2);
    EXPECT_TRUE(checked(kCmdControllerTempo));
    s.setU8(view_settings::kControllerDisplay, 0x20);  // tempo, hidden: no kind checked
    EXPECT_FALSE(checked(kCmdControllerTempo));
    EXPECT_FALSE(checked(kCmdControllerVelocity));
}

// The kind already shown chosen again switches its curve between hidden and the line view; another
// kind keeps the display, or brings the hidden controllers up in the line view.
TEST_F(ViewCommands, AControllerKindChosenShowsOrHidesItsLineView) {
    auto& s = platform::programSettings().enfView;
    // For an unknown kind the result is velocity whichever command is sent: 0x52 with the tempo
    // command ends at 0x12, not 0x22. The hidden 0x50 also comes up in the line view, giving 0x13.
    const struct {
        std::uint8_t before;
        int command;
        std::uint8_t after;
    } cases[] = {
        {0x10 | 3, kCmdControllerVelocity, 0x10},      // line view hidden
        {0x10, kCmdControllerVelocity, 0x10 | 3},      // and shown again
        {0x20 | 1, kCmdControllerTempo, 0x20 | 3},     // background becomes the line view
        {0x20 | 2, kCmdControllerTempo, 0x20 | 3},     // and so does the filled view
        {0x10, kCmdControllerTempo, 0x20 | 3},         // another kind while hidden: shown
        {0x20 | 1, kCmdControllerVelocity, 0x10 | 1},  // another kind keeps the display
        {0x50, kCmdControllerVelocity, 0x10 | 3},      // an unknown kind becomes velocity
        {0x50 | 2, kCmdControllerTempo, 0x10 | 2},
    };
    for (const auto& c : cases) {
        // Each row writes its own starting byte, so no row depends on the result of the one
        // before.
        s.setU8(view_settings::kControllerDisplay, c.before);
        view->onCommand(c.command);
        EXPECT_EQ(int(s.u8(view_settings::kControllerDisplay)), int(c.after)) << std::hex << int(c.before) << " " << c.command;
    }
}

// Choosing the kind of controller shown gives every score's pane that kind's curve colour.
TEST_F(ViewCommands, AControllerKindChosenGivesEveryScoresPaneItsCurveColour) {
    struct ColouredPane final : model::NullControllerPane {
        std::uint32_t curve[2] = {0, 0};
        // Keeps the curve colour of each state apart, any state other than 0 going to slot 1, so
        // the test can see that both states were given the colour.
        void SetColors(int state, std::uint32_t, std::uint32_t c) override { curve[state ? 1 : 0] = c; }
    };
    struct Hooks final : model::NullModelHooks {
        std::unique_ptr<model::ControllerPane> CreateControllerPane() override { return std::make_unique<ColouredPane>(); }
    } hooks;
    // Installed before the second document is made, because its model gets its pane from this hook
    // as it is created. The cast below confirms that it did.
    const test::ScopedHooks<model::ModelHooks> installed(model::installModelHooks, &hooks);
    document::CEMFDoc other;
    ASSERT_TRUE(other.onNewDocument());
    auto* pane = dynamic_cast<ColouredPane*>(other.scoreModel()->m_Pane.get());
    ASSERT_NE(pane, nullptr);
    auto& s = platform::programSettings().enfView;
    // Velocity is shown first and tempo is chosen first, so both commands change the kind;
    // choosing the shown kind would switch the display instead.
    s.setU8(view_settings::kControllerDisplay, 0x10 | 2);
    for (const auto& [command, colour] : {std::pair{kCmdControllerTempo, model::ControllerColour::TempoCurve},
                                          std::pair{kCmdControllerVelocity, model::ControllerColour::VelocityCurve}}) {
        view->onCommand(command);
        EXPECT_EQ(pane->curve[0], model::GetControllerColour(colour)) << command;
        EXPECT_EQ(pane->curve[1], model::GetControllerColour(colour)) << command;
    }
}

TEST_F(ViewCommands, VoicesAndColourModes) {
    model::ScoreModel& m = *view->Model();
    view->onCommand(kCmdVoiceLast);
    EXPECT_EQ(m.m_nVoice, 5) << "without a selection 304 makes no particular voice current";
    // Command offsets count from 0 and voices from 1, so the offset 2 makes voice 3 current.
    view->onCommand(kCmdVoiceFirst + 2);
    EXPECT_EQ(m.m_nVoice, 3);
    // Only the count is set, with no record selected, which is enough to make the command see a
    // selection. It goes back to 0 before the other commands run.
    m.m_nSelectedCount = 1;
    view->onCommand(kCmdVoiceLast);
    EXPECT_EQ(m.m_nVoice, 3) << "with a selection 304 does nothing";
    m.m_nSelectedCount = 0;

    auto& s = platform::programSettings().enfView;
    // The low two bits hold the colour mode, and the visibility command takes it from 1 to 0 and
    // back.
    s.setU16(0, 0x0001);
    view->onCommand(kCmdVoiceVisibility);
    EXPECT_EQ(s.u16(0) & 3, 0) << "voice colours off: black";
    view->onCommand(kCmdVoiceVisibility);
    EXPECT_EQ(s.u16(0) & 3, 1) << "and on again";
    view->onCommand(kCmdColourModeLast);
    EXPECT_EQ(s.u16(0) & 3, 2);
    view->onCommand(kCmdPartNamesFirst + 3);
    // The part-name choice stands in bits 2 and 3, so offset 3 is stored as 3 << 2, or 0xC.
    EXPECT_EQ(s.u16(0) & 0xC, 0xC);
    view->onCommand(kCmdPageNumbersFirst + 5);  // right
    // The second command must keep the position chosen by the first, and 0x9 holds both choices.
    view->onCommand(kCmdPageNumbersFirst + 1);  // without the first page
    EXPECT_EQ(s.u16(view_settings::kPageNumbers), 0x9);
}

// The part-name commands set the option and leave the header of the editing row's score part to
// be placed anew, the other flags of the part as they were.
TEST_F(ViewCommands, PartNameCommandsLeaveTheHeaderToBePlacedAnew) {
    model::ScoreModel& m = *view->Model();
    const store::ScorePartBlockRef part = store::CurrentScorePartBlock(*m.GetContext(), store::kEditRow);
    ASSERT_TRUE(part.data());
    const std::uint8_t others = std::uint8_t(part.flags() & ~0x0C);
    auto& s = platform::programSettings().enfView;
    for (int id = kCmdPartNamesFirst; id <= kCmdPartNamesLast; ++id) {
        // Both bits are set again before every command, so each pass shows them being cleared.
        // They are flags of the score part, apart from the part-name bits in the settings.
        part.setFlags(std::uint8_t(others | 0x0C));
        view->onCommand(id);
        EXPECT_EQ((s.u16(0) & view_settings::kPartNameBits) >> 2, unsigned(id - kCmdPartNamesFirst));
        EXPECT_EQ(part.flags(), others) << id;
    }
}

// Show Active Staff reaches the controller windows at once while they stand over the staves;
// hidden or in the background they learn it when next drawn.
TEST_F(ViewCommands, ShowActiveStaffTellsTheControllersOverTheStaves) {
    auto* pane = new model::NullControllerPane;
    doc.scoreModel()->m_Pane.reset(pane);
    auto& s = platform::programSettings().enfView;
    for (const auto& [display, over] : {std::pair{0, false}, {1, false}, {2, true}, {3, true}}) {
        s.setU8(view_settings::kControllerDisplay, std::uint8_t(0x10 | display));
        s.setU16(0, s.u16(0) & ~view_settings::kShowActiveStaff);
        // The pane is given the opposite of what the command would send, here and before the
        // second command. For displays 0 and 1 an unchanged value then proves that nothing reached
        // it.
        pane->SetDisplayOption(0);
        view->onCommand(kCmdShowActiveStaff);
        EXPECT_TRUE(s.u16(0) & view_settings::kShowActiveStaff);
        EXPECT_EQ(pane->DisplayOption(), over ? 1 : 0) << display;
        pane->SetDisplayOption(1);
        view->onCommand(kCmdShowActiveStaff);
        EXPECT_FALSE(s.u16(0) & view_settings::kShowActiveStaff);
        EXPECT_EQ(pane->DisplayOption(), over ? 0 : 1) << display;
    }
}

// The update of the controllers in the background is offered for the tempo kind there only, and
// puts what they hold into the score.
TEST_F(ViewCommands, TheTempoInTheBackgroundIsUpdatedFromTheScore) {
    struct CountingPane : model::NullControllerPane {
        int commits = 0;
        int CommitEdits() override { return ++commits, 1; }
    };
    auto* pane = new CountingPane;
    doc.scoreModel()->m_Pane.reset(pane);
    auto& s = platform::programSettings().enfView;
    framework::CommandTarget* chain[] = {view};
    // Tempo hidden, filled and in line view, then velocity in the background and in line view:
    // each misses either the kind or the display that 0x21 combines.
    for (const std::uint8_t display : {0x20, 0x22, 0x23, 0x11, 0x13}) {
        s.setU8(view_settings::kControllerDisplay, display);
        EXPECT_FALSE(framework::routeUpdate(chain, kCmdUpdateControllersInBackground).enabled) << int(display);
    }
    s.setU8(view_settings::kControllerDisplay, 0x21);
    EXPECT_TRUE(framework::routeUpdate(chain, kCmdUpdateControllersInBackground).enabled);
    doc.setModifiedFlag(false);
    view->onCommand(kCmdUpdateControllersInBackground);
    EXPECT_EQ(pane->commits, 1);
    EXPECT_TRUE(doc.isModified());
}

// The background colour commands; with Shift and Ctrl held and the beep given they choose the ink
// of one-bit page images and the default symbol colour instead.
TEST_F(ViewCommands, BackgroundColoursAndWithShiftCtrlTheInks) {
    struct Keys : platform::KeyboardState {
        bool held = false;
        bool isDown(platform::ModifierKey k) const override { return held && k != platform::ModifierKey::Alt; }
    } keys;
    struct Beep : platform::Beeper {
        bool sounds = true;
        bool beep(platform::BeepKind) override { return sounds; }
    } beep;
    platform::ScopedKeyboard scopedKeys(keys);
    platform::ScopedBeeper scopedBeep(beep);
    struct Case {
        int command;
        bool held, sounds;
        int offset;
        bool controllers;  // the controllers' background follows
    };
    const Case cases[] = {
        {kCmdBackgroundImagePane, false, true, view_settings::kImagePaneBackground, false},
        {kCmdBackgroundScorePane, false, true, view_settings::kScorePaneBackground, true},
        {kCmdBackgroundImagePane, true, true, view_settings::kImageInk, false},
        {kCmdBackgroundScorePane, true, true, view_settings::kSymbolColour, false},
        {kCmdBackgroundScorePane, true, false, view_settings::kScorePaneBackground, true},  // no beep
    };
    const auto customColours = CustomColours();  // the dialog adds to the list of the run
    auto& s = platform::programSettings().enfView;
    std::uint32_t colour = 0x102030;
    for (const Case& c : cases) {
        // Every case has a colour of its own, starting at 0x112131, so one left over from an
        // earlier case cannot pass.
        colour += 0x010101;
        // All slots start at 0, so a colour written to the wrong one shows up in the checks below.
        for (int offset : {4, 8, 12, 16, 40}) s.setU32(std::size_t(offset), 0);
        keys.held = c.held;
        beep.sounds = c.sounds;
        // The command does not return until the modal dialog closes, so the answer is queued
        // beforehand and runs inside the dialog's own event loop.
        QTimer::singleShot(0, [colour] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Red is the low byte of the stored colour and blue the high one: 0x112131 is red
            // 0x31, green 0x21, blue 0x11.
            dialog->setCurrentColor(QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF)));
            dialog->accept();
        });
        view->onCommand(c.command);
        for (int offset : {4, 8, 12, 16})
            EXPECT_EQ(s.u32(std::size_t(offset)), offset == c.offset ? colour : 0u) << c.command << " " << c.held << " at " << offset;
        EXPECT_EQ(s.u32(view_settings::kControllerBackground), c.controllers ? colour : 0u) << c.command << " " << c.held;
    }
    CustomColours() = customColours;
}

TEST_F(ViewCommands, TrueScrollingSwitchesAndPageLimits) {
    struct Case {
        int from, command, to;
    };
    // The off command works as a switch: from page mode it goes to vertical, and from either
    // scrolling mode back to page mode. The other two choose their direction outright.
    const Case cases[] = {
        {kPageMode, kCmdTrueScrollingOff, kVertical},  // the switch turns it on
        {kVertical, kCmdTrueScrollingOff, kPageMode},
        {kHorizontal, kCmdTrueScrollingOff, kPageMode},
        {kVertical, kCmdTrueScrollingVertical, kVertical},
        {kVertical, kCmdTrueScrollingHorizontal, kHorizontal},
    };
    for (const Case& c : cases) {
        view->SetTrueScrolling(c.from);
        view->onCommand(c.command);
        EXPECT_EQ(view->TrueScrolling(), c.to) << c.from << " then " << c.command;
    }
    view->SetTrueScrolling(kPageMode);
    EXPECT_EQ(view->PageCount(), 1);
    view->onCommand(kCmdNextPage);
    view->onCommand(kCmdPreviousPage);
    EXPECT_EQ(view->CurrentPage(), 1) << "nothing past either end";
}

TEST_F(ViewCommands, ChordFontIsStoredAsItsLogFontKeepingWhatTheDialogCannotShow) {
    auto& s = platform::programSettings().enfView;
    LogFont before{};
    // Bytes 8 and 9 form a little-endian number, 0x0384, which is 900.
    before[8] = 0x84;  // escapement 900: the dialog has no field for it
    before[9] = 0x03;
    before[23] = 161;  // character set
    const char* face = "Old Face";
    std::memcpy(&before[28], face, std::strlen(face));
    SetChordSymbolLogFont(before);
    const std::uint32_t colour = 0x123456;
    s.setU32(kChordColourOffset, colour);

    QFont offered;
    std::optional<QFont> answer;
    // The chooser captures by reference, so filling answer later changes its reply from Cancel to
    // a font. It must be removed before these locals go out of scope, as the last line does.
    setFontChooser([&](const QFont& initial, QWidget*) {
        offered = initial;
        return answer;
    });
    view->onCommand(kCmdChordSymbolFont);  // Cancel
    EXPECT_EQ(offered.family(), QStringLiteral("Old Face"));
    EXPECT_EQ(ChordSymbolLogFont(), before);

    QFont chosen(QString(40, u'x'));  // longer than the face field
    chosen.setPointSizeF(12);
    chosen.setBold(true);
    chosen.setItalic(true);
    answer = chosen;
    view->onCommand(kCmdChordSymbolFont);
    const LogFont after = ChordSymbolLogFont();
    // At 96 pixels to the inch 12 points are 12 * 96 / 72 = 16 pixels; the minus sign marks a
    // character height rather than a cell height.
    EXPECT_EQ(std::int32_t(platform::loadU32le(&after[0])), -16) << "12 points are 16 pixels";
    EXPECT_EQ(platform::loadU32le(&after[16]), 700u);
    EXPECT_EQ(after[20], 1);
    EXPECT_EQ(after[21], 0);
    EXPECT_EQ(after[8], 0x84);
    EXPECT_EQ(after[23], 161);
    // The face field is 32 bytes from offset 28, so 31 of the 40 letters fit, the last at byte 58,
    // and byte 59 holds the zero.
    EXPECT_EQ(after[28 + 30], 'x');
    EXPECT_EQ(after[28 + 31], 0) << "the face keeps its terminating zero";
    EXPECT_EQ(s.u32(kChordColourOffset), colour);
    const QFont back = FontOfLogFont(after);
    EXPECT_TRUE(back.bold());
    EXPECT_TRUE(back.italic());
    EXPECT_DOUBLE_EQ(back.pointSizeF(), 12.0);
    setFontChooser({});
}

TEST(CustomColours, PresetsAreNotAddedTwiceAndTheSeventeenthReplacesSlotZero) {
    auto& list = CustomColours();
    // A copy, not a reference: the list is shared by the whole run and is put back at the end.
    const auto before = list;
    EXPECT_EQ(AddCustomColor(0xF0F0F0), 1) << "a preset is there already";
    // Nine new colours fill slots 7 to 15, which leaves none free for the next. The return value 0
    // means added, 1 already present.
    for (std::uint32_t c = 1; c <= 9; ++c) EXPECT_EQ(AddCustomColor(c), 0);
    EXPECT_EQ(list[15], 9u) << "the free slots fill in order";
    EXPECT_EQ(AddCustomColor(0x123456), 0);
    EXPECT_EQ(list[0], 0x123456u) << "with none free, slot 0 takes it";
    EXPECT_EQ(list[1], 0xFFF0F0u);
    list = before;
}

}  // namespace
}  // namespace view
