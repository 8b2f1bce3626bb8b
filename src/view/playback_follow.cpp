/*
 * Keeps a score view in step with MIDI playback: follow messages arrive through an event filter on
 * the view, mark or unmark the played note or lyric column in the model's event queue, scroll the
 * view there and repaint the touched area. FollowPlayedNote does this for a single event and moves
 * the view's cursor row to the event's packed position, which the helpers it calls rely on.
 * OnPlaybackHalted empties the queue, repaints what was marked and returns to the last followed
 * position. The follow state is a file-wide variable, so the views share it.
 */
#include "view/playback_follow.h"

#include <QEvent>
#include <algorithm>
#include <array>

#include "conversion/midi_link/midi_link_table.h"
#include "document/ui/score_frame.h"
#include "framework/playback_messages.h"
#include "model/column_cursor.h"
#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "view/score_view.h"

namespace view {
namespace {

int g_followState = kNotFollowing;

// Bit in the results of ComparePackedPosition and MoveCursorToPackedPosition that makes the
// callers here give up on the position.
constexpr int kRefused = 0x8000;
constexpr int kPartOrPageDiffers = 0x40;  // ComparePackedPosition: another page or score part
constexpr int kLevelsMoved = 0x20 | 0x40 | 0x80;
// The low 29 bits of a message word are the position, with the page in bits 16-23 and the score
// part above it; the top three bits carry the lyric line.
constexpr std::uint32_t kPositionMask = 0x1FFFFFFF;
constexpr int kUnmarkedLyricLine = 7;  // a lyric event without a line marks the last slot
constexpr int kRow3 = 3;

class LinkTableFollow final : public FollowLink {
public:
    void Acknowledge(model::ScoreModel& m, std::uint32_t) override {
        conversion::AcknowledgeFollowMessage(m.GetHeader(), m.GetContext());
    }
    bool IsIdle(model::ScoreModel& m) override {
        // A score without a linked MIDI document counts as idle, so the split after playback does
        // not wait for one.
        if (!conversion::HasLinkedMidiDoc(m.GetHeader(), m.GetContext())) return true;
        return conversion::IsLinkedMidiIdle(m.GetHeader(), m.GetContext());
    }
};

QRect toQRect(const platform::Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// The column holding `offset` and, inside it, the stem and note starting there. A position the
// score no longer holds (edited during playback) finds nothing.
struct Enclosing {
    int column = -1;
    int stem = -1;
    int note = -1;
};

// Offsets come from playback and may be stale, so the offset is checked against the stream before
// any record is read. The column is the last one at or before the offset; its stems are then
// searched for a note whose record is the one at the offset.
Enclosing findEnclosingNote(model::ScoreModel& m, int row, int offset) {
    Enclosing found;
    const store::StaffBlockRef block = m.GetRowStaffBlock(row);
    if (!block.data() || !store::streams::isStreamOffset(block, offset)) return found;
    int column = -1;
    for (int off = 0; off >= 0 && off <= offset; off = store::streams::nextTopLevel(block, off)) {
        if (store::streams::isColumnTag(store::loadTag(block.record(off)))) column = off;
        const int next = store::streams::nextTopLevel(block, off);
        if (next < 0 || next > offset) break;
    }
    if (column < 0) return found;
    model::CColumnCursor cursor(&m, row, column);
    // Notes are recognised by record address, which works because cursor and block refer to the
    // same stream and nothing here changes it.
    const std::uint8_t* target = block.record(offset);
    for (int stem = cursor.StemOffset(0); stem >= 0 && stem <= offset; stem = cursor.NextStem()) {
        model::CStemCursor notes(&m, row, stem);
        int note = -1;
        for (const std::uint8_t* n = notes.NoteRecord(0); n; n = notes.NextNote())
            if (n == target) note = offset;
        // An offset that names a stem itself is also a hit, but with note left at -1, which
        // FollowPlayedNote rejects for note events.
        if (stem == offset || note >= 0) {
            found = {column, stem, note};
            return found;
        }
    }
    return found;
}

}  // namespace

int FollowState() { return g_followState; }
void SetFollowState(int state) { g_followState = state; }

FollowLink& defaultFollowLink() {
    static LinkTableFollow link;
    return link;
}

// The view is the QObject parent, so this object is deleted with it and the reference stays valid
// for that time.
PlaybackFollow::PlaybackFollow(CEMFView& view) : QObject(&view), m_view(view), m_link(&defaultFollowLink()) {
    view.installEventFilter(this);
}

bool PlaybackFollow::eventFilter(QObject* watched, QEvent* e) {
    if (watched != &m_view) return false;
    bool handled = false;
    platform::dispatchWindowMessage(e, [&](const platform::WindowMessage& m) { handled = handleMessage(m); });
    // True stops the event from reaching the view; messages not meant for following pass on.
    return handled;
}

bool PlaybackFollow::handleMessage(const platform::WindowMessage& msg) {
    using namespace framework;
    model::ScoreModel* m = m_view.Model();
    switch (msg.id) {
        case kMsgFollowNoteOn:
            // Starts following only from the idle state, so kFollowingUnpaired survives and
            // OnPlaybackHalted can still act on it.
            if (g_followState == kNotFollowing) g_followState = kFollowing;
            [[fallthrough]];
        case kMsgFollowSpanOn:
        case kMsgFollowLyric:
            FollowPlayedNote(msg.wParam, std::uint32_t(msg.lParam), true);
            break;
        case kMsgFollowNoteOff:
        case kMsgFollowSpanOff: FollowPlayedNote(msg.wParam, std::uint32_t(msg.lParam), false); break;
        // Returns without the acknowledgement below, because OnPlaybackHalted sends its own before
        // it asks whether the link is idle.
        case kMsgFollowHalted: OnPlaybackHalted(); return true;
        default: return false;
    }
    // Sent even when the event was ignored, for example for a stale offset.
    if (m) m_link->Acknowledge(*m, msg.id);
    return true;
}

// Turns part and page into a page number counted from 1 across the parts. With parts of 3 and 5
// pages, 0x01020000 (part 1, page 2) gives 3 + 2 + 1 = 6. Answers 0 when the part or page does not
// exist. The parts are selected on row 3, under a guard.
int PlaybackFollow::PageNumberOf(model::ScoreModel& m, std::uint32_t position) {
    const int part = int(position >> 24 & 0xFF), page = int(position >> 16 & 0xFF);
    model::CursorPositionGuard guard(&m, kRow3, false);
    int number = 0;
    for (int p = 0; p < part; ++p) {
        if (m.SelectRowPart(kRow3, p) != store::kLevelScorePart) return 0;
        number += std::max(0, m.GetRowPageCount(kRow3));
    }
    if (m.SelectRowPart(kRow3, part) != store::kLevelScorePart || page >= m.GetRowPageCount(kRow3)) return 0;
    return number + page + 1;
}

// The result is in zoomed pixels relative to the page, as keepVisible adds the page's origin
// later. A negative stem leaves the column's box alone.
QRect PlaybackFollow::noteArea(model::ScoreModel& m, int row, int column, int stem) {
    const model::StaffMetrics metrics = model::ComputeStaffMetrics(m, row, &m_view.Zoom());
    const store::StaffBlockRef block = m.GetRowStaffBlock(row);
    platform::Rect area;
    if (model::TransformRecordRect(block.record(column), metrics, area) == 0 && area.isEmpty()) area = {};
    platform::Rect stemRect;
    if (stem >= 0) model::TransformRecordRect(block.record(stem), metrics, stemRect);
    // An empty column box is replaced, not united, so that it adds no area of its own.
    if (!stemRect.isEmpty()) area = area.isEmpty() ? stemRect : area.united(stemRect);
    if (area.isEmpty()) return {};
    // Accidentals, dots, ledger lines and flags reach past the boxes.
    const int margin = 2 * std::max(1, metrics.zoomedLineSpacing);
    return toQRect(area).adjusted(-margin, -margin, margin, margin);
}

QRect PlaybackFollow::lyricArea(model::ScoreModel& m, int row) {
    platform::Rect staff, room;
    if (!m.GetStaffVerticalRoom(row, staff, room)) return {};
    const store::PageFormatRef format = m.GetRowPageFormat(row);
    if (!format.data()) return {};
    // The whole width of the page below the staff: syllables are wider than their columns.
    platform::Rect band{0, staff.bottom, format.pageWidth(), std::max(room.bottom, staff.bottom + 1)};
    m_view.Zoom().ScaleRect(band);
    return toQRect(band);
}

void PlaybackFollow::redraw(model::ScoreModel& m, std::uint32_t position, const QRect& area) {
    if (area.isEmpty()) return;
    const int page = PageNumberOf(m, position);
    if (page > 0) m_view.RedrawPageArea(page, area);
}

// Leaves the cursor row at the cell's position, so callers must move it back or hold a guard.
void PlaybackFollow::redrawCell(model::ScoreModel& m, const model::FollowCell& cell) {
    const int row = m_view.cursorRow();
    if (m.MoveCursorToPackedPosition(row, cell.position) & kRefused) return;
    redraw(m, cell.position, lyricArea(m, row));
}

int PlaybackFollow::FollowPlayedNote(std::uintptr_t offset, std::uint32_t word, bool on) {
    model::ScoreModel* m = m_view.Model();
    if (!m) return 0;
    const int row = m_view.cursorRow();
    const int lineBits = int(word >> 29);
    const int lyricLine = lineBits ? lineBits - 1 : kUnmarkedLyricLine;
    const std::uint32_t position = word & kPositionMask;

    const int compared = m->ComparePackedPosition(row, position);
    if (compared & kRefused) return 0;  // only the current score part is followed
    // OnPlaybackHalted selects this position at the end, so it is recorded even if the event
    // itself turns out to be stale.
    m->m_dwLastInsertPos = position;
    if (!on && (compared & kPartOrPageDiffers) && m_view.TrueScrolling() == kPageMode &&
        PageNumberOf(*m, position) != m_view.CurrentPage()) {
        // A note ending on a page not shown: its marks go without drawing; the page's kept
        // picture is drawn anew when it is shown again.
        m->m_NoteEvents.DropPage(int(position >> 16 & 0xFF));
        m_view.RedrawPageArea(PageNumberOf(*m, position), QRect());
        return 0;
    }
    const int moved = m->MoveCursorToPackedPosition(row, position);
    if (moved & kRefused) return 0;

    const store::StaffBlockRef block = m->GetRowStaffBlock(row);
    if (!block.data() || !store::streams::isStreamOffset(block, int(offset))) return 0;
    const store::TagWord tag = store::loadTag(block.record(int(offset)));
    const int staffRef = std::max(0, m->GetStaffPartRef(row, m->GetRowStaffIndex(row)));
    int changed = 0;
    Enclosing at;
    if (tag == store::tagWord("not~")) {
        // The cursor row must already stand at the position, as the search reads that row's staff
        // block.
        at = findEnclosingNote(*m, row, int(offset));
        if (at.note < 0) return 0;
        const model::PlayedNote entry{std::uint16_t(at.column), std::uint16_t(at.stem), position,
                                      std::uint16_t(staffRef)};
        changed = m->m_NoteEvents.AddOrEndNote(entry, on);
    } else if (tag == store::tagWord("vrte")) {
        if (lyricLine < 0 || lyricLine > 7) return 0;
        model::CColumnCursor cursor(m, row, int(offset));
        // For a lyric event the offset is the column itself. Note stays -1, and that is how the
        // code below tells the two kinds apart.
        at = {int(offset), cursor.StemOffset(0), -1};
        const model::PlayedNote entry{std::uint16_t(offset), std::uint16_t(std::max(0, at.stem)), position,
                                      std::uint16_t(staffRef)};
        changed = m->m_NoteEvents.MarkColumn(entry, lyricLine);
    } else {
        return 0;
    }
    if (changed || (moved & kLevelsMoved)) m->SetStaffRecordSlot(row, at.column, at.stem, at.note >= 0 ? at.note : at.stem);

    const int page = PageNumberOf(*m, position);
    const bool isNote = at.note >= 0;
    const QRect area = isNote ? noteArea(*m, row, at.column, at.stem) : lyricArea(*m, row);
    // Scrolling comes before the redraw. A lyric passes its column's box here, since the lyric
    // band is as wide as the page and would cause needless sideways scrolling.
    if (on) keepVisible(*m, row, page, isNote ? area : noteArea(*m, row, at.column, -1), (moved & kLevelsMoved) != 0);
    if (changed) redraw(*m, position, area);
    // A syllable playback moved past is drawn plain again.
    model::FollowCell passed;
    if (m->m_NoteEvents.TakePendingErase(&passed) && passed.column != -1) {
        redrawCell(*m, passed);
        // redrawCell moved the row to the passed syllable; this brings it back to the event just
        // played.
        m->MoveCursorToPackedPosition(row, position);
    }
    return changed;
}

void PlaybackFollow::keepVisible(model::ScoreModel& m, int row, int page, const QRect& area, bool levelChanged) {
    if (page <= 0) return;
    // Done before the layout is read, so that the played page can be found among the placed pages.
    if (m_view.TrueScrolling() == kPageMode && page != m_view.CurrentPage()) m_view.ShowPage(page);
    const ViewLayout& layout = m_view.Layout();
    const auto placed = std::find_if(layout.pages.begin(), layout.pages.end(),
                                     [page](const PlacedPage& p) { return p.number == page; });
    if (placed == layout.pages.end()) return;
    const QPoint origin(placed->rect.left, placed->rect.top);
    // Part and page together, 0x0102 for part 1, page 2. A new value counts as a change of system
    // even when the move reported none, as on the first event followed.
    const int key = int(m.GetPackedCursorPosition(row) >> 16 & 0xFFFF);
    if (key != m_followPageKey) {
        m_followPageKey = key;
        levelChanged = true;
    }
    const platform::Point at = m_view.Scroller().GetTrueScrollPosition();
    const QRect content = m_view.ContentRect();
    const QRect visible(at.x, at.y, content.width(), content.height());
    QPoint target(at.x, at.y);
    platform::Rect system, staff;
    // Vertical scrolling is considered only after such a change, so the view does not jump up and
    // down within a system. The system's top lands one staff height below the window's top edge,
    // unless that would scroll above 0.
    if (levelChanged && m.GetSystemRect(row, &system) && m.GetStaffRect(row, &staff)) {
        m_view.Zoom().ScaleRect(system);
        const QRect shown = toQRect(system).translated(origin);
        if (shown.top() < visible.top() || shown.bottom() > visible.bottom())
            target.setY(std::max(0, shown.top() - m_view.Zoom().Scale(staff.height())));
    }
    const QRect record = area.translated(origin);
    if (!record.isEmpty() && (record.left() < visible.left() || record.right() > visible.right())) {
        // After a change of system the line starts at the page's left edge, unless the played
        // record would still lie beyond the window.
        int left = levelChanged ? origin.x() : record.left();
        // With the page's left edge at 0 and a window 800 wide, a record spanning 900 to 940 would
        // be out of sight, so the scroll starts at 900 instead.
        if (record.right() > left + visible.width()) left = record.left();
        target.setX(std::max(0, left));
    }
    if (target != QPoint(at.x, at.y)) m_view.ScrollToTruePoint({target.x(), target.y()});
}

int PlaybackFollow::OnPlaybackHalted() {
    model::ScoreModel* m = m_view.Model();
    if (!m) return 0;
    const int row = m_view.cursorRow();
    {
        model::CursorPositionGuard guard(m, row, false);
        // Taken out first: the drawing reads the queue, and the marks must be gone when the
        // areas are drawn again.
        std::array<model::PlayedNote, model::PlayNoteQueue::kRingSize> sounding;
        int count = 0;
        model::PlayedNote e;
        while (count < int(sounding.size()) && m->m_NoteEvents.PopSounding(e)) sounding[std::size_t(count++)] = e;
        std::array<model::FollowCell, 8> cells;
        int cellCount = 0;
        model::FollowCell pending;
        // The pending syllable takes the first place, so the limit of eight cells cannot crowd it
        // out.
        if (m->m_NoteEvents.TakePendingErase(&pending) && pending.column != -1) cells[std::size_t(cellCount++)] = pending;
        for (int part = 0; part < model::PlayNoteQueue::kParts && cellCount < int(cells.size()); ++part)
            for (int staff = 0; staff < model::PlayNoteQueue::kStavesPerPart && cellCount < int(cells.size()); ++staff)
                if (const model::FollowCell& c = m->m_NoteEvents.Cell(part, staff); c.column != -1)
                    cells[std::size_t(cellCount++)] = c;
        // Comes after the copies are taken and before any drawing, because Reset clears the cells
        // collected above.
        m->m_NoteEvents.Reset();
        for (int i = 0; i < count; ++i) {
            const model::PlayedNote& n = sounding[std::size_t(i)];
            // A position the score no longer holds is skipped; the others are still drawn.
            if (m->MoveCursorToPackedPosition(row, n.position) & kRefused) continue;
            const store::StaffBlockRef block = m->GetRowStaffBlock(row);
            if (!block.data() || !store::streams::isStreamOffset(block, n.column) ||
                !store::streams::isStreamOffset(block, n.stem))
                continue;
            redraw(*m, n.position, noteArea(*m, row, n.column, n.stem));
        }
        for (int i = 0; i < cellCount; ++i) redrawCell(*m, cells[std::size_t(i)]);
    }
    m_link->Acknowledge(*m, framework::kMsgFollowHalted);
    // Runs after the guard's block has ended, so that the guard does not cover this last move.
    m->SelectPackedPosition(m->m_dwLastInsertPos, 0);

    auto* splitter = qobject_cast<document::CEMFSplitter*>(m_view.parentWidget());
    // Only here does a halt reset the state: an unpaired follow ends by splitting the view at half
    // its height, provided there is no second row yet and the link is idle. Without a splitter as
    // parent just the state changes. In other cases the state stays and the view is repainted.
    if (g_followState == kFollowingUnpaired && (!splitter || splitter->rowCount() < 2) && m_link->IsIdle(*m)) {
        g_followState = kNotFollowing;
        if (splitter) splitter->requestSplit(m_view.height() / 2);
    } else {
        m_view.update();
    }
    return 0;
}

}  // namespace view
