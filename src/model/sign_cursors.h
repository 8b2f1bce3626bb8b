// The cursors of three sign kinds with a record longer than 18 bytes: guitar chord symbols
// ("guch"), arpeggios ("arpg") and metronome marks ("temk", tempo_mark_cursor.h). Their copied
// form is the record itself.
#pragma once

#include <cstdint>

#include "model/record_cursor.h"

namespace model {

class CGuitarChordCursor : public CRecordCursor {
public:
    static constexpr int kSize = 72;

    CGuitarChordCursor() = default;
    CGuitarChordCursor(ScoreModel* model, int row, int offset, int value1 = 3, int value2 = 90)
        : CRecordCursor(model, row, offset), m_nValue1(std::int16_t(value1)), m_nValue2(std::int16_t(value2)) {}

    store::TagWord GetTag() const override { return store::tagWord("guch"); }
    int GetSize() const override { return kSize; }
    CRecordCursor* CreateNew() const override { return new CGuitarChordCursor(nullptr, -1, -1, 3, 90); }

    // The chord-symbol transposition has already changed bytes 16 and 17: nothing more to do.
    int Transpose(int) { return -1; }

    // Two values the chord-symbol transposition carries from one chord to the next.
    std::int16_t m_nValue1 = 3;
    std::int16_t m_nValue2 = 90;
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
};

}  // namespace model
