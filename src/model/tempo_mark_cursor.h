// CTempoMarkCursor: the metronome mark ("temk", 20 bytes): byte 16 the beat-unit code (4 a
// quarter, one less for the next longer value, one more for the next shorter), byte 17 its dots
// in the low nibble, bytes 18-19 the beats per minute. Bytes 16-17 together are the unit word.
//
// Durations count 16384 units per quarter note.
#pragma once

#include <cstdint>
#include <utility>

#include "model/painter.h"
#include "model/record_cursor.h"

namespace model {

class CTempoMarkCursor : public CRecordCursor {
public:
    static constexpr int kSize = 20;

    CTempoMarkCursor() = default;
    CTempoMarkCursor(ScoreModel* model, int row, int offset) : CRecordCursor(model, row, offset) {}

    store::TagWord GetTag() const override { return store::tagWord("temk"); }
    int GetSize() const override { return kSize; }
    CRecordCursor* CreateNew() const override { return new CTempoMarkCursor(); }
    // Copies the record, then places its box above the staff at its own left edge. Answers 20.
    int Paste(CRecordCursor& source, CopiedData copied) override;

    // A new mark at the page rectangle; a unit word <= 0 becomes 4, a bpm <= 0 becomes 120.
    int Insert(const platform::Rect& scoreRect, int unitWord, int bpm);
    bool CreateDetached() { return CRecordCursor::CreateDetached(GetTag(), kSize); }
    int FindAtPoint(platform::Point scorePoint);
    // Quarter notes per minute (a stored bpm of 0 counts as 120); -1 without a record.
    int GetQuarterTempo() const;
    // Stores the unit word (4 when its low byte is 0) and the bpm giving |quarterTempo|; the bpm,
    // or -1 without a record.
    int SetQuarterTempo(int quarterTempo, int unitWord);
    // The beat unit as an unreduced fraction of a whole note, dots included: (1, 4) a quarter,
    // (3, 8) a dotted quarter. (0, 1) without a record.
    std::pair<int, int> GetBeatUnitFraction() const;
    // Draws the beat unit (head, flag, dots) standing on the rectangle's bottom edge, then
    // " = bpm"; the music font at a quarter of the rectangle's height. 1 when everything was
    // drawn; 0 without a record, with a unit word or bpm of 0, or when a font is missing. Opaque,
    // the text's cell is filled with `background` first.
    int Draw(Painter& painter, const platform::Rect& rect, Colour colour, BackgroundMode mode,
             Colour background = 0xFFFFFF);

private:
    std::uint8_t* record() const { return GetDataIf(GetTag(), kSize); }
};

// The duration of the beat unit of a unit word, a quarter being 16384.
int BeatUnitDuration(int unitWord);
// Quarter notes per minute of a bpm in a beat unit.
int QuarterTempoOf(int bpm, int unitWord);
// (a * b) / c rounded to the nearest, halves away from zero; -1 for c = 0.
int MulDivRound(int a, int b, int c);

// Places a "temk" record of the row's staff: with s its line spacing, the box runs from x to
// x + 8s and from -4s to -s (above the staff), anchor dx 0. A page x is made staff-relative and
// moved left by 4s first. The offset, or -1 for a negative offset or no such record.
int PlaceTempoMark(ScoreModel& model, int row, int offset, int x, bool xIsBlock);

}  // namespace model
