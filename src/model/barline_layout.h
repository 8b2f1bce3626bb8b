// Bar-line boxes. A bar line's box holds its strokes with the room for repeat dots on either
// side; its anchor (box left + byte 6) is where the first stroke stands and is the same in every
// staff of the system, whose bars share their box left as their id (bytes 18-19). Vertically the
// box reaches the neighbouring staves of its bar group, as a bar-line check leaves it. Row 0
// stands on a staff of the system; row 3 walks its staves.
#pragma once

namespace model {

class ScoreModel;

// Widths of a bar-line type in staff units (the staff's line thickness): its strokes, its whole
// box, and the space from the box's left edge to the anchor.
struct BarlineWidths {
    int strokes = 0;
    int box = 0;
    int beforeAnchor = 0;
};
BarlineWidths BarlineWidthsOf(int type);

// Lays out the bar line at `offset` of row 0's staff and the bar line with the same id in every
// staff of its system. A bar whose anchor falls within two line spacings of the staff's right
// end is drawn up against that end. The offset, or -1 when no bar line starts there.
int LayoutBarlineRecord(ScoreModel& model, int offset);
// Lays out every bar line of row 0's staff (the first staff of row 0's system when the row
// stands on the system only). 1, or 0 without a staff.
int RelayoutStaffBarlines(ScoreModel& model);
// Bar lines of a scope around row 0: above 64 (the system) row 0's staff only; 16 the first
// staff of every system of every score part; otherwise of every system of row 0's score part.
// Row 0 is put back. 1, or 0 when row 0 stands too high for the scope.
int RelayoutAllBarlines(ScoreModel& model, int scope);

}  // namespace model
