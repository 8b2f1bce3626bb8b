// The glyphs and staff positions of clefs and key signatures, shared by their drawing and their
// layout so that a record's box encloses what is drawn for it.
#pragma once

namespace model {

// Music-font glyph codes of the signs.
namespace glyph {
inline constexpr int kSharp = 31;
inline constexpr int kFlat = 35;
inline constexpr int kNatural = 39;
inline constexpr int kCommonTime = 41;
inline constexpr int kCutTime = 42;
inline constexpr int kOctaveMark = 86;
}  // namespace glyph

inline constexpr int kSharpKeyKind = 16;  // key kind of sharps; every other kind is flats

struct ClefGlyph {
    int clef;        // the whole clef byte (bit 7: a clef change, drawn small)
    int glyph;
    int topPercent;  // of the staff height below the top line
};

// The glyph and top of a clef byte; bytes the table lacks take the treble clef's.
const ClefGlyph& ClefGlyphOf(int clefByte);

// The position row of a clef code; codes without one (12 and above from files) use the treble row.
int KeyPositionRow(int clef);
// The staff position of accidental i (0..6) of a key of sharps or flats in a position row.
int KeyPosition(int row, bool sharps, int i);
// The staff position of the n-th accidental of a key (n 1..7 sharps, -1..-7 flats) for clef codes
// 1..10; 0 for any other clef or n.
int KeyAccidentalPosition(int clef, int n);

}  // namespace model
