// The notes that playback has sounding in the score, and the lyric syllable marked on each staff.
// The view that follows playback fills it from the follow messages; the drawing asks it which notes
// to draw highlighted. Fixed arrays only: nothing is allocated while following.
#pragma once

#include <array>
#include <cstdint>

namespace model {

// One sounding note: its column, its stem (0 marks an ended entry), the packed position of its
// staff (part << 24 | page << 16 | system << 8 | staff) and the staff's part-staff reference.
struct PlayedNote {
    std::uint16_t column = 0;
    std::uint16_t stem = 0;
    std::uint32_t position = 0;
    std::uint16_t staff = 0;
};

// The marked lyric syllable of a staff: its column (-1 none), the staff's packed position and the
// lyric line (-1 none).
struct FollowCell {
    std::int16_t column = -1;
    std::uint32_t position = 0;
    std::int16_t voice = -1;
};

class PlayNoteQueue {
public:
    static constexpr int kRingSize = 64;
    static constexpr int kParts = 32;
    static constexpr int kStavesPerPart = 36;

    PlayNoteQueue() { Reset(); }

    // Empties the ring and every cell (the ring's slots keep their bytes).
    void Reset();
    // Reset with the ring's slots zeroed.
    void Clear();
    // Note on: adds the entry unless the newest one is the same note (then 0); the 65th entry
    // held pushes out the oldest. Note off: ends the first matching entry (0 when none). Either
    // way the staff's marked syllable is cleared when the note lies after it, or when the note off
    // is for exactly its column. 1 when the ring changed.
    int AddOrEndNote(const PlayedNote& entry, bool on);
    // Marks the syllable of `event`'s column on lyric line `voice`; a column marked before on the
    // staff goes to the pending erase. 1.
    int MarkColumn(const PlayedNote& event, int voice);
    // Whether an entry still sounding has this stem and position.
    bool IsSounding(const PlayedNote& entry) const;
    bool IsSounding(int stem, std::uint32_t position) const;
    // The lyric line marked on the staff when its marked column is `column`, else -1.
    int CellVoice(int column, std::uint32_t position, int staff) const;
    // Removes every entry of that page byte, keeping the order of the others.
    void DropPage(int page);
    // Skips ended entries at the tail and hands out the next sounding one; false when none is left.
    bool PopSounding(PlayedNote& out);
    // The last cell playback moved past; true when there was one (it is emptied when `out` is
    // given).
    bool TakePendingErase(FollowCell* out);
    // Moves the staff's cell to the pending erase and empties it.
    void ClearCell(int part, int staff);

    int Head() const { return m_head; }
    int Tail() const { return m_tail; }
    int SoundingCount() const;
    const FollowCell& Cell(int part, int staff) const { return m_cells[cellIndex(part, staff)]; }

private:
    static std::size_t cellIndex(int part, int staff);
    PlayedNote& slot(int i) { return m_ring[std::size_t(i) % kRingSize]; }
    const PlayedNote& slot(int i) const { return m_ring[std::size_t(i) % kRingSize]; }
    static bool same(const PlayedNote& a, const PlayedNote& b) {
        return a.stem == b.stem && a.position == b.position;
    }

    int m_head = 0;
    int m_tail = 0;
    std::array<PlayedNote, kRingSize> m_ring{};
    std::array<FollowCell, kParts * kStavesPerPart> m_cells{};
    FollowCell m_pendingErase;
};

}  // namespace model
