// The glyphs whose table sizes the layout measures: note heads by duration code and accidentals
// by note byte 12, for normal and grace columns.
#pragma once

#include <cstdint>

namespace model::layout {

// Head glyph of a stem's duration byte (a multi-measure rest, bit 7, its own glyph).
int HeadGlyph(std::uint8_t durationByte, bool grace);
// Accidental glyph of a note's byte 12 (0 none: -1).
int AccidentalGlyph(std::uint8_t code, bool grace);
// Accidentals raised by a quarter of their height (the flats).
bool IsRaisedAccidental(int glyph);

}  // namespace model::layout
