// What the measure check weighs: other ways of reading some of a measure's symbols, offered by the
// stages that read them. A stroke count, a dot, a tuplet's number or span, a head's size: each was
// read with some doubt, and the time signature is evidence against a wrong reading. A stage that
// can say how else its symbols may read implements a ReadingSource; the check asks every source
// about each measure whose voices do not add up, tries the readings alone and in pairs, and keeps
// the one that makes the measure add up with the least doubt (see measure_check.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/measures/measure_timing.h"
#include "store/block_layouts.h"

namespace recognition::measures {

// One measure of one staff of the page, as the check hands it to the sources. The block's records
// stay where they are while the sources are asked: offsets may be kept in a reading.
struct StaffMeasure {
    store::StaffBlockRef block;
    int stave = 0;              // the page stave (the localizer's slot)
    int system = 0, staff = 0;  // 0-based: the system of the page, the staff in its system
    int number = 0;             // 1-based in its staff of the system (a line opening the staff opens none)
    int start = 0, end = 0;     // offsets of the records that open and close it ('sbeg' or 'barl', 'barl' or 'send')
    Meter meter;
    // Columns ('vrte' offsets) of the staff whose stem overlaps a clef, key or time signature: a
    // stroke of the sign read as a note, which the clean-up after recognition deletes. They are
    // not timed and no reading changes them.
    std::vector<int> leftOut;
    MeasureTimes asRead;        // its timing as written
};

// A stem's value bytes as a reading has them (the duration, dots and beam-level bytes of 'stem'),
// and the voice byte where the reading gives the stem a voice of its own.
struct StemValue {
    int stem = 0;  // record offset
    std::uint8_t duration = 0, dots = 0, beams = 0;
    int voice = -1;  // the voice byte to write; -1 leaves it as it is
};

// How far a reading stands from what the page shows. The check sums the doubts of the readings it
// combines and keeps the fitting combination of least doubt, and only when no other fits as well.
inline constexpr int kLikely = 1;     // the engraving itself points to it (a dotted note nothing makes up for)
inline constexpr int kPlausible = 2;  // a usual misreading of the stroke counts, nothing for or against it
inline constexpr int kUnseen = 3;     // strokes the page's ink does not show where they would stand

struct Reading {
    std::string what;  // for the report: "a dot that is no dot"
    int doubt = kPlausible;
    std::vector<StemValue> values;  // stems whose value bytes change
    TimingTrial timing;             // tuplets written and columns made grace notes when it is kept
    // The voices told apart otherwise, every symbol as read: weighed only where no misreading of a
    // symbol is kept, a misread value being the likelier fault.
    bool voices = false;
};

class ReadingSource {
public:
    virtual ~ReadingSource() = default;
    // Adds the source's readings of measure `m`, whose voices do not add up as read, to `out`.
    virtual void offer(const StaffMeasure& m, std::vector<Reading>& out) = 0;
};

}  // namespace recognition::measures
