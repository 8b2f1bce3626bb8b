/*
 * Tracks playback in a ring of 64 notes and a grid of marked syllable cells, one per part and
 * staff. m_tail and m_head are running counters that slot() reduces modulo the ring size, so the
 * entries from m_tail up to but not including m_head are held. AddOrEndNote can change both
 * structures; a cell that ClearCell empties is first copied to m_pendingErase, which
 * TakePendingErase hands to the caller.
 */
#include "model/play_note_queue.h"

#include <algorithm>

namespace model {

// Out-of-range values share the edge cells: part 40 with staff 50 gives 31 * 36 + 35 = 1151, the
// last cell.
std::size_t PlayNoteQueue::cellIndex(int part, int staff) {
    part = std::clamp(part, 0, kParts - 1);
    staff = std::clamp(staff, 0, kStavesPerPart - 1);
    return std::size_t(part) * kStavesPerPart + std::size_t(staff);
}

void PlayNoteQueue::Reset() {
    m_head = m_tail = 0;
    m_cells.fill(FollowCell{});
    m_pendingErase = FollowCell{};
}

void PlayNoteQueue::Clear() {
    Reset();
    m_ring.fill(PlayedNote{});
}

int PlayNoteQueue::AddOrEndNote(const PlayedNote& entry, bool on) {
    int changed = 0;
    if (on) {
        if (m_head > m_tail && same(slot(m_head - 1), entry)) return 0;
        // With 64 entries held, this slot is also the oldest one's; m_tail moves on below so that
        // the overwritten entry leaves the range.
        slot(m_head) = entry;
        ++m_head;
        if (m_head - m_tail > kRingSize) ++m_tail;
        changed = 1;
    } else if (m_head > m_tail) {
        if (same(slot(m_tail), entry)) {
            slot(m_tail).stem = 0;
            while (m_tail < m_head && slot(m_tail).stem == 0) ++m_tail;
            changed = 1;
        } else {
            for (int i = m_tail + 1; i < m_head; ++i)
                if (same(slot(i), entry)) {
                    // An entry ended in the middle stays as a gap with stem 0, which keeps the
                    // order of the others.
                    slot(i).stem = 0;
                    changed = 1;
                    break;
                }
            while (m_head > m_tail && slot(m_head - 1).stem == 0) --m_head;
        }
    }
    // Playback has moved past the staff's marked syllable.
    const int part = int(entry.position >> 24);
    FollowCell& cell = m_cells[cellIndex(part, entry.staff)];
    if (cell.column != -1) {
        // The cell's column is stored signed but compared unsigned, so column 40000, held as
        // -25536, still compares as 40000.
        const bool after = entry.position > cell.position ||
                           (entry.position == cell.position && int(entry.column) > int(std::uint16_t(cell.column)));
        const bool endsIt = !on && entry.position == cell.position && entry.column == std::uint16_t(cell.column);
        if (after || endsIt) ClearCell(part, entry.staff);
    }
    return changed;
}

int PlayNoteQueue::MarkColumn(const PlayedNote& event, int voice) {
    const int part = int(event.position >> 24);
    FollowCell& cell = m_cells[cellIndex(part, event.staff)];
    // Must run before the new values are written, since ClearCell saves the cell as it stands.
    if (cell.column != -1 && cell.column != std::int16_t(event.column)) ClearCell(part, event.staff);
    cell.column = std::int16_t(event.column);
    cell.position = event.position;
    cell.voice = std::int16_t(voice);
    return 1;
}

bool PlayNoteQueue::IsSounding(int stem, std::uint32_t position) const {
    if (stem <= 0) return false;
    for (int i = m_tail; i < m_head; ++i) {
        const PlayedNote& e = slot(i);
        if (e.stem == std::uint16_t(stem) && e.position == position) return true;
    }
    return false;
}

bool PlayNoteQueue::IsSounding(const PlayedNote& entry) const { return IsSounding(entry.stem, entry.position); }

int PlayNoteQueue::CellVoice(int column, std::uint32_t position, int staff) const {
    const FollowCell& cell = m_cells[cellIndex(int(position >> 24), staff)];
    return cell.column != -1 && cell.column == std::int16_t(column) ? cell.voice : -1;
}

void PlayNoteQueue::DropPage(int page) {
    // Compacts in place: kept is at most i, so no unread entry is overwritten.
    int kept = m_tail;
    for (int i = m_tail; i < m_head; ++i) {
        const PlayedNote e = slot(i);
        if (int(e.position >> 16 & 0xFF) == page) continue;
        slot(kept++) = e;
    }
    m_head = kept;
}

bool PlayNoteQueue::PopSounding(PlayedNote& out) {
    while (m_tail < m_head && slot(m_tail).stem == 0) ++m_tail;
    if (m_tail >= m_head) return false;
    out = slot(m_tail);
    ++m_tail;
    return true;
}

bool PlayNoteQueue::TakePendingErase(FollowCell* out) {
    if (m_pendingErase.voice == -1) return false;
    if (out) {
        *out = m_pendingErase;
        m_pendingErase = FollowCell{};
    }
    return true;
}

void PlayNoteQueue::ClearCell(int part, int staff) {
    FollowCell& cell = m_cells[cellIndex(part, staff)];
    // One cell is kept, so a second clear before TakePendingErase replaces the first.
    m_pendingErase = cell;
    cell = FollowCell{};
}

int PlayNoteQueue::SoundingCount() const {
    int n = 0;
    for (int i = m_tail; i < m_head; ++i) n += slot(i).stem != 0;
    return n;
}

}  // namespace model
