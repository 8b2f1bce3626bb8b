#include "view/score_mouse.h"

#include <climits>
#include <cstdlib>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "midi/document/mid_doc.h"
#include "model/area_selection.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/voice_tables.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"
#include "view/voice_pick.h"

namespace view {
namespace {

using namespace edit_mode;
using store::kEditRow;
// Bits of the press's track style.
constexpr int kTrackBand = 0x01, kTrackInserts = 0x08, kTrackVoicePick = 0x20;

bool contains(const platform::Rect& r, platform::Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Notes sounded at once (MIDI thru, a preview) take the instrument of the editing staff: the port
// and channel of its first voice, or the sender's own channel while the voice has none yet.
void targetDirectNotes(model::ScoreModel& m) {
    store::ScoreContext* ctx = m.GetContext();
    const store::StaffLayoutEntryRef entry =
        conversion::StaffLayoutEntryOf(*ctx, kEditRow, store::CurrentStaffIndex(*ctx, kEditRow));
    midi::CMidDoc* doc = entry ? conversion::GetLinkedMidiDoc(m.GetHeader(), ctx) : nullptr;
    if (!doc) return;
    constexpr int kUnassigned = 255, kOwnChannel = -1;
    store::VoiceSettingsView voice;
    const bool assigned = store::GetVoiceSettingsView(*ctx, kEditRow, entry.partStaffRef(), 0, voice) &&
                          voice.port != kUnassigned && voice.channel != kUnassigned;
    doc->SetCurrentChannel(assigned ? voice.port : kOwnChannel, assigned ? voice.channel : kOwnChannel);
}

}  // namespace

int ScoreMouseController::ActivateStaffAtPoint(int pageNumber, platform::Point p) {
    if (!m_model.GetContext() || pageNumber < 1) return -1;
    const std::uint32_t before = m_model.GetPackedCursorPosition(kEditRow);
    model::ScoreScanner scanner(&m_model, kEditRow);
    const int located = scanner.LocatePage(pageNumber - 1);
    if (located < 0) return -1;
    const int part = located >> 16, page = located & 0xFFFF;
    if (m_model.SelectRowPart(kEditRow, part) != store::kLevelScorePart ||
        m_model.SelectRowPage(kEditRow, page) != store::kLevelPage) {
        m_model.SelectPackedPosition(before, kEditRow);
        return -1;
    }
    int bestSystem = -1, bestStaff = -1, bestDistance = INT_MAX;
    for (int s = 0; s < m_model.GetRowSystemCount(kEditRow); ++s) {
        if (m_model.SelectRowSystem(kEditRow, s) != store::kLevelSystem) continue;
        for (int t = 0; t < m_model.GetRowStaffCount(kEditRow); ++t) {
            if (m_model.SelectRowStaff(kEditRow, t) != store::kLevelStaff) continue;
            platform::Rect r;
            if (!m_model.GetStaffRect(kEditRow, &r) || p.x < r.left || p.x >= r.right) continue;
            const int distance = contains(r, p) ? -1 : std::min(std::abs(p.y - r.top), std::abs(p.y - r.bottom));
            if (distance < bestDistance) bestDistance = distance, bestSystem = s, bestStaff = t;
            if (distance < 0) break;
        }
        if (bestDistance < 0) break;
    }
    if (bestSystem < 0) {
        m_model.SelectPackedPosition(before, kEditRow);
        return -1;
    }
    // Outside every staff the editing staff stays where the pointer last was, so ledger-line
    // notes far above or below it keep to it; only a staff of another page or system gives way
    // to the nearest one.
    if (bestDistance >= 0) {
        const std::uint32_t nearest = std::uint32_t(part) << 24 | std::uint32_t(page) << 16 |
                                      std::uint32_t(bestSystem) << 8;
        if ((before & 0xFFFFFF00u) == nearest) {
            m_model.SelectPackedPosition(before, kEditRow);
            return 0;
        }
    }
    m_model.SelectRowSystem(kEditRow, bestSystem);
    m_model.SelectRowStaff(kEditRow, bestStaff);
    return m_model.GetPackedCursorPosition(kEditRow) != before ? 1 : 0;
}

bool ScoreMouseController::Hover(int pageNumber, platform::Point p, ClickButtons buttons, bool staffHeld) {
    if (!staffHeld && ActivateStaffAtPoint(pageNumber, p) == 1) targetDirectNotes(m_model);
    const bool down = ClickDispatch(m_model, m_palette, buttons).StemDownAtPoint(p);
    m_palette.SetEditMode(kStemDown, down ? kStemDown : 0);
    const std::uint32_t pair = m_palette.EditMode() & (kFlipStem | kStemDown);
    if (pair == m_lastStemPair) return false;
    m_lastStemPair = pair;
    m_palette.RefreshModeCursor(0);
    return true;
}

MouseAnswer ScoreMouseController::Press(int pageNumber, platform::Point p, ClickButtons buttons,
                                        const platform::ZoomRatio& zoom) {
    MouseAnswer answer;
    // A text or lyric being typed is written back before the click moves the editing staff.
    m_model.CommitTextEdit();
    const int command = m_palette.GetCurrentCommand();
    if (ActivateStaffAtPoint(pageNumber, p) < 0) {
        // Beside every staff there is nothing to band or edit, but a press that would start a
        // selecting band still clears the selection, as it does over the music.
        const int style = ClickDispatch(m_model, m_palette, buttons).ButtonDownTrackStyle(command);
        if ((style & kTrackBand) && !(style & kTrackInserts)) {
            platform::Rect cleared;
            if (model::ClearSelection(m_model, kEditRow, &cleared) > 1 || !cleared.isEmpty())
                answer.kind = MouseAnswer::kRedrawAll;
        }
        return answer;
    }
    if (m_rangeKey && (m_palette.EditMode() & kInsert) && IsRangeCommand(command)) {
        platform::Rect stem;
        const int picked = PickRangeStem(p, &stem);
        if (picked < 0) return answer;
        if (picked == 2) {
            answer = EditAtPoint({p.x, p.y, p.x, p.y}, buttons, zoom);
            platform::Rect cleared;
            model::ClearSelection(m_model, kEditRow, &cleared);
            if (answer.kind == MouseAnswer::kRedraw) answer.area = answer.area.united(cleared);
            else if (answer.kind == MouseAnswer::kNone) answer.kind = MouseAnswer::kRedrawAll;
            return answer;
        }
        answer.kind = MouseAnswer::kRedraw;
        answer.area = {stem.left - 2, stem.top - 2, stem.right + 2, stem.bottom + 2};
        return answer;
    }
    m_trackStyle = ClickDispatch(m_model, m_palette, buttons).ButtonDownTrackStyle(command);
    const std::uint32_t e = m_palette.EditMode();
    if (e & kZoom) {
        answer.kind = buttons.right ? MouseAnswer::kZoomOut : MouseAnswer::kZoomIn;
        return answer;
    }
    if (e & kSelect) m_palette.SetEditMode(kModeMask, buttons.right ? kSelect | kSelectRight : kSelect);
    if (m_trackStyle & kTrackVoicePick) {
        if (!ApplyVoiceAtPoint(m_model, p, PickVoiceOf(m_model))) return answer;
        // The staff with what stands above and below it.
        platform::Rect staff;
        m_model.GetStaffRect(kEditRow, &staff);
        const int h = staff.height();
        answer.kind = MouseAnswer::kRedraw;
        answer.area = {staff.left, staff.top - 2 * h, staff.right, staff.bottom + 2 * h};
        answer.edited = true;
        return answer;
    }
    // Bands and the drag tools start here in their own trackers; a plain press edits.
    if (m_trackStyle & 1) return answer;
    return EditAtPoint({p.x, p.y, p.x, p.y}, buttons, zoom);
}

bool ScoreMouseController::IsRangeCommand(int command) {
    for (int c : {16504, 16505, 16436, 16440, 16506, 16507, 16546, 16547})
        if (c == command) return true;
    return false;
}

int ScoreMouseController::PickRangeStem(platform::Point p, platform::Rect* area) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return -1;
    // A range is picked within one staff: with a selection elsewhere on the page nothing is taken.
    const bool pageHolds = store::CurrentPageBlock(*ctx, kEditRow).flags() & model::kPageHoldsSelection;
    if (pageHolds && !((store::CurrentSystemBlock(*ctx, kEditRow).flags() & model::kSystemPartlySelected) &&
                       (m_model.GetRowStaffBlock(kEditRow).flags() & model::kStaffHoldsSelection)))
        return -1;
    int nowSelected = 0;
    const int stem = model::ToggleStemSelectionAtPoint(m_model, p, &nowSelected);
    if (stem < 0) return -1;
    if (area) *area = model::RecordPageRect(m_model, kEditRow, stem);
    if (!pageHolds) return 1;
    return nowSelected ? 2 : 0;
}

MouseAnswer ScoreMouseController::EditAtPoint(platform::Rect rect, ClickButtons buttons, const platform::ZoomRatio& zoom) {
    MouseAnswer answer;
    ClickDispatch dispatch(m_model, m_palette, buttons);
    if (!dispatch.InsertSymbolWithUndo(m_palette.GetCurrentCommand(), rect, zoom)) return answer;
    answer.edited = true;
    answer.kind = rect.isEmpty() ? MouseAnswer::kRedrawAll : MouseAnswer::kRedraw;
    answer.area = rect;
    if (m_palette.FindPressedCommand(kNote1_8, kNote1_128)) {
        if (m_palette.IsCommandPressedAndEnabled(kRightBeam)) m_palette.SelectCommand(kLeftBeam);
        else if (m_palette.IsCommandPressedAndEnabled(kLeftBeam)) m_palette.SelectCommand(kRightBeam);
    }
    return answer;
}

}  // namespace view
