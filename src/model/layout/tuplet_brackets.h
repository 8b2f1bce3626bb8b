// Tuplet brackets: the box, slope and side of a bracket over its group's stems, the stacking of
// nested or overlapping brackets on one staff, and the end heights the shape tools edit.
//
//   "tupl" record   8..15  box of bracket and number (written here)
//                  19      high nibble: slope (0x10 left end higher, 0x20 right end higher)
//                  20, 22  i16 stored end heights; both 0 = not stored, a stored 0 is -1
//                  24, 25  n in the time of m
//                  29      bit 7: below the notes; bits 0-6: stacking level
//
// The operations are members of ScoreModel (score_model.h); this header adds the pieces the
// score view and drawing share with them.
#pragma once

#include <cstdint>

namespace model {

class ScoreModel;

// Bracket styles: the low three bits of byte 38 of the document settings.
enum TupletBracketStyle : int {
    kTupletCurved = 1,
    kTupletHorizontal = 2,
    kTupletSloped = 4,  // any other value: the number alone
};
int TupletBracketStyleSetting();

// Largest number of tuplets one staff stacks; further ones keep their nesting count as level.
inline constexpr int kMaxStackedTuplets = 64;

// The box of the "tupl" at `offset` widened over its side of the staff (below: from one to eight
// staff heights below the top; above: from seven heights above down to the top) is met by how
// many other "tupl" boxes that this box reaches beyond? Stored in bits 0-6 of byte 29 and
// answered; -1 when no other tuplet meets the band.
int TupletNestingCount(ScoreModel& model, int row, int offset);

}  // namespace model
