// A written measure of one staff timed as the playback's voice lanes play it, for the passes that
// judge what was read by whether its measure, and each voice of it, then fits its time signature.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "recognition/page/stave_geometry.h"
#include "store/block_layouts.h"
#include "store/column_records.h"
#include "store/score_header.h"

namespace recognition::measures {

// Lane units of a MIDI tick: 210 = 2 x 3 x 5 x 7, so that every dotted value down to the 128th in
// tuplets of 3, 5, 6 and 7 lasts a whole number of them (as in the playback's own measures).
inline constexpr std::int64_t kUnitsPerTick = 210;
// A whole note in lane units.
inline constexpr std::int64_t kWholeUnits = 384 * kUnitsPerTick;

struct Meter {
    int numerator = 0;  // 0: no time signature read
    int denominator = 4;
    std::int64_t units() const { return kWholeUnits * numerator / (denominator > 0 ? denominator : 1); }
};

// The meter in force at the start of each page stave: the time signatures of the staff carried
// down the page; `staffIndex` gets each stave's staff index in its system (-1: none).
std::vector<Meter> metersAtStaves(store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                                  std::vector<int>& staffIndex);
// The time signature record `r` as a meter.
void takeMeter(std::uint8_t* r, Meter& m);
// Walks the staff's measures in order: `visit(start, end, meter)` for each bar line or 'send' at
// `end`, `start` the one before it (0 for the first), `meter` the one given as in force at the
// staff's start, changed by each time signature up to `end`.
void forEachMeasure(store::StaffBlockRef b, Meter meter,
                    const std::function<void(int start, int end, const Meter& meter)>& visit);
// A stem's value in lane units, dots counted (0 for a code outside 1..9).
std::int64_t stemUnits(store::StemRec st);

// Stems taken as one tuplet that is not written yet: `shown` notes in the time of `inTimeOf`.
struct TupletTrial {
    std::vector<int> stems;  // record offsets, left to right
    int shown = 3, inTimeOf = 2;
};

// What the timing of a measure assumes beyond its records: tuplets not written, columns (their
// 'vrte' offsets) played as grace notes and columns not played at all.
struct TimingTrial {
    std::vector<TupletTrial> tuplets;
    std::vector<int> graces;
    std::vector<int> leftOut;
};

// A measure of one staff as its voices play it.
struct MeasureTimes {
    bool timed = false;                  // false: a multi-measure rest or a column too full to time
    bool stems = false;                  // it holds a stem (a note or a rest) outside grace columns
    std::int64_t content = 0;            // the latest end of a voice, a whole-measure rest lasting the measure
    std::int64_t notesEnd = 0;           // the same with whole-measure rests left out
    std::vector<std::int64_t> voiceEnds;  // each voice's end
    // Each column's place on the staff (x) and its start, in the measure's order; grace columns
    // left out.
    struct Column {
        int x = 0;
        std::int64_t start = 0;
    };
    std::vector<Column> columns;
};

// The measure between the records `start` and `end` of the staff (its opening and closing bar
// lines, 'sbeg' or 'send').
MeasureTimes timeMeasure(store::StaffBlockRef b, int start, int end, const Meter& meter, const TimingTrial& trial = {});

// Its length: the latest end of a voice, with the stems of `triplets` (one list per added tuplet)
// lasting two thirds and the columns at the offsets of `graces` played as grace notes. -1 for a
// measure of a multi-measure rest or a column too full to time.
std::int64_t measureLength(store::StaffBlockRef b, int start, int end, const Meter& meter,
                           const std::vector<std::vector<int>>& triplets, const std::vector<int>& graces = {});

}  // namespace recognition::measures
