/*
 * Turns palette clicks and mode changes into one state byte per command, a mode word, a cursor id
 * and bar positions packed into 32 bits. SelectCommand is the main path: it shows the command's
 * bar, flips its pressed bit, updates the beam buttons, then passes the result to the button
 * styles, option dialogs, cursor and listeners. SnapshotState and RestoreState replay a choice
 * through that same path. Bars are reached through the host interface, and most bar methods return
 * at once without one. Packed positions do not follow the windows by themselves: SaveBarLayout(1)
 * reads them, so it belongs before PersistLayout(1).
 */
#include "view/palette_manager.h"

#include <algorithm>

#include "platform/app_settings.h"
#include "platform/settings.h"

namespace view {
namespace {

using namespace edit_mode;

constexpr std::uint32_t kSettingOpenAtStartup = 269;  // "ControlBars\nOpenAtStartup\n1"
constexpr std::uint32_t kSettingBarPositions = 6;     // "ControlBars\nPalettes\n0", 44 bytes
constexpr int kDefaultColumns = 2;
constexpr int kStackStep = 16;  // a bar shown on another one's place moves this far right and down
constexpr int kNoteStemDownOffset = 2048;
constexpr int kChangeOffset = 256, kDeleteByGroupOffset = 512;
constexpr int kBeamCursorOffset[3] = {768, 832, 896};  // Right, Middle, Left Beam
constexpr int kLetterCursorOffset = 26;

std::vector<int> span(int first, int last) {
    std::vector<int> v;
    for (int c = first; c <= last; ++c) v.push_back(c);
    return v;
}
std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// The order of the entries is the bar index used in the state bytes, the packed positions and the
// stored layout, so moving an entry changes what a stored layout means.
std::array<PaletteBarInfo, kPaletteBarCount> makeBars() {
    std::vector<int> text = {kText, kLyric, kGuitarChord, kEditShapeCommand};
    // Number and letter buttons alternate, so the two of a pair sit side by side in the list;
    // ShowRehearsalButtons shows one of each pair and hides the other.
    for (int k = 0; k < 10; ++k) {
        text.push_back(kRehearsal1 + k);
        text.push_back(kRehearsalA + k);
    }
    text.insert(text.end(), {16534, 16535, 16532, 16533, 16549, 16550, 16551});
    return {{
        {"Notes", join({span(16400, 16409), {16410, 16412, 16411, 16413, 16432, 16433, 16414, 16415}, span(16416, 16421)}),
         0, 0, 2, true},
        {"Rests", join({{16431}, span(16422, 16430), {16432, 16433}}), 0, 316, 2, true},
        {"Articulations",
         join({{16436, 16399, 16548, 16439, 16434, 16435, 16437, 16438, 16440, 16416, 16418, 16420}, span(16441, 16446),
               {16556, 16557}}),
         58, 74, 2, false},
        {"Clefs", join({{16447, 16448, 16450, 16451, 16449, 16553}, span(16452, 16455), {16546, 16547}}), 116, 74, 2,
         false},
        {"Barlines & Repeats",
         {16456, 16457, 16459, 16460, 16461, 16458, 16468, 16469, 16473, 16465, 16463, 16470, 16462, 16464, 16559, 16560,
          16467, 16466, 16471, 16472},
         0, 478, 2, true},
        {"Signatures",
         join({span(16474, 16481), {16497, 16482, 16490, 16483, 16491, 16484, 16492, 16485, 16493, 16486, 16494, 16487,
                                    16495, 16488, 16496, 16489}}),
         174, 74, 2, false},
        {"Rhythmic Groups", join({span(16498, 16502), {16561, 16503}}), 58, 332, 2, false},
        {"Dynamics", join({span(16504, 16507), {16554}, span(16508, 16511), {16558}, span(16512, 16515), {16555, 16516, 16517}}),
         232, 74, 1, false},
        {"Tempo", join({span(16518, 16527), {16552, 16528}}), 290, 74, 1, false},
        {"Text and Tools", text, 365, 74, 2, false},
        {"Reserved", {16572}, 488, 74, 2, false},
    }};
}

// Bit 31 holds visible, bits 24-30 the columns, bits 12-23 y and bits 0-11 x. Clefs at x 116, y 74
// with 2 columns, hidden, packs to 0x0204A074. Coordinates outside 0-4095 wrap, so callers clamp
// negative ones first.
std::uint32_t pack(int x, int y, int columns, bool visible) {
    return (visible ? PaletteManager::kVisibleBit : 0u) | std::uint32_t(columns & 0x7F) << 24 |
           std::uint32_t(y & 0xFFF) << 12 | std::uint32_t(x & 0xFFF);
}
int xOf(std::uint32_t p) { return int(p & 0xFFF); }
int yOf(std::uint32_t p) { return int(p >> 12 & 0xFFF); }

// Read from the settings at each call, so a changed option reaches the cursor at its next refresh,
// while the buttons change only when ShowRehearsalButtons runs.
bool lettersShown() { return (platform::programSettings().enfView.u8(174) & 1) != 0; }
bool recycleOption() { return (platform::programSettings().enfView.u8(0) & 0x10) != 0; }

// Notes and rests shorter than the double whole keep a dot when chosen.
bool keepsDot(int command) {
    return (command >= kNote2_1 + 1 && command <= kNote1_128) || (command >= kRest2_1 + 1 && command <= kRest1_128);
}

}  // namespace

const std::array<PaletteBarInfo, kPaletteBarCount>& PaletteBarTable() {
    static const auto bars = makeBars();
    return bars;
}

std::uint32_t DefaultBarPosition(int bar) {
    const PaletteBarInfo& b = PaletteBarTable()[std::size_t(bar)];
    return pack(b.x, b.y, b.columns, b.visible);
}

PaletteManager::PaletteManager() {
    // Each command belongs to the first bar that shows it, but Dot and Double Dot to "Rests".
    m_state.fill(0);
    // Walks the bars from last to first, so that for a command listed on several bars the lowest
    // bar index is written last and stays. Listed ids that are no palette commands are skipped, as
    // they have no state byte.
    for (int bar = kPaletteBarCount - 1; bar >= 0; --bar)
        for (int c : PaletteBarTable()[std::size_t(bar)].buttons)
            if (IsPaletteCommand(c)) StateRef(c) = std::uint8_t(bar);
    StateRef(kDot) = StateRef(kDoubleDot) = 1;
    for (int c = kFirstPaletteCommand; c <= kLastPaletteCommand; ++c) StateRef(c) |= kLatching | kEnabled;
    // The range from kRightBeam to kGraceNote starts as bar 0, not latching and disabled;
    // SelectCommand enables it once a short enough note is pressed.
    for (int c = kRightBeam; c <= kGraceNote; ++c) StateRef(c) = 0;
    StateRef(kParenthesis) = kEnabled;
    StateRef(kLastPaletteCommand) = kLatching | 10;
    // Gives RestoreState a defined target even if it runs before the first explicit snapshot.
    SnapshotState();
}

// Answers 0 for an id outside the palette range, so the queries built on it accept any id.
// StateRef has no such check and needs a palette command.
std::uint8_t PaletteManager::State(int command) const {
    return IsPaletteCommand(command) ? m_state[std::size_t(command - kFirstPaletteCommand)] : 0;
}

int PaletteManager::GetCurrentCommand() const {
    for (int c = kFirstPaletteCommand; c <= kLastPaletteCommand; ++c)
        if ((State(c) & (kLatching | kPressed)) == (kLatching | kPressed))
            return c >= kRehearsalA && c <= kRehearsalJ ? c - kRehearsalA + kRehearsal1 : c;
    return 0;
}

bool PaletteManager::IsCommandPressedAndEnabled(int command) const {
    return (State(command) & (kPressed | kEnabled)) == (kPressed | kEnabled);
}

int PaletteManager::FindPressedCommand(int first, int last) const {
    for (int c = first; c <= last; ++c)
        if (State(c) & kPressed) return c;
    return 0;
}

bool PaletteManager::IsStandaloneCommand(int command) {
    return command != kTie && command != kMultipleTie && command != kMultiMeasureRest && command != kDot &&
           command != kDoubleDot;
}

// A toggle: choosing a command that is already pressed releases it, and the listeners are told in
// both cases.
bool PaletteManager::SelectCommand(int command) {
    if (!IsPaletteCommand(command)) {
        RefreshModeCursor(0);
        return false;
    }
    const int bar = BarOfCommand(command);
    // TogglePaletteBar would hide a visible bar, hence the test first. The dots are exempt because
    // they are listed on the Notes bar as well, while their state byte names Rests.
    if (m_host && !BarVisible(bar) && command != kDot && command != kDoubleDot) TogglePaletteBar(kFirstPaletteBarId + bar);
    ToggleLatching(command);
    // Does nothing for commands outside the beam range. Within it, the toggle above may have left
    // two beams pressed, and this reduces them to the one just chosen.
    PressInRange(kRightBeam, kLeftBeam, command);
    // With a beam pressed, the grace button follows the same notes as the beams, 1/8 to 1/128.
    // Without one it needs a note from 1/8 to 1/32, so a 1/64 note enables the beams but not the
    // grace button.
    if (FindPressedCommand(kRightBeam, kLeftBeam)) {
        EnableRangeIfAnyPressed(kNote1_8, kNote1_128, kRightBeam, kGraceNote);
    } else {
        EnableRangeIfAnyPressed(kNote1_8, kNote1_128, kRightBeam, kLeftBeam);
        EnableRangeIfAnyPressed(kNote1_8, kNote1_32, kGraceNote, kGraceNote);
    }
    RefreshButtonStyles();
    // Must follow the toggle, since a dialog opens only for a command that ended up pressed.
    OpenSymbolOptions(command);
    RefreshModeCursor(0);
    if (IsNoteCommand(command) || IsRestCommand(command)) m_lastNoteOrRest = command;
    notify(true);
    return true;
}

// Latching commands form one exclusive group: choosing one releases the others, apart from the dot
// combinations. A command without the latching bit flips alone and leaves the group untouched. The
// loop skips the command itself, so the state read at the start is still valid at the end.
void PaletteManager::ToggleLatching(int command) {
    const std::uint8_t before = State(command);
    if (before & kLatching) {
        const bool isDot = command == kDot || command == kDoubleDot;
        for (int i = kFirstPaletteCommand; i <= kLastPaletteCommand; ++i) {
            if (i == command || (State(i) & (kLatching | kPressed)) != (kLatching | kPressed)) continue;
            const bool iDot = i == kDot || i == kDoubleDot;
            if (iDot && keepsDot(command) && (before & kPressed)) continue;
            // Pressing a dot leaves the note or rest it applies to pressed. Both are then latching
            // and pressed, and GetCurrentCommand answers the lower id.
            if (isDot && keepsDot(i)) continue;
            StateRef(i) &= std::uint8_t(~kPressed);
        }
    }
    // Flips the pressed bit and keeps the bar, enabled and latching bits: 0xC1 (latching, enabled,
    // bar 1) becomes 0xE1, and 0xE1 becomes 0xC1 again.
    StateRef(command) = std::uint8_t((before & ~kPressed) | (~before & kPressed));
}

// Needs the command's pressed bit already set, so it runs after ToggleLatching. A command just
// released returns early, which lets the group end up with nothing pressed.
void PaletteManager::PressInRange(int first, int last, int command) {
    if ((State(command) & kLatching) || !(State(command) & kPressed) || command < first || command > last) return;
    for (int c = first; c <= last; ++c) StateRef(c) &= std::uint8_t(~kPressed);
    StateRef(command) |= kPressed;
}

// Changes the enabled bits alone. A beam can therefore stay pressed while disabled, which is why
// ApplyModeCursor asks for pressed and enabled together.
void PaletteManager::EnableRangeIfAnyPressed(int first, int last, int from, int to) {
    const bool any = FindPressedCommand(first, last) != 0;
    for (int c = from; c <= to; ++c) StateRef(c) = std::uint8_t(any ? State(c) | kEnabled : State(c) & ~kEnabled);
}

// With false, buttons that do not latch, such as the beams and kParenthesis, keep their pressed
// bit.
void PaletteManager::ReleaseButtons(bool all) {
    for (int c = kFirstPaletteCommand; c <= kLastPaletteCommand; ++c)
        if (all || (State(c) & kLatching)) StateRef(c) &= std::uint8_t(~kPressed);
}

// The bits are not limited to the mask: bits outside it are set too, but never cleared. Listeners
// run before the return, so the answer includes changes they made to the mode.
std::uint32_t PaletteManager::SetEditMode(std::uint32_t mask, std::uint32_t bits) {
    const std::uint32_t before = m_editMode;
    m_editMode = (m_editMode & ~mask) | bits;
    if (m_editMode != before) notify(false);
    return m_editMode;
}

int PaletteManager::AddListener(std::function<void(bool)> listener) {
    m_listeners.emplace_back(m_nextListener, std::move(listener));
    return m_nextListener++;
}

// Ids count up from 1 and are not handed out twice, so an id that was already removed matches
// nothing here.
void PaletteManager::RemoveListener(int id) {
    std::erase_if(m_listeners, [id](const auto& l) { return l.first == id; });
}

void PaletteManager::notify(bool commandChosen) {
    // A listener may add or remove listeners.
    const auto listeners = m_listeners;
    // The copy also means that a listener removed by an earlier one in this round is still called
    // once more, and an added one is first called in the next round.
    for (const auto& l : listeners) l.second(commandChosen);
}

// Saves the mode bits but not the other flags of the edit mode, so a later restore leaves those as
// they are by then.
void PaletteManager::SnapshotState() {
    m_savedCommand = GetCurrentCommand();
    m_savedBeam = FindPressedCommand(kRightBeam, kLeftBeam);
    m_savedDot = FindPressedCommand(kDot, kDoubleDot);
    m_savedMode = m_editMode & kModeMask;
}

void PaletteManager::RestoreState() {
    // Written directly instead of through SetEditMode, so no mode change is announced; the
    // listeners hear of the commands chosen below. The flag keeps those choices from opening the
    // option dialogs again.
    m_editMode = (m_editMode & ~kModeMask) | m_savedMode | kNoOptionDialogs;
    // SelectCommand toggles, so everything must be released first; a saved command still pressed
    // would otherwise be switched off.
    ReleaseButtons(true);
    SelectCommand(m_savedCommand);
    if (m_savedBeam) SelectCommand(m_savedBeam);
    // If a dot alone was pressed, it was also the saved command and is pressed again by now; a
    // second SelectCommand would release it.
    if (m_savedDot && !FindPressedCommand(kDot, kDoubleDot)) SelectCommand(m_savedDot);
    m_editMode &= ~kNoOptionDialogs;
}

void PaletteManager::OpenSymbolOptions(int command) {
    if ((m_editMode & kNoOptionDialogs) || (State(command) & (kLatching | kPressed)) != (kLatching | kPressed)) return;
    if (!m_dialogs) return;
    PaletteCustomValues& v = m_custom;
    if (command == kMultiMeasureRest) {
        // The dialogs edit int copies, so a Cancel leaves the stored values alone whatever the
        // dialog wrote into its arguments.
        int count = v.measureRestCount;
        if (m_dialogs->EditMultiMeasureRest(count)) v.measureRestCount = std::uint16_t(count);
    } else if (command == kCustomTimeSignature) {
        int n = v.timeNumerator, d = v.timeDenominator;
        if (m_dialogs->EditTimeSignature(n, d)) v.timeNumerator = std::uint16_t(n), v.timeDenominator = std::uint16_t(d);
    } else if (command == kCustomRhythmicGroup) {
        int n = v.groupDivisions, d = v.groupValue;
        if (m_dialogs->EditRhythmicGroup(n, d)) v.groupDivisions = std::uint16_t(n), v.groupValue = std::uint16_t(d);
    }
}

// The order of the tests is the priority: chord beats zoom, zoom beats paste, and a palette
// command counts only when none of the modes above it is set. kCursorOverImage is cleared at the
// start and set again for zoom and for the arrow fallback.
int PaletteManager::ApplyModeCursor(int command, int grab) {
    m_editMode &= ~kCursorOverImage;
    m_cursorCommand = command;
    int cursor = 0;
    // Survives only if no mode below claims the cursor, since the command branch is skipped for
    // command 0.
    if ((m_editMode & kShowHidden) && command == 0) cursor = kCursorShowHidden;
    const std::uint32_t e = m_editMode;
    if (e & kChord) {
        cursor = kCursorChord;
    } else if (e & kZoom) {
        cursor = kCursorZoom;
        m_editMode |= kCursorOverImage;
    } else if (e & (kPaste | kPasteReplace)) {
        cursor = kCursorPaste;
    } else if (e & (kSelect | kSelectRight)) {
        cursor = kCursorSelect;
    } else if (e & kDeleteAny) {
        cursor = kCursorDeleteAny;
    } else if (e & (kProperties | kVoicePick)) {
        cursor = kCursorArrow;
    } else if (e & kHand) {
        cursor = grab ? kCursorHandGrab : kCursorHand;
    } else if (e & kEditShape) {
        cursor = kCursorEditShape;
    } else if (command != 0) {
        // The id is built by adding variant offsets to the command. An eighth note in change mode
        // with the first beam button pressed and enabled gives kNote1_8 + 256 + 768.
        int id = command;
        if ((e & kChange) || ((e & kInsert) && command == kLyric))
            id += kChangeOffset;
        else if (e & kDeleteByGroup)
            id += kDeleteByGroupOffset;
        if (command >= kNote1_4 - 1 && command <= kNote1_128 && (e & kInsert) && (e & kStemDown))
            id += kNoteStemDownOffset;
        if (command >= kNote1_8 && command <= kNote1_128)
            for (int b = 0; b < 3; ++b)
                if (IsCommandPressedAndEnabled(kRightBeam + b)) {
                    id += kBeamCursorOffset[b];
                    break;
                }
        const auto inRange = [id](int first) { return id >= first && id <= first + 9; };
        // Tested after the variant offsets, so the shifted number ranges are checked as well:
        // kRehearsal1 + 2 under delete by group becomes kRehearsal1 + 2 + 512 + 26.
        if (lettersShown() && (inRange(kRehearsal1) || inRange(kRehearsal1 + kDeleteByGroupOffset) ||
                               inRange(kRehearsal1 + kChangeOffset)))
            id += kLetterCursorOffset;
        // Kept even when the library lacks the cursor, so CursorCommand can name a variant while
        // ModeCursor is the arrow.
        m_cursorCommand = id;
        if (m_cursors && m_cursors->HasCursor(id & 0xFFFF)) cursor = id & 0xFFFF;
    }
    if (cursor == 0) {
        cursor = kCursorArrow;
        m_editMode |= kCursorOverImage;
    }
    m_modeCursor = cursor;
    return cursor;
}

void PaletteManager::RefreshButtonStyles() {
    if (!m_host) return;
    // Reports each command once, for the bar in its state byte, even when the table lists it on
    // several bars.
    for (int c = kFirstPaletteCommand; c <= kLastPaletteCommand; ++c)
        m_host->SetButtonStyle(BarOfCommand(c), c, State(c) & kPressed, State(c) & kEnabled);
}

// --- bars ---

int PaletteManager::ColumnsOf(std::uint32_t packed) {
    const int c = int(packed >> 24 & 0x7F);
    return c > 0 ? c : kDefaultColumns;
}

int PaletteManager::TogglePaletteBar(int barId) {
    const int bar = barId - kFirstPaletteBarId;
    if (!m_host || bar < 0 || bar >= kPaletteBarCount) return 1;
    if (m_host->IsBarVisible(bar)) {
        m_host->ShowBar(bar, false);
        return 1;
    }
    // Without a bar named through SetRecycleBar, the visible bar with the highest index is taken.
    if (m_recycleBar == 0)
        for (int n = kPaletteBarCount - 1; n >= 0; --n)
            if (m_host->IsBarVisible(n)) {
                m_recycleBar = kFirstPaletteBarId + n;
                break;
            }
    if (m_host->ShiftCtrlBeep()) m_recycleBar = 0;
    if (m_recycleBar != 0 && m_recycleBar != barId && recycleOption()) {
        const int other = m_recycleBar - kFirstPaletteBarId;
        // The place is read before the bar is hidden, and the new bar is moved there before it is
        // shown.
        const platform::Rect r = m_host->BarFrameRect(other);
        m_host->ShowBar(other, false);
        m_host->FloatBar(bar, {r.left, r.top});
    } else {
        const platform::Rect own = m_host->BarFrameRect(bar);
        int x = own.left, y = own.top;
        // Steps away from bars with the same top left corner. From (58, 74), with visible bars at
        // (58, 74) and (74, 90), the bar ends at (90, 106). The restart terminates because the
        // position only grows, so a bar can match at most once.
        for (int n = 0; n < kPaletteBarCount; ++n) {
            if (n == bar || !m_host->IsBarVisible(n)) continue;
            const platform::Rect r = m_host->BarFrameRect(n);
            if (r.left == x && r.top == y) {
                x += kStackStep, y += kStackStep;
                n = -1;  // scan again from the first bar
            }
        }
        if (x != own.left || y != own.top) m_host->FloatBar(bar, {x, y});
    }
    m_host->ShowBar(bar, true);
    // A recycle bar serves a single showing; hiding a bar returns earlier and leaves it set.
    m_recycleBar = 0;
    return 1;
}

void PaletteManager::ShowAllBars(bool show) {
    if (!m_host) return;
    // Leaves out the last bar, the one titled Reserved.
    for (int n = 0; n < kPaletteBarCount - 1; ++n) m_host->ShowBar(n, show);
}

void PaletteManager::ShowRehearsalButtons(int rerow) {
    if (!m_host) return;
    constexpr int kTextBar = 9;
    const bool letters = lettersShown();
    // Moves a pressed mark to its counterpart in the other set; both latch, so selecting the new
    // button releases the old one. The loop keeps reading the outgoing set and does not carry the
    // mark twice.
    for (int k = 0; k < 10; ++k) {
        const int number = kRehearsal1 + k, letter = kRehearsalA + k;
        const bool carried = IsPressed(letters ? number : letter);
        m_host->SetButtonVisible(kTextBar, number, !letters);
        m_host->SetButtonVisible(kTextBar, letter, letters);
        if (carried) SelectCommand(letters ? letter : number);
    }
    if (rerow) m_host->SetBarColumns(kTextBar, ColumnsOf(m_barPositions[kTextBar]));
    if (m_host->IsBarVisible(kTextBar)) {
        const platform::Rect r = m_host->BarFrameRect(kTextBar);
        m_host->FloatBar(kTextBar, {r.left, r.top});
    }
}

// Shifts the defaults by the work area's origin: with a left edge at 60, x 116 becomes 176.
// Columns and the visible bit pass through unchanged, and without a host the shift is 0.
void PaletteManager::LoadDefaultLayout() {
    const platform::Rect w = m_host ? m_host->WorkArea() : platform::Rect{};
    for (int n = 0; n < kPaletteBarCount; ++n) {
        const std::uint32_t p = DefaultBarPosition(n);
        m_barPositions[std::size_t(n)] =
            (p & 0xFF000000u) | std::uint32_t((yOf(p) + w.top) & 0xFFF) << 12 | std::uint32_t((xOf(p) + w.left) & 0xFFF);
    }
}

// Non-zero reads the windows into the packed positions; 0 applies the positions to the windows.
int PaletteManager::SaveBarLayout(int store) {
    if (!m_host) return 1;
    const platform::Rect w = m_host->WorkArea();
    for (int n = 0; n < kPaletteBarCount; ++n) {
        std::uint32_t& p = m_barPositions[std::size_t(n)];
        if (store) {
            const platform::Rect f = m_host->BarFrameRect(n);
            // The count of a bar restored from a stored 0 was read as the default; keep what shows.
            p = pack(std::max(f.left, 0), std::max(f.top, 0), ColumnsOf(p), m_host->IsBarVisible(n));
            continue;
        }
        m_host->SetBarColumns(n, ColumnsOf(p));
        const int x = xOf(p), y = yOf(p);
        m_host->FloatBar(n, {x, y});
        m_host->ShowBar(n, (p & kVisibleBit) != 0);
        // Measured after the columns are set, because they decide the frame size. A bar may reach
        // below the work area by half its height: with a bottom of 1040 and a height of 200, y
        // ends at 940 at most. The packed position keeps the unclamped value.
        const platform::Rect f = m_host->BarFrameRect(n);
        const int x2 = std::min(std::max(x, w.left), w.right - f.width());
        const int y2 = std::min(std::max(y, w.top), w.bottom - f.height() / 2);
        if (x2 != x || y2 != y) m_host->FloatBar(n, {x2, y2});
    }
    return 1;
}

void PaletteManager::PersistLayout(int write) {
    std::array<std::uint8_t, 4 * kPaletteBarCount> bytes{};
    if (write) {
        platform::SetSettingInt(kSettingOpenAtStartup, (m_editMode & kOpenAtStartup) ? 1 : 0);
        // Low byte first, independent of the machine's byte order: 0x0204A074 is stored as 74 A0
        // 04 02.
        for (int n = 0; n < kPaletteBarCount; ++n)
            for (int b = 0; b < 4; ++b) bytes[std::size_t(4 * n + b)] = std::uint8_t(m_barPositions[std::size_t(n)] >> (8 * b));
        platform::SetSettingBinary(kSettingBarPositions, bytes);
        return;
    }
    SetEditMode(kOpenAtStartup, platform::GetSettingInt(kSettingOpenAtStartup) ? kOpenAtStartup : 0);
    // The buffer is filled with the default layout before the setting is read into it.
    LoadDefaultLayout();
    for (int n = 0; n < kPaletteBarCount; ++n)
        for (int b = 0; b < 4; ++b) bytes[std::size_t(4 * n + b)] = std::uint8_t(m_barPositions[std::size_t(n)] >> (8 * b));
    platform::GetSettingBinary(kSettingBarPositions, bytes);
    for (int n = 0; n < kPaletteBarCount; ++n) {
        std::uint32_t p = 0;
        for (int b = 0; b < 4; ++b) p |= std::uint32_t(bytes[std::size_t(4 * n + b)]) << (8 * b);
        // Without the startup option the bars keep their places and columns but start hidden.
        if (!(m_editMode & kOpenAtStartup)) p &= ~kVisibleBit;
        m_barPositions[std::size_t(n)] = p;
    }
}

PaletteManager& paletteManager() {
    static PaletteManager manager;
    return manager;
}

}  // namespace view
