// The score view's single keys: digits and letters choose palette and document commands, Shift
// held edits chords in Change mode until it is released, M held arms the range insertion, Tab held
// keeps the editing staff where it is and F2 to F9 show palette bars. Plain class over the palette state; the view passes the keys and carries
// out the commands it answers.
#pragma once

#include <cstdint>

namespace view {

class PaletteManager;

// A key as the view got it: a Qt key code and the modifier state.
struct ViewKey {
    int key = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool keypad = false;
    bool autoRepeat = false;
};

// What the view is to do after a key.
struct ViewKeyAnswer {
    int command = 0;     // a command to send through the view's command chain, 0 none
    int showBar = 0;     // a palette bar command (16385-16392) to show a hidden bar, 0 none
    bool handled = false;
};

// The command of a shortcut key (a digit, keypad 1-9 or a letter of the shortcut string) with
// the Shift or Ctrl table when held; 0 when the key or the table has none.
int ShortcutCommand(const ViewKey& key);

class ScoreKeyInput {
public:
    explicit ScoreKeyInput(PaletteManager& palette) : m_palette(palette) {}

    ViewKeyAnswer KeyDown(const ViewKey& key);
    void KeyUp(const ViewKey& key);
    // M or keypad minus is held: the mouse inserts over a range.
    bool RangeKeyDown() const { return m_rangeKey; }
    // Tab is held: the editing staff stays while the pointer crosses other staves.
    bool StaffHeld() const { return m_staffHeld; }
    // The keys are let go unseen (the view lost the focus).
    void ReleaseAll() { m_rangeKey = m_staffHeld = false; }

private:
    PaletteManager& m_palette;
    bool m_rangeKey = false;
    bool m_staffHeld = false;
};

}  // namespace view
