// The cursors of three sign kinds with a record longer than 18 bytes: guitar chord symbols
// ("guch"), arpeggios ("arpg") and metronome marks ("temk", tempo_mark_cursor.h). Their copied
// form is the record itself.
#pragma once

#include <cstdint>

#include "model/column_cursor.h"
#include "model/record_cursor.h"

namespace model {

class CGuitarChordCursor : public CRecordCursor {
public:
    static constexpr int kSize = 72;

    CGuitarChordCursor() = default;
    CGuitarChordCursor(ScoreModel* model, int row, int offset, int value1 = 3, int value2 = 90)
        : CRecordCursor(model, row, offset), m_value1(std::int16_t(value1)), m_value2(std::int16_t(value2)) {}

    store::TagWord GetTag() const override { return store::tagWord("guch"); }
    int GetSize() const override { return kSize; }
    CRecordCursor* CreateNew() const override { return new CGuitarChordCursor(nullptr, -1, -1, 3, 90); }

    // The chord-symbol transposition has already changed bytes 16 and 17: nothing more to do.
    int Transpose(int) { return -1; }

    // Two values the chord-symbol transposition carries from one chord to the next.
    std::int16_t m_value1 = 3;
    std::int16_t m_value2 = 90;
};

class CArpeggioCursor : public CRecordCursor {
public:
    static constexpr int kSize = 24;

    CArpeggioCursor() = default;
    CArpeggioCursor(ScoreModel* model, int row, int offset) : CRecordCursor(model, row, offset) {}

    store::TagWord GetTag() const override { return store::tagWord("arpg"); }
    int GetSize() const override { return kSize; }
    CRecordCursor* CreateNew() const override { return new CArpeggioCursor(); }
    // Copies the 24 bytes (id, staff range and values), then boxes the record with the source's
    // size from its own left and top, anchor dx 0. Linking to a partner comes afterwards.
    int Paste(CRecordCursor& source, CopiedData copied) override;

    // Whether the arpeggio spans one staff (its first and last staff are the same) or two; both
    // false without a record.
    bool IsSingleStaff() const;
    bool IsCrossStaff() const;
    // The link id the two halves of a cross-staff arpeggio share; 0 without a record.
    std::uint16_t GetId() const;
    // --- placement (model/layout/arpeggio_placement.cpp) ---
    // Box 8..15, link id 16, first and last staff of its range 18 and 19, direction 20, marks
    // 21, value 22. A covered stem has bit 7 of its byte 27 set.
    static constexpr int kWidth = 16;        // arpeggio width, score units
    static constexpr int kRepeatHeight = 34;  // the wave repeats every so many units

    void SetDirection(int value);
    // Beside the column, over the union of its marked stems, with a gap of 5 to 20 units.
    bool PlaceBesideColumn();
    // Places this arpeggio (and the partner of a cross-staff one, aligned with it): packed
    // offsets (partner << 16 | own; 0xFFFF partner not placed) or -1.
    int Relayout(int direction);
    int RelayoutAt(platform::Point scorePoint, int direction);
    // The other half in the neighbouring staff (on row 3) with the same id and every bit of
    // `flagMask` in byte 21.
    bool FindPartner(CArpeggioCursor& partner, int flagMask);
    // Both halves take one common box, each keeping its own anchor.
    void AlignWith(CArpeggioCursor& partner);
    int FindColumnOffset();
    bool AttachColumnCursor(CColumnCursor& cursor);
    int MoveBy(int dx, int dy, platform::Rect& dirty);
    int ClearStemMarks();
    bool RemoveAndRefresh();
    bool DeleteArpeggio();
    bool DeleteWithPartner();
    // 2 both halves deleted, 1 one record deleted, -1 none at the point or the deletion failed.
    int DeleteAt(platform::Point scorePoint);
    bool SplitCrossStaff();
    bool IsRequired();
    int GetDragLimits(std::pair<int, int>& range);
    bool CheckDragPosition(const platform::Rect& before, int& correction);
    int InsertOverSelection(int direction, bool hidden);
};

// The whole-system and whole-score re-pairing of arpeggio halves after staves changed: every
// arpeggio gets a fresh id and is laid out again. With `keepPaired` (after Undo and Redo, which
// give back a score as it was) halves already paired on their staves, and one-staff arpeggios
// that name their own staff, are left as they are; only the others are paired again.
void LinkSystemArpeggios(ScoreModel* model, int row, bool keepPaired = false);
void LinkScoreArpeggios(ScoreModel* model, int row, bool keepPaired = false);
// For callers holding a score context (null: the current score).
int SplitCrossStaffArpeggioAtCursor(store::ScoreContext* context, int row);
int ColumnHasCrossStaffArpeggio(store::ScoreContext* context, int row, int column);

}  // namespace model
