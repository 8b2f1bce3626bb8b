// A score built in code that holds every symbol family drawing knows, for the drawing tests, the
// golden pages and the benchmark. Records are placed as editing places them: boxes in staff dots,
// stems laid out around their notes.
#pragma once

#include <cstdint>

#include "../engine_fixture.h"
#include "../staff_builder.h"

namespace model::testing {

// Writes a record box (staff-relative dots).
void setBox(std::uint8_t* record, int left, int top, int right, int bottom);

// A stem of duration `code` (1..9) at x in a new column with notes at the given staff steps (a
// rest without steps); flags are byte 18's direction and flag bits; answers the stem offset.
struct StemSpec {
    int x = 0;
    int duration = 4;
    std::uint8_t flags = 0x08;     // 0x08 up, 0x04 down, 0x01 flag, 0x02 beamed
    std::initializer_list<int> steps = {};
    int dots = 0;
    std::uint8_t accidental = 0;  // of the first note
    bool grace = false;
    int voice = 0;
};
int addStem(ScoreModel& e, int row, const StemSpec& spec, int* column = nullptr);
// A beam group of stems `dx` apart with one note each and the given beam levels per stem; a level
// beam one stem length from the notes. Answers the first stem.
int addBeamGroup(ScoreModel& e, int row, int x, int dx, std::initializer_list<int> steps,
                 std::initializer_list<int> levels, bool up, bool grace, int link);
// Systems 3 to 5 of the sampler: beams, ties, slurs, tuplets, signs, lines and lyrics.
void addSamplerSpanners(Document& d);

// Page 1: every symbol family on one page of two-staff systems, title, composer, part name.
void buildSamplerScore(Document& d);
// A dense page for the benchmark: about 400 notes with beams, slurs and lyrics.
void buildDenseScore(Document& d);

}  // namespace model::testing
