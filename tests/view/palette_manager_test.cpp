// The palette state: latching and radio rules of the buttons, the mode cursors, the snapshot that
// temporary modes restore, and the bar layout kept in the settings.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

#include "platform/app_settings.h"
#include "platform/settings.h"
#include "view/palette_manager.h"

namespace view {
namespace {
// The snapshot test presses this value with a beam, so it has to be a note short enough for the
// beam buttons to be enabled.
constexpr int kNote1_16 = 16405;

// Bars as plain rectangles, 40 x 100 each.
class FakeBars : public PaletteBarHost {
public:
    // Indexing the map adds a missing key as false, so a bar that was never shown reads as hidden.
    bool IsBarVisible(int bar) override { return visible[bar]; }
    void ShowBar(int bar, bool show) override { visible[bar] = show; }
    platform::Rect BarFrameRect(int bar) override {
        const platform::Point p = at[bar];
        return {p.x, p.y, p.x + 40, p.y + 100};
    }
    // The stored corner is what BarFrameRect reads back, so a move made by the manager shows in
    // its next question about the frame.
    void FloatBar(int bar, platform::Point topLeft) override { at[bar] = topLeft; }
    void SetBarColumns(int bar, int columns) override { this->columns[bar] = columns; }
    // The parameter hides the map of the same name, and the value is stored inverted: a button
    // made visible gives hidden[command] == false.
    void SetButtonVisible(int, int command, bool visible) override { hidden[command] = !visible; }
    void SetButtonStyle(int, int command, bool checked, bool) override { this->checked[command] = checked; }
    platform::Rect WorkArea() override { return {0, 0, 1000, 800}; }
    bool ShiftCtrlBeep() override { return shiftCtrl; }

