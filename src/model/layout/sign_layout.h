// Boxes of clef, key- and time-signature records: the record at `offset` of the row's staff gets
// its left edge at the staff-relative x and is sized from its glyphs at the staff's size. Each
// answers the offset, or -1 when no record of its kind starts there.
#pragma once

namespace model {

class ScoreModel;

// The clef's glyph placed as it is drawn, with room for the octave mark of an 8va bass clef
// (above) or an 8vb treble clef (right); byte 6 the staff's line thickness. On row 0 the clef
// is then moved clear of its neighbours (MakeRoomForClef); other rows leave the spacing alone.
int LayoutClefRecord(ScoreModel& model, int offset, int x, int row);
// The naturals of the cancelled key, then the key's accidentals; a key that draws nothing is one
// line spacing wide and the staff's height.
int LayoutKeySignatureRecord(ScoreModel& model, int offset, int x, int row);
// As wide as the common-time glyph, the staff's height.
int LayoutTimeSignatureRecord(ScoreModel& model, int offset, int x, int row);

}  // namespace model
