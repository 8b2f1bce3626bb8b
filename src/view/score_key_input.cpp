#include "view/score_key_input.h"

#include <Qt>
#include <array>
#include <cstring>

#include "view/palette_commands.h"
#include "view/palette_manager.h"

namespace view {

namespace {

using namespace edit_mode;

constexpr char kShortcutLetters[] = "123456789ABCDFGHILOPRSTUVXYZ";
constexpr std::array<int, 28> kPlainTable = {
    16401, 16402, 16403, 16404, 16405, 16406, 16407, 16408, 16400,  // 1-9
    32850, 32895, 32845, 32848, 32880, 32900, 32936, 16456, 61472,  // A B C D F G H I L
    32855, 16510, 16425, 32837, 16499, 32853, 32849, 32878, 32901, 32879};  // O P R S T U V X Y Z
constexpr std::array<int, 3> kCtrlTable = {16420, 16418, 16416};
constexpr std::array<int, 6> kShiftTable = {16423, 16424, 16425, 16426, 16427, 16428};
// Shift held: Change mode with the chord bit; this mask leaves Edit Shape alone.
constexpr std::uint32_t kShiftModeMask = 0x303FF8, kShiftModeBits = kChange | kChord;

int shortcutIndex(int key) {
    if (key < Qt::Key_0 || key > Qt::Key_Z) return -1;
    const char* at = std::strchr(kShortcutLetters, char(key));
    return at && *at ? int(at - kShortcutLetters) : -1;
}

bool isRangeKey(const ViewKey& k) { return k.key == Qt::Key_M || (k.key == Qt::Key_Minus && k.keypad); }

}  // namespace

int ShortcutCommand(const ViewKey& key) {
    const int index = shortcutIndex(key.key);
    if (index < 0) return 0;
    // Keypad digits count as digits; the keypad has no letters.
    if (key.keypad && index > 8) return 0;
    if (key.shift) return index < int(kShiftTable.size()) ? kShiftTable[std::size_t(index)] : 0;
    if (key.ctrl) return index < int(kCtrlTable.size()) ? kCtrlTable[std::size_t(index)] : 0;
    return kPlainTable[std::size_t(index)];
}

ViewKeyAnswer ScoreKeyInput::KeyDown(const ViewKey& key) {
    ViewKeyAnswer a;
    if (key.key == Qt::Key_Shift) {
        if (!(m_palette.EditMode() & kChord)) {
            m_palette.SnapshotState();
            m_palette.ReleaseButtons(true);
            m_palette.SetEditMode(kShiftModeMask, kShiftModeBits);
            m_palette.RefreshModeCursor(0);
        }
        a.handled = true;
        return a;
    }
    if (isRangeKey(key)) {
        if (!key.autoRepeat && !key.alt) m_rangeKey = true;
        a.handled = true;
        return a;
    }
    if (key.key == Qt::Key_Tab) {
        m_staffHeld = true;
        a.handled = true;
        return a;
    }
    if (key.key >= Qt::Key_F2 && key.key <= Qt::Key_F9) {
        a.showBar = 16384 + (key.key - Qt::Key_F2 + 1);
        a.handled = true;
        return a;
    }
    if (shortcutIndex(key.key) >= 0) {
        a.command = ShortcutCommand(key);
        a.handled = true;
    }
    return a;
}

void ScoreKeyInput::KeyUp(const ViewKey& key) {
    if (key.key == Qt::Key_Shift && (m_palette.EditMode() & kChord)) {
        if (m_palette.FindPressedCommand(16504, 16505) || m_palette.FindPressedCommand(16423, 16428)) {
            // A hairpin or rest chosen with Shift held stays chosen, in the mode from before.
            m_palette.SetEditMode(kModeMask, m_palette.SavedMode());
            m_palette.RefreshModeCursor(0);
        } else {
            m_palette.RestoreState();
            m_palette.RefreshModeCursor(0);
        }
        return;
    }
    if (isRangeKey(key) && !key.alt && !key.autoRepeat) m_rangeKey = false;
    if (key.key == Qt::Key_Tab && !key.autoRepeat) m_staffHeld = false;
}

}  // namespace view
