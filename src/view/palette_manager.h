// The edit mode and the palette state, global to all documents and views: which mode the mouse
// edits in, which palette command is current, the pressed, enabled and latching state of every
// palette button, the custom values of the commands that carry one, the mode cursor, a snapshot
// that temporary modes restore, and the eleven palette bars with their packed positions.
//
// The class is plain: the bar windows, the option dialogs and the cursor set reach it through the
// small interfaces below, so tests drive it without widgets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/geometry.h"
#include "view/palette_commands.h"

namespace view {

// What the manager asks of the palette bar windows; bar indices 0-10, screen coordinates.
class PaletteBarHost {
public:
    virtual ~PaletteBarHost() = default;
    virtual bool IsBarVisible(int bar) = 0;
    virtual void ShowBar(int bar, bool show) = 0;
    // The rectangle of the bar's floating window.
    virtual platform::Rect BarFrameRect(int bar) = 0;
    virtual void FloatBar(int bar, platform::Point topLeft) = 0;
    virtual void SetBarColumns(int bar, int columns) = 0;
    virtual void SetButtonVisible(int bar, int command, bool visible) = 0;
    virtual void SetButtonStyle(int bar, int command, bool checked, bool enabled) = 0;
    virtual platform::Rect WorkArea() = 0;
    // Shift and Ctrl held and the beep sounded: show a bar at its own place this time.
    virtual bool ShiftCtrlBeep() = 0;
};

// The option dialogs of the commands that carry a value. Each answers true for OK with the values
// changed in place, false for Cancel.
class SymbolOptionDialogs {
public:
    virtual ~SymbolOptionDialogs() = default;
    virtual bool EditMultiMeasureRest(int& count) = 0;
    virtual bool EditTimeSignature(int& numerator, int& denominator) = 0;
    virtual bool EditRhythmicGroup(int& divisions, int& value) = 0;
};

// The cursor set of the palette commands: whether a cursor id with its variant offsets exists.
class PaletteCursorLibrary {
public:
    virtual ~PaletteCursorLibrary() = default;
    virtual bool HasCursor(int id) = 0;
};

// Values the user chooses for the commands that carry one; kept for the run, never stored.
struct PaletteCustomValues {
    std::uint16_t measureRestCount = 2;
    std::uint16_t timeNumerator = 4;
    std::uint16_t timeDenominator = 4;
    std::uint16_t groupDivisions = 3;
    std::uint16_t groupValue = 1;
};

struct PaletteBarInfo {
    const char* title;
    std::vector<int> buttons;  // in order; kEditShapeCommand and 16399 are no palette commands
    int x, y, columns;
    bool visible;
};
// The eleven bars as they are made.
const std::array<PaletteBarInfo, kPaletteBarCount>& PaletteBarTable();
// The default packed positions (x, y, columns and the visible bit).
std::uint32_t DefaultBarPosition(int bar);

class PaletteManager {
public:
    // State byte of a command.
    static constexpr std::uint8_t kBarMask = 0x1F;
    static constexpr std::uint8_t kPressed = 0x20;
    static constexpr std::uint8_t kEnabled = 0x40;
    static constexpr std::uint8_t kLatching = 0x80;
    static constexpr std::uint32_t kVisibleBit = 0x80000000u;

    PaletteManager();

    void SetBarHost(PaletteBarHost* host) { m_host = host; }
    PaletteBarHost* BarHost() const { return m_host; }
    void SetOptionDialogs(SymbolOptionDialogs* dialogs) { m_dialogs = dialogs; }
    void SetCursorLibrary(PaletteCursorLibrary* library) { m_cursors = library; }
    // Told after a palette command was chosen (true) or the edit mode changed (false), so that a
    // view can finish a text edit that no longer belongs to the current tool. Answers an id for
    // RemoveListener.
    int AddListener(std::function<void(bool commandChosen)> listener);
    void RemoveListener(int id);

