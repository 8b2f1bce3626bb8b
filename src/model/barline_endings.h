// Alternative endings on bar lines: byte 24 of a bar line holds the number of the ending that
// starts there (low nibble) and ends there (high nibble), byte 25 how many repeats it covers; the
// bars of one system share their id (bytes 18-19). Row 0 stands on the system (or the score part).
#pragma once

#include <cstdint>

namespace model {

class ScoreEngine;

// Sets byte 24 (and, with `repeats` above 0, byte 25) of the bar with the id in every staff of
// row 0's system; answers the code.
int SetBarlineEnding(ScoreEngine& model, std::uint16_t barId, int code, int repeats);
// The repeat bar-line type the ending code asks for, set on the system's bars; 0 when none.
int SetRepeatBarlineType(ScoreEngine& model, std::uint16_t barId, int code);
// Numbers the endings of row 0's score part from its first system on; the last number.
int RenumberEndings(ScoreEngine& model);

}  // namespace model