    // A missing key reads as false here, so a check that expects false also passes when the
    // manager never reported that command.
    std::map<int, bool> visible, hidden, checked;
    std::map<int, platform::Point> at;
    std::map<int, int> columns;
    bool shiftCtrl = false;
};

// Answers the option prompts from preset values and counts how often they open. The count is
// written even when ok is false, so a test can tell whether the manager discards the value of a
// cancelled dialog.
class ScriptedDialogs : public SymbolOptionDialogs {
public:
    bool EditMultiMeasureRest(int& count) override {
        ++opened;
        count = answer;
        return ok;
    }
    // The comma operator counts the opening first and then returns false, which acts as Cancel.
    bool EditTimeSignature(int&, int&) override { return ++opened, false; }
    bool EditRhythmicGroup(int&, int&) override { return ++opened, false; }
    int opened = 0, answer = 5;
    bool ok = true;
};

// Accepts every cursor id, so the ids a test reads come from the manager's own choice and not from
// its fallback for a missing cursor.
class AllCursors : public PaletteCursorLibrary {
public:
    bool HasCursor(int) override { return true; }
};

// A manager wired to the fakes, with every bar visible. The program settings are shared by the
// whole process, so byte 174, which switches rehearsal marks between numbers and letters, is
// zeroed before and after each test to keep one test from changing the next.
struct Palette : ::testing::Test {
    Palette() {
        platform::programSettings().enfView.setU8(174, 0);
        palette.SetBarHost(&bars);
        palette.SetCursorLibrary(&cursors);
        for (int n = 0; n < kPaletteBarCount; ++n) bars.visible[n] = true;
    }
    ~Palette() override { platform::programSettings().enfView.setU8(174, 0); }
    // The manager holds pointers to bars and cursors; declared after them, it is destroyed before
    // them.
    FakeBars bars;
    AllCursors cursors;
    PaletteManager palette;
};

TEST_F(Palette, NotesKeepADotThatTheNextValueDrops) {
    EXPECT_EQ(palette.GetCurrentCommand(), 0);
    EXPECT_EQ(palette.EditMode(), 0x10u);
    palette.SelectCommand(kNote1_4);
    palette.SelectCommand(kDot);
    // A dot is a modifier: it is pressed beside the note and does not replace it as the current
    // command.
    EXPECT_EQ(palette.GetCurrentCommand(), kNote1_4);
    EXPECT_TRUE(palette.IsPressed(kDot));
    EXPECT_EQ(palette.ModeCursor(), kNote1_4);

    palette.SelectCommand(kNote1_8);
    EXPECT_FALSE(palette.IsPressed(kNote1_4));
    EXPECT_FALSE(palette.IsPressed(kDot)) << "a new value drops the dot";
    palette.SelectCommand(kDot);
    palette.SelectCommand(kDoubleDot);
    EXPECT_FALSE(palette.IsPressed(kDot)) << "Dot and Double Dot exclude each other";
    EXPECT_TRUE(palette.IsPressed(kDoubleDot));
    EXPECT_TRUE(palette.IsPressed(kNote1_8));

    palette.SelectCommand(kNote1_8);  // the pressed value again: released, the dot stays
    // With no note left pressed, the remaining modifier becomes the current command.
    EXPECT_EQ(palette.GetCurrentCommand(), kDoubleDot);

    palette.SelectCommand(kNote2_1);
    palette.SelectCommand(kDot);
    EXPECT_FALSE(palette.IsPressed(kNote2_1)) << "the double whole takes no dot";
    // The dot releases the double whole, yet the manager still remembers it as the last value
    // chosen.
    EXPECT_EQ(palette.LastNoteOrRest(), kNote2_1);
}

TEST_F(Palette, BeamsAreRadioButtonsEnabledByShortNotes) {
    palette.SelectCommand(kNote1_8);
    EXPECT_TRUE(palette.IsEnabled(kRightBeam));
    EXPECT_TRUE(palette.IsEnabled(kGraceNote));
    palette.SelectCommand(kRightBeam);
    EXPECT_TRUE(palette.IsCommandPressedAndEnabled(kRightBeam));
    EXPECT_EQ(palette.GetCurrentCommand(), kNote1_8) << "beams do not latch";
    palette.SelectCommand(kMiddleBeam);
    EXPECT_FALSE(palette.IsPressed(kRightBeam));
    EXPECT_TRUE(palette.IsPressed(kMiddleBeam));
    palette.SelectCommand(kMiddleBeam);
    EXPECT_FALSE(palette.IsPressed(kMiddleBeam));

    palette.SelectCommand(kRightBeam);
    palette.SelectCommand(kNote1_4);
    // Pressed and enabled are separate states: the quarter disables the beam but leaves it
    // pressed, so it counts again for the next short note.
    EXPECT_TRUE(palette.IsPressed(kRightBeam));
    EXPECT_FALSE(palette.IsEnabled(kRightBeam)) << "a quarter has no beam";
    EXPECT_EQ(palette.ModeCursor(), kNote1_4);
    palette.SelectCommand(kNote1_128);
    EXPECT_TRUE(palette.IsEnabled(kGraceNote)) << "with a beam pressed grace runs to 1/128";
    // The host was told of the press as well, so the drawn button agrees with the manager's state.
    EXPECT_TRUE(bars.checked[kNote1_128]);
}

TEST_F(Palette, ModeCursorIdsCarryTheirVariants) {
    palette.SelectCommand(kNote1_8);
    palette.SelectCommand(kLeftBeam);
    // The first argument selects the bits to change and the second gives their new values, so the
    // mode bits stay as they were.
    palette.SetEditMode(0x2, 0x2);  // stem down under the pointer
    EXPECT_EQ(palette.RefreshModeCursor(0), 19348);

    palette.SetEditMode(edit_mode::kModeMask, edit_mode::kChange);
    palette.SelectCommand(kLyric);
    EXPECT_EQ(palette.ModeCursor(), kLyric + 256);
    palette.SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
    // Lyric keeps its shifted cursor id in insert mode too, whereas Text, checked next, uses its
    // plain command id there.
    EXPECT_EQ(palette.RefreshModeCursor(0), kLyric + 256);
    palette.SelectCommand(kText);
    EXPECT_EQ(palette.ModeCursor(), kText);

    platform::programSettings().enfView.setU8(174, 1);  // rehearsal marks as letters
    palette.SetEditMode(edit_mode::kModeMask, edit_mode::kDeleteByGroup);
    palette.SelectCommand(kRehearsal1 + 2);
    EXPECT_EQ(palette.ModeCursor(), 17076);

    palette.SetEditMode(edit_mode::kModeMask, edit_mode::kZoom);
    EXPECT_EQ(palette.RefreshModeCursor(0), kCursorZoom);
    EXPECT_TRUE(palette.EditMode() & edit_mode::kCursorOverImage);
    palette.SetEditMode(edit_mode::kModeMask, edit_mode::kHand);
    EXPECT_EQ(palette.RefreshModeCursor(1), kCursorHandGrab);

    // Without a library each mode cursor falls back to the arrow, even for a command that had its
    // own cursor before.
    palette.SetCursorLibrary(nullptr);
    palette.SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
    EXPECT_EQ(palette.RefreshModeCursor(0), kCursorArrow) << "without the cursor set";
    EXPECT_TRUE(palette.EditMode() & edit_mode::kCursorOverImage);
}

TEST_F(Palette, SnapshotRestoresCommandBeamAndDotWithoutDialogs) {
    ScriptedDialogs dialogs;
    palette.SetOptionDialogs(&dialogs);
    palette.SelectCommand(kMultiMeasureRest);
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_EQ(palette.CustomValues().measureRestCount, 5);
    palette.SelectCommand(kMultiMeasureRest);  // released: no dialog
    EXPECT_EQ(dialogs.opened, 1);
    palette.SelectCommand(kMultiMeasureRest);
    dialogs.ok = false;
    dialogs.answer = 9;
    // This press only releases the button; the next one opens the dialog, which writes 9 and
    // returns false, so the stored 5 must survive.
    palette.SelectCommand(kMultiMeasureRest);
    palette.SelectCommand(kMultiMeasureRest);
    EXPECT_EQ(palette.CustomValues().measureRestCount, 5) << "Cancel keeps the value";

    palette.SelectCommand(kNote1_16);
    palette.SelectCommand(kRightBeam);
    palette.SelectCommand(kDot);
    palette.SnapshotState();
    // Mode and buttons are both changed after the snapshot, so the checks below can pass only if
    // RestoreState brings back each of them.
    palette.SetEditMode(edit_mode::kModeMask, edit_mode::kChord | edit_mode::kChange);
    palette.ReleaseButtons(true);
    palette.RestoreState();
    EXPECT_EQ(palette.Mode(), edit_mode::kInsert);
    EXPECT_EQ(palette.GetCurrentCommand(), kNote1_16);
    EXPECT_TRUE(palette.IsCommandPressedAndEnabled(kRightBeam));
    EXPECT_TRUE(palette.IsPressed(kDot));

    // A restored command that carries a value opens no dialog.
    palette.ReleaseButtons(true);
    palette.SelectCommand(kMultiMeasureRest);
    // Read after the press above has opened its own dialog, so that only an opening caused by
    // RestoreState would change the count.
    const int opened = dialogs.opened;
    palette.SnapshotState();
    palette.ReleaseButtons(true);
    palette.RestoreState();
    EXPECT_EQ(palette.GetCurrentCommand(), kMultiMeasureRest);
    EXPECT_EQ(dialogs.opened, opened);
    // The flag must not outlast the restore, or later presses by the user would go without their
    // dialogs.
    EXPECT_FALSE(palette.EditMode() & edit_mode::kNoOptionDialogs);
}

TEST_F(Palette, BarsRecycleAndStack) {
    // All bars start hidden at one spot; bar 0 is then shown at the origin as the bar to be
    // replaced, and bar 2 gets a place of its own to tell staying from moving.
    for (int n = 0; n < kPaletteBarCount; ++n) bars.visible[n] = false, bars.at[n] = {100, 100};
    bars.visible[0] = true, bars.at[0] = {0, 0};
    bars.at[2] = {58, 74};
    // This bit turns recycling on; the other bits of the byte are kept.
    platform::programSettings().enfView.setU8(0, std::uint8_t(platform::programSettings().enfView.u8(0) | 0x10));
    bars.shiftCtrl = true;
    palette.TogglePaletteBar(kFirstPaletteBarId + 2);
    EXPECT_TRUE(bars.visible[0]) << "Shift and Ctrl: no recycling";
    EXPECT_EQ(bars.at[2].x, 58);
    // Hides bar 2 again, so that the next toggle shows it, this time with recycling allowed.
    palette.TogglePaletteBar(kFirstPaletteBarId + 2);
    bars.shiftCtrl = false;
    palette.TogglePaletteBar(kFirstPaletteBarId + 2);
    EXPECT_FALSE(bars.visible[0]) << "Articulations took the place of Notes";
    EXPECT_EQ(bars.at[2].x, 0);
    EXPECT_EQ(bars.at[2].y, 0);
    platform::programSettings().enfView.setU8(0, std::uint8_t(platform::programSettings().enfView.u8(0) & ~0x10));

    // Two more bars at the same place stack 16 pixels apart.
    bars.at[3] = bars.at[4] = {0, 0};
    // Bar 2 still sits at the origin. Bar 3 finds x = 0 taken and moves to 16; bar 4 finds 0 and
    // 16 taken and ends at 32.
    palette.TogglePaletteBar(kFirstPaletteBarId + 3);
    palette.TogglePaletteBar(kFirstPaletteBarId + 4);
    EXPECT_EQ(bars.at[3].x, 16);
    EXPECT_EQ(bars.at[4].x, 32);
}

TEST_F(Palette, RehearsalPressMovesBetweenNumbersAndLetters) {
    platform::programSettings().enfView.setU8(174, 1);
    palette.ShowRehearsalButtons(0);
    palette.SelectCommand(kRehearsalA);
    // The letter button reports the number's command, so the current command does not depend on
    // which set of buttons is showing.
    EXPECT_EQ(palette.GetCurrentCommand(), kRehearsal1);
    platform::programSettings().enfView.setU8(174, 0);
    // Run after the setting changes, this moves the press to the button of the other set and hides
    // the letters.
    palette.ShowRehearsalButtons(1);
    EXPECT_TRUE(palette.IsPressed(kRehearsal1));
    EXPECT_FALSE(palette.IsPressed(kRehearsalA));
    EXPECT_TRUE(bars.hidden[kRehearsalA]);
    EXPECT_FALSE(bars.hidden[kRehearsal1]);
}

TEST_F(Palette, LayoutSurvivesTheSettingsAndAZeroColumnCountReadsAsTwo) {
    QTemporaryDir dir;
    // Sends the settings to a temporary file so the user's own are not touched; the last line of
    // the test must undo this, as the folder goes when the test ends.
    platform::useSettingsFile(dir.filePath("palettes.ini"));
    for (int n = 0; n < kPaletteBarCount; ++n) bars.visible[n] = n % 2 == 0, bars.at[n] = {10 * n, 20 * n};
    palette.SetEditMode(edit_mode::kOpenAtStartup, edit_mode::kOpenAtStartup);
    // With 1 the layout goes from the bars to the manager and then to the settings; with 0 it
    // comes back the opposite way, so the two calls swap order when loading.
    palette.SaveBarLayout(1);
    // The mask clears bits 24 to 30, which hold the column count, and keeps the rest. It is
    // applied between the two saving steps so that the zero reaches the settings.
    palette.SetBarPosition(7, palette.BarPosition(7) & 0x80FFFFFFu);  // a stored column count of 0
    palette.PersistLayout(1);

    // A second manager with its own bars shares only the settings with the first, so what it shows
    // must have come from there.
    PaletteManager restored;
    FakeBars other;
    restored.SetBarHost(&other);
    restored.PersistLayout(0);
    restored.SaveBarLayout(0);
    for (int n = 0; n < kPaletteBarCount; ++n) {
        EXPECT_EQ(other.visible[n], bars.visible[n]) << n;
        EXPECT_EQ(other.at[n].x, bars.at[n].x) << n;
        EXPECT_EQ(other.at[n].y, bars.at[n].y) << n;
    }
    EXPECT_EQ(other.columns[7], 2);
    EXPECT_EQ(other.columns[0], 2);

    // Open at start-up off: the places are read, every bar starts hidden.
    palette.SetEditMode(edit_mode::kOpenAtStartup, 0);
    palette.PersistLayout(1);
    restored.PersistLayout(0);
    restored.SaveBarLayout(0);
    for (int n = 0; n < kPaletteBarCount; ++n) EXPECT_FALSE(other.visible[n]) << n;
    // Bar 4 was placed at 20 * 4 = 80; its position is kept although the bar is now hidden.
    EXPECT_EQ(other.at[4].y, 80);
    platform::useSettingsFile({});
}

}  // namespace
}  // namespace view