    // --- queries ---
    std::uint32_t EditMode() const { return m_editMode; }
    std::uint32_t Mode() const { return m_editMode & edit_mode::kModeMask; }
    // The first latching and pressed command in id order; the rehearsal letters answer as their
    // numbers; 0 when none.
    int GetCurrentCommand() const;
    bool IsCommandPressedAndEnabled(int command) const;
    bool IsPressed(int command) const { return State(command) & kPressed; }
    bool IsEnabled(int command) const { return State(command) & kEnabled; }
    // The lowest pressed command of the range, 0 when none.
    int FindPressedCommand(int first, int last) const;
    static bool IsStandaloneCommand(int command);
    std::uint8_t State(int command) const;
    int BarOfCommand(int command) const { return State(command) & kBarMask; }
    int LastNoteOrRest() const { return m_lastNoteOrRest; }
    PaletteCustomValues& CustomValues() { return m_custom; }

    // --- changing the state ---
    // Makes a palette command current or releases it; any other id only refreshes the cursor
    // and answers false.
    bool SelectCommand(int command);
    // Clears the pressed bit of the latching commands, or of all of them.
    void ReleaseButtons(bool all);
    std::uint32_t SetEditMode(std::uint32_t mask, std::uint32_t bits);
    void SnapshotState();
    void RestoreState();
    std::uint32_t SavedMode() const { return m_savedMode; }
    void PressInRange(int first, int last, int command);
    void EnableRangeIfAnyPressed(int first, int last, int from, int to);
    void ToggleLatching(int command);
    void OpenSymbolOptions(int command);

    // --- cursor ---
    // Chooses the mode cursor for the edit mode and the command: its id (kCursorArrow for the
    // system arrow, with the 0x4 mode bit set when nothing else resulted).
    int ApplyModeCursor(int command, int grab);
    int RefreshModeCursor(int grab) { return ApplyModeCursor(GetCurrentCommand(), grab); }
    int ModeCursor() const { return m_modeCursor; }
    int CursorCommand() const { return m_cursorCommand; }

    // --- bars and their layout ---
    int TogglePaletteBar(int barId);
    void ShowAllBars(bool show);
    void ShowRehearsalButtons(int rerow);
    void LoadDefaultLayout();
    int SaveBarLayout(int store);
    void PersistLayout(int write);
    std::uint32_t BarPosition(int bar) const { return m_barPositions[std::size_t(bar)]; }
    void SetBarPosition(int bar, std::uint32_t packed) { m_barPositions[std::size_t(bar)] = packed; }
    int RecycleBar() const { return m_recycleBar; }
    void SetRecycleBar(int barId) { m_recycleBar = barId; }
    // The bar's column count from its packed position; a stored 0 reads as the default 2.
    static int ColumnsOf(std::uint32_t packed);
    // The button styles of every command on its bar, from the state bytes.
    void RefreshButtonStyles();

private:
    std::uint8_t& StateRef(int command) { return m_state[std::size_t(command - kFirstPaletteCommand)]; }
    bool BarVisible(int bar) const { return m_host && m_host->IsBarVisible(bar); }

    std::uint32_t m_editMode = edit_mode::kInsert;
    std::array<std::uint32_t, kPaletteBarCount> m_barPositions{};
    int m_modeCursor = kCursorArrow;
    int m_cursorCommand = 0;
    std::uint32_t m_savedMode = 0;
    int m_savedCommand = 0, m_savedBeam = 0, m_savedDot = 0;
    int m_lastNoteOrRest = kNote1_4;
    int m_recycleBar = 0;
    std::array<std::uint8_t, kPaletteCommandCount> m_state{};
    PaletteCustomValues m_custom;
    PaletteBarHost* m_host = nullptr;
    SymbolOptionDialogs* m_dialogs = nullptr;
    PaletteCursorLibrary* m_cursors = nullptr;
    void notify(bool commandChosen);
    std::vector<std::pair<int, std::function<void(bool)>>> m_listeners;
    int m_nextListener = 1;
};

// The one palette state of the program.
PaletteManager& paletteManager();

}  // namespace view
