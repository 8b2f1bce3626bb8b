// Chord symbols ("guch" records): a symbol written as text ("F#m7/C#") in the chord symbols' font,
// or, for a chord diagram read from a guitar score, its fretboard grid with dots, the rings over
// open strings and a barre.
#pragma once

#include <QString>
#include <cstdint>

#include "model/painter.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// The text of a chord symbol: its root (byte 16: letter in bits 0-5, 1 C to 7 B; 0x40 sharp,
// 0x80 flat), its three texts (bytes 18, 22, 28, Windows-1252) and, after a slash, the bass note
// (byte 17). Empty without a root.
QString ChordSymbolText(const std::uint8_t* record);

// One "guch" record at its box: the text when it has a root, else the diagram its entries describe
// (byte 38: strings in the high four bits, fret lines in the low four; from byte 40 one 16-bit
// entry per string: 0x10 | fret space of a dot, 0x10 alone a mark over the string, bit 0x80 a
// barre reaching to the string in bits 12-15). 1 when handled (drawn or not visible).
int DrawGuitarChord(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);

}  // namespace model::draw
