// Helpers the rectangle and tie handlers of the click dispatch share.
#pragma once

#include <vector>

#include <cstdint>

#include "model/barline_endings.h"
#include "platform/geometry.h"
#include "store/record_types.h"
#include "store/short_rect.h"

namespace model {
class ScoreModel;
}

namespace view {

platform::Rect NormalisedRect(const platform::Rect& r);
store::ShortRect ToShortRect(const platform::Rect& r);

// Slurs and hairpins span the selected columns. A drag over a staff without a selection (a click
// that no band selected for) takes the columns under the rectangle as selected for the insertion
// and clears them again afterwards.
class ColumnsInRect {
public:
    ColumnsInRect(model::ScoreModel& model, const platform::Rect& pageRect);
    ~ColumnsInRect();
    ColumnsInRect(const ColumnsInRect&) = delete;
    ColumnsInRect& operator=(const ColumnsInRect&) = delete;

private:
    model::ScoreModel& m_model;
    std::vector<int> m_marked;
};

// A tie from the note at `startNote` of row 0's staff to the next note of its pitch, in the staff
// or in the next system (the model's placement): 1 when made or already there, 0 when there is
// no such note or a record does not fit (nothing is left behind). Automatic: below for a note
// under the middle line, turned over by sign < 0; else below for sign >= 0.
int ClickInsertTie(model::ScoreModel& model, int startNote, int sign, bool automatic);
// Fits the trill of `pair` (trill | continuation << 16) to its glyph and lifts it above the staff
// and above every stem it overlaps; the trill's offset, or -1.
int LayoutTrillRecord(model::ScoreModel& model, int pair);

// An accidental of the palette (its note code: 0x80 sharp, 0x20 flat, 0x08 natural...) put on the
// ornament under a page point of row 0's staff, or taken off it with `remove`. A trill shows a
// sharp, a flat or a natural after its glyph; any other code leaves it plain. The trill with its
// continuation: (continuation << 16) | trill, or -1 when the point holds none; the staff's MIDI is
// made again.
int SetTrillAccidentalAtPoint(model::ScoreModel& model, bool remove, int code, platform::Point pagePoint);
// The same for the ornament of a stem (mordent, inverted mordent, turn) in the column under the
// point: of the column's stems with notes the one whose middle lies nearest the point's y. The
// stem's offset, or -1 when it has no ornament.
int SetOrnamentAccidentalAtPoint(model::ScoreModel& model, bool remove, int code, platform::Point pagePoint);

// Layout of the single symbol records on row 0's staff: the offset, or -1.
int LayoutDynamicRecord(model::ScoreModel& model, int offset);
int LayoutTempoRecord(model::ScoreModel& model, int offset);
int LayoutRepeatMarkRecord(model::ScoreModel& model, int offset);
int PlaceSingleMark(model::ScoreModel& model, store::TagWord tag, int offset);
int PlaceLineSymbol(model::ScoreModel& model, int offset, const platform::Rect& rect);

// Alternative endings: byte 24 of a bar line holds the number of the ending that starts there (low
// nibble) and ends there (high nibble), byte 25 how many repeats it covers; the bars of one system
// share their id (bytes 18-19).
// The model keeps the ending calls (recognition sets endings too).
using model::RenumberEndings;
using model::SetBarlineEnding;
using model::SetRepeatBarlineType;
// The bar whose square just above the first staff right of it holds the page point, on row 0's
// page: system << 16 | bar offset, or 0.
int FindEndingBarAtPoint(model::ScoreModel& model, platform::Point p);

}  // namespace view
