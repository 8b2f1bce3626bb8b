// Records put into the staff of a row of a test score, the way editing code places them: top-level
// records by x, group records right after the record they belong to.
#pragma once

#include <cstdint>
#include <string>

#include "model/score_engine.h"
#include "store/short_rect.h"

namespace model::testing {

class StaffBuilder {
public:
    StaffBuilder(ScoreEngine& engine, int row) : m_engine(engine), m_row(row) {}

    // A record of `type` inserted by x; its stream offset.
    int at(int x, int type);
    // A record of `type` right after the record at `after`.
    int after(int after, int type);
    std::uint8_t* record(int offset);

    // Common records; each answers its offset.
    int barLine(int x, int number);
    int keySignature(int x, int count);  // negative: flats
    int clef(int x, int code);
    // A column at x with one stem (box x-4..x+4, 0..100) of the given flags byte 18; answers the
    // stem offset and the column's in `column`.
    int columnWithStem(int x, std::uint8_t stemFlags, int* column = nullptr);
    // The record of a beam or tuplet group after a stem: index 0 the begin record ("beam",
    // "tupl": link id and stem count), else its continuation ("bea~", "tup~": link id, count
    // and index).
    int groupRecord(int stem, bool tuplet, int link, int count, int index);
    // A note after the record at `after` (a stem or a note).
    int note(int after, int step, std::uint8_t placement = 0);

    // Tags of the stream from 'sbeg' to 'send', joined by spaces.
    std::string tags();

private:
    ScoreEngine& m_engine;
    int m_row;
};

}  // namespace model::testing
