/*
 * Drags note heads and rests up and down in change mode, writing each new place straight into the
 * staff records while the pointer moves. Begin chooses between three drags: one unselected head,
 * one unselected rest, or all selected notes and rests of the system. Track derives every place
 * from the values stored at the press, never from the last one, so dragging back restores them
 * exactly. A single head is only a preview that End takes back; the other two drags run inside an
 * undo step that Begin opens and End closes. The methods steer the shared edit row from staff to
 * staff and return it to m_startPosition.
 */
#include "view/change_drag_tracker.h"

#include <algorithm>
#include <cmath>

#include "model/column_cursor.h"
#include "model/cursor_guards.h"
#include "model/layout/entry_points.h"
#include "model/score_model.h"
#include "store/column_records.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "view/palette_commands.h"

namespace view {
namespace {

using store::tagWord;
using store::streams::nextRecord;

using store::kEditRow;

bool selected(std::uint8_t* r) { return store::RecordView(r).isSelected(); }

}  // namespace

// Converts a distance dy below the staff top into a staff position, where larger numbers lie
// higher. One step is an eighth of the staff height, at least 1 unit. With height 32 the unit is
// 4: dy 0 gives 136, dy 32 gives 128, and dy -4, above the staff, gives 137.
int ChangeDragTracker::PackRelativeOffset(int height, int dy) {
    const double unit = std::max(1, (height + 4) / 8);
    return 128 + int(std::lround((height - dy) / unit));
}

// Moves the edit row itself, so whoever loops over staves with it has to select m_startPosition
// again afterwards.
void ChangeDragTracker::selectStaff(int staff) { m_model->SelectRowStaff(kEditRow, staff); }

// True means a drag is running and Track and End apply to it. On false the tracker is empty,
// because it is reset before the first test and again when a later step fails.
bool ChangeDragTracker::Begin(model::ScoreModel& model, platform::Point p, std::uint32_t editMode, int command) {
    *this = ChangeDragTracker();
    if (!(editMode & edit_mode::kChange)) return false;
    const bool chord = editMode & edit_mode::kChord;
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    if (!b.data()) return false;
    model::CStemCursor cursor(&model, kEditRow, 0);
    const int stem = cursor.FindStemAtPoint(p);
    // Without a stem at the point, a head may still be hit, since beginNote does its own hit test.
    // That is tried only without the chord bit and outside the cluster command.
    if (stem < 1) return chord || command == kCluster ? false : beginNote(model, p);
    // On an unselected stem the chord bit decides: a rest needs it, while a note head needs its
    // absence or the cluster command.
    if (!selected(b.record(stem))) {
        if (store::StemRec(b.record(stem)).isRest()) return chord && beginRest(model, p, stem);
        return (!chord || command == kCluster) && beginNote(model, p);
    }
    if (!chord) return false;
    m_model = &model;
    m_press = p;
    m_pressedStaff = model.GetRowStaffIndex(kEditRow);
    m_startPosition = model.GetPackedCursorPosition(kEditRow);
    // collect only reads the records, so the undo step is still open before Track makes its first
    // change. When nothing was collected, the short circuit keeps a step from being opened at all.
    if (!collect() || model.BeginUndoStep(store::kStepSystem) != 1) {
        // Has to come before the reset, which clears m_startPosition.
        model.SelectPackedPosition(m_startPosition, kEditRow);
        *this = ChangeDragTracker();
        return false;
    }
    model.SelectPackedPosition(m_startPosition, kEditRow);
    return true;
}

// An unselected rest pressed with the chord bit (Shift held) moves up and down on its own, in
// an undo step of its staff.
bool ChangeDragTracker::beginRest(model::ScoreModel& model, platform::Point p, int stem) {
    m_model = &model;
    m_press = p;
    m_pressedStaff = model.GetRowStaffIndex(kEditRow);
    m_startPosition = model.GetPackedCursorPosition(kEditRow);
    StaffItems items;
    items.staff = m_pressedStaff;
    items.metrics = model::ComputeStaffMetrics(model, kEditRow, nullptr);
    model.GetStaffOrigin(items.origin, kEditRow);
    items.rests.push_back(stem);
    // The box at the press is kept because Track adds the whole shift to it on each call.
    items.restStart.push_back(store::StemRec(model.GetRowStaffBlock(kEditRow).record(stem)).box());
    m_staves.push_back(std::move(items));
    model.GetStaffRect(kEditRow, &m_repaint);
    const int h = m_staves.back().metrics.height;
    // Two staff heights of room above and below: a staff 32 high is repainted from 64 above its
    // top to 64 below its bottom.
    m_repaint = {m_repaint.left, m_repaint.top - 2 * h, m_repaint.right, m_repaint.bottom + 2 * h};
    if (model.BeginUndoStep(store::kStepStaff) != 1) {
        *this = ChangeDragTracker();
        return false;
    }
    return true;
}

// A note head of an unselected stem: it shows at the staff position under the pointer while
// dragged, without an undo step of its own.
bool ChangeDragTracker::beginNote(model::ScoreModel& model, platform::Point p) {
    // Taken before the hit test so that a refused press can put the edit row back where it was.
    const std::uint32_t position = model.GetPackedCursorPosition(kEditRow);
    const model::StaffMetrics metrics = model::ComputeStaffMetrics(model, kEditRow, nullptr);
    model::CStemCursor cursor(&model, kEditRow, 0);
    // A special staff counts as a miss, so its heads cannot be dragged this way.
    const int note = metrics.specialStaff ? -1 : cursor.HitTestNote(p.x, p.y);
    const int stem = note > 0 ? model.GetCursorStem(kEditRow) : -1;
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    if (note <= 0 || stem <= 0 || !b.data() || selected(b.record(stem))) {
        model.SelectPackedPosition(position, kEditRow);
        return false;
    }
    m_model = &model;
    m_press = p;
    m_pressedStaff = model.GetRowStaffIndex(kEditRow);
    m_startPosition = model.GetPackedCursorPosition(kEditRow);
    m_note = note;
    m_noteStem = stem;
    const store::NoteRec head(b.record(note));
    // End writes this step back, which is what makes the drag a preview.
    m_noteStart = head.step();
    StaffItems items;
    items.staff = m_pressedStaff;
    items.metrics = metrics;
    model.GetStaffRect(kEditRow, &m_staffRect);
    // A head drawn in the staff below or above follows the pointer on that staff.
    if (const int placement = head.placement() & (store::NoteRec::kInStaffBelow | store::NoteRec::kInStaffAbove)) {
        // The walk row does the visit to the neighbouring staff, so the edit row stays on the
        // staff that holds the note's record. If there is no such neighbour, the metrics and
        // rectangle of the pressed staff remain in use.
        model::ScorePositionMark keep(&model, store::kWalkRow, true);
        const int neighbour = m_pressedStaff + ((placement & store::NoteRec::kInStaffBelow) ? 1 : -1);
        if (model.CopyCursorPosition(store::kWalkRow, kEditRow, store::kLevelSystem) &&
            model.SelectRowStaff(store::kWalkRow, neighbour) == store::kLevelStaff) {
            items.metrics = model::ComputeStaffMetrics(model, store::kWalkRow, nullptr);
            model.GetStaffRect(store::kWalkRow, &m_staffRect);
        }
    }
    m_staves.push_back(std::move(items));
    return true;
}

// Gathers the selected notes and rests of every staff in the system, with their starting values,
// and the ties that begin at those notes. Leaves the edit row on the last staff visited; false
// when nothing was found.
bool ChangeDragTracker::collect() {
    const int count = m_model->GetRowStaffCount(kEditRow);
    for (int k = 0; k < count; ++k) {
        selectStaff(k);
        store::StaffBlockRef b = m_model->GetRowStaffBlock(kEditRow);
        if (!b.data() || !(b.flags() & 0x80)) continue;
        StaffItems items;
        items.staff = k;
        items.metrics = model::ComputeStaffMetrics(*m_model, kEditRow, nullptr);
        m_model->GetStaffOrigin(items.origin, kEditRow);
        // The walk relies on record order: notes follow their stem and ties follow their note.
        // lastNote is non-negative only while the latest note belongs to a selected stem, so ties
        // of unselected notes are passed over.
        int stem = -1, lastNote = -1;
        bool inSelected = false;
        for (int off = 0; off >= 0; off = nextRecord(b, off)) {
            std::uint8_t* const r = b.record(off);
            const store::TagWord tag = store::loadTag(r);
            if (tag == tagWord("stem")) {
                stem = off;
                inSelected = selected(r);
                lastNote = -1;
                if (inSelected && store::StemRec(r).isRest()) {
                    items.rests.push_back(off);
                    items.restStart.push_back(store::StemRec(r).box());
                }
            } else if (tag == tagWord("not~")) {
                lastNote = inSelected ? off : -1;
                if (inSelected) items.notes.push_back({stem, off, store::NoteRec(r).step()});
            } else if (tag == tagWord("tieb") && lastNote >= 0) {
                m_ties.push_back({k, off, store::TieRec(r).linkId()});
            } else if (tag == tagWord("tie-") && lastNote >= 0) {
                // A tie counts as moved at both ends only if a continuation with its link id
                // follows a selected note too. The staff is not compared, so the match also works
                // across staves.
                for (Tie& t : m_ties)
                    if (t.linkId == store::TieContRec(r).linkId()) t.endMoved = true;
            } else if (store::streams::isColumnTag(tag)) {
                lastNote = -1;
            }
        }
        if (!items.rests.empty() || !items.notes.empty()) m_staves.push_back(std::move(items));
    }
    // The system with room for the heads and ledger lines above and below it, where the selected
    // notes stand now and as they move.
    platform::Rect system;
    m_model->GetSystemRect(kEditRow, &system);
    int room = 0;
    // The tallest staff involved sets the margin for the whole system.
    for (const StaffItems& s : m_staves) room = std::max(room, 2 * s.metrics.height);
    m_repaint = {system.left, system.top - room, system.right, system.bottom + room};
    return !m_staves.empty();
}

// Adds the steps to each note's starting position and clamps to 1..255, so a note that started at
// 250 and is moved by 10 stops at 255, yet returns to 250 when the drag goes back. The edit row
// must already be on the staff of s.
void ChangeDragTracker::moveNotes(StaffItems& s, int steps) {
    store::StaffBlockRef b = m_model->GetRowStaffBlock(kEditRow);
    for (const Note& n : s.notes) store::NoteRec(b.record(n.note)).setStep(std::uint8_t(std::clamp(n.start + steps, 1, 255)));
}

// Answers whether any record changed, so that the caller need not repaint for pointer moves too
// small to matter.
bool ChangeDragTracker::Track(platform::Point p) {
    if (!m_model) return false;
    if (m_note > 0) {
        const int height = m_staves.front().metrics.height;
        // A single head takes the position under the pointer, not an offset from the press: on a
        // staff 32 high, pointing at the top gives 136 and 8 units lower gives 134.
        const int position = std::clamp(PackRelativeOffset(height, p.y - m_staffRect.top), 1, 255);
        store::StaffBlockRef b = m_model->GetRowStaffBlock(kEditRow);
        if (!b.data() || store::NoteRec(b.record(m_note)).step() == position) return false;
        store::NoteRec(b.record(m_note)).setStep(std::uint8_t(position));
        // The column's width around the stem, over the staff and the ledger lines a head reaches.
        const store::ShortRect box = store::StemRec(b.record(m_noteStem)).box();
        const int spacing = std::max(1, m_staves.front().metrics.lineSpacing);
        const platform::Rect area{m_staffRect.left + box.left - 3 * spacing, m_staffRect.top - 2 * height,
                                  m_staffRect.left + box.right + 3 * spacing, m_staffRect.bottom + 2 * height};
        // The area accumulates over the drag, so places the head has already left are repainted as
        // well.
        m_repaint = m_repaint.isEmpty() ? area : m_repaint.united(area);
        return true;
    }
    const StaffItems* pressed = nullptr;
    for (const StaffItems& s : m_staves)
        if (s.staff == m_pressedStaff) pressed = &s;
    const int pressedHeight = pressed ? pressed->metrics.height : m_model->GetRowStaffBlock(kEditRow).staffHeight();
    // The result for an unmoved pointer, 136, is taken off to leave signed steps. With a pressed
    // staff 32 high, dragging up 8 units gives 138 - 136 = 2 steps up. All staves move by the same
    // number of steps.
    const int steps = PackRelativeOffset(pressedHeight, p.y - m_press.y) - 136;
    bool changed = false;
    for (StaffItems& s : m_staves) {
        selectStaff(s.staff);
        store::StaffBlockRef b = m_model->GetRowStaffBlock(kEditRow);
        // Rests follow in units rather than steps, scaled to their own staff: a drag of 10 on a
        // staff 32 high shifts rests by 5 on one 16 high. The added 0.5 carries the sign of the
        // drag, since the conversion to int cuts toward zero.
        const int shift = int((p.y - m_press.y) * double(s.metrics.height) / std::max(1, pressedHeight) +
                              ((p.y >= m_press.y) ? 0.5 : -0.5));
        if (shift != s.appliedRestShift && !s.rests.empty()) {
            for (std::size_t i = 0; i < s.rests.size(); ++i) {
                store::ShortRect r = s.restStart[i];
                r.top = std::int16_t(r.top + shift);
                r.bottom = std::int16_t(r.bottom + shift);
                store::StemRec(b.record(s.rests[i])).setBox(r);
            }
            s.appliedRestShift = shift;
            m_restsMoved = true;
            changed = true;
        }
        if (steps != m_appliedSteps && !s.notes.empty()) {
            moveNotes(s, steps);
            changed = true;
        }
    }
    if (changed) {
        // Notes and rests dragged past the room above or below the system take it along.
        const int dy = p.y - m_press.y;
        m_repaint = m_repaint.united({m_repaint.left, m_repaint.top + dy, m_repaint.right, m_repaint.bottom + dy});
    }
    // Stored after the loop, because each staff compares against the steps of the previous call.
    m_appliedSteps = steps;
    m_model->SelectPackedPosition(m_startPosition, kEditRow);
    return changed;
}

// Ties between moved notes keep their shape one step higher or lower; those to notes left
// behind are dropped, as a single note's move drops its ties.
void ChangeDragTracker::reshapeTies(int steps) {
    // Removal waits until all walks that reshape ties are finished.
    std::vector<std::pair<int, int>> dropped;
    for (const Tie& t : m_ties) {
        if (!t.endMoved) {
            dropped.push_back({t.staff, t.linkId});
            continue;
        }
        const auto s = std::find_if(m_staves.begin(), m_staves.end(), [&](const StaffItems& i) { return i.staff == t.staff; });
        if (s == m_staves.end()) continue;
        // The height of the moved steps on this staff, measured from position 128; the box and all
        // four curve points shift by it, which keeps the shape.
        const int dy = s->metrics.PositionToY(128 + steps, 0) - s->metrics.PositionToY(128, 0);
        selectStaff(t.staff);
        store::StaffBlockRef b = m_model->GetRowStaffBlock(kEditRow);
        for (int off = 0; off >= 0; off = nextRecord(b, off)) {
            const store::TieRec r(b.record(off));
            const store::TagWord tag = r.tag();
            // Both the beginning and the continuation record of a tie carry the link id, and each
            // has its own box and points to move.
            if ((tag != tagWord("tieb") && tag != tagWord("tie-")) || r.linkId() != t.linkId) continue;
            if (r.length() < store::TieRec::kLength) continue;
            store::ShortRect box = r.box();
            box.top = std::int16_t(box.top + dy);
            box.bottom = std::int16_t(box.bottom + dy);
            r.setBox(box);
            for (int i = 0; i < 4; ++i) r.setPoint(i, r.pointX(i), std::int16_t(r.pointY(i) + dy));
        }
    }
    for (const auto& [staff, id] : dropped) {
        selectStaff(staff);
        model::RemoveTieById(m_model->GetContext(), std::uint16_t(id));
    }
}

// Answers -1 without a drag, 1 after a single head, where the score is as before and the edit is
// left to the caller, and 0 after a drag with an undo step.
int ChangeDragTracker::End(bool* edited) {
    if (edited) *edited = false;
    if (!m_model) return -1;
    if (m_note > 0) {
        // Back at its press position, so that the click edit finds it under the press point.
        store::StaffBlockRef b = m_model->GetRowStaffBlock(kEditRow);
        if (b.data()) store::NoteRec(b.record(m_note)).setStep(std::uint8_t(m_noteStart));
        const platform::Rect repaint = m_repaint;
        const platform::Point press = m_press;
        *this = ChangeDragTracker();
        // The repaint area and press point outlive the reset, so the caller can still read them.
        m_repaint = repaint;
        m_press = press;
        return 1;
    }
    const int steps = m_appliedSteps;
    if (steps != 0) {
        reshapeTies(steps);
        for (StaffItems& s : m_staves) {
            if (s.notes.empty()) continue;
            selectStaff(s.staff);
            store::StaffBlockRef b = m_model->GetRowStaffBlock(kEditRow);
            std::vector<int> columns;
            int column = -1;
            std::size_t next = 0;
            // The notes were collected in record order, so one forward pass finds the column of
            // each. Several heads on one stem share a column, which is listed once and laid out
            // once.
            for (int off = 0; off >= 0 && next < s.notes.size(); off = nextRecord(b, off)) {
                if (store::streams::isColumnTag(store::loadTag(b.record(off)))) column = off;
                while (next < s.notes.size() && s.notes[next].stem == off) {
                    if (columns.empty() || columns.back() != column) columns.push_back(column);
                    ++next;
                }
            }
            for (int c : columns)
                if (c >= 0) m_model->RelayoutNoteColumn(c, 1, kEditRow, 0);
        }
    }
    // Rest moves and note moves both change the score; a sub-step drag that moved rests keeps
    // its step so that Undo brings them back.
    const bool changed = steps != 0 || m_restsMoved;
    if (changed) {
        for (const StaffItems& s : m_staves) {
            selectStaff(s.staff);
            store::ScoreContext& ctx = *m_model->GetContext();
            store::storeHooks().CreateMidiOfStaff(ctx, kEditRow, s.staff, m_model->GetRowSystemIndex(kEditRow),
                                                  m_model->GetRowPageIndex(kEditRow), m_model->GetRowPartIndex(kEditRow));
        }
    }
    m_model->SelectPackedPosition(m_startPosition, kEditRow);
    // Closes the step opened by Begin even when nothing changed, passing 0 in that case.
    m_model->EndUndoStep(changed ? 1 : 0);
    if (edited) *edited = changed;
    const platform::Rect repaint = m_repaint;
    *this = ChangeDragTracker();
    m_repaint = repaint;
    return 0;
}

}  // namespace view
