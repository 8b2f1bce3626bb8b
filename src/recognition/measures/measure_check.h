// The measure check: after a page's chords, rests and spanners are written, every voice of every
// measure is held against its time signature. A misread value shifts every later note of its
// voice, and the printed meter says where that happened. Where a measure does not add up, the
// readings the recognisers were least sure of are tried (the sources of measure_readings.h) and the
// one that makes it add up is kept; where several fit with as little doubt, the page's note
// spacing may tell them apart (note_spacing.h). A measure that still does not add up keeps what was
// read and is listed in the report.
//
// Set aside, as printed so: a short opening measure of the score's first page (a pickup) and then a
// short last measure of the page's last system (the bar the pickup completes), and two short
// measures one after the other in a staff, across a bar line or a system break, that together last
// their signature (a measure split by a repeat sign). Measures without a time signature read, without stems, or of a
// multi-measure rest are not judged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recognition/measures/measure_readings.h"
#include "recognition/page/stave_geometry.h"
#include "store/score_header.h"

namespace recognition::measures {

// A measure of one staff whose voices still do not add up.
struct UnfitMeasure {
    int stave = 0;                 // page stave
    int system = 0, staff = 0;     // 0-based system of the page, staff in it
    int number = 0;                // 1-based measure in the staff of its system
    std::int64_t signature = 0;    // lane units (kWholeUnits a whole note)
    std::int64_t content = 0;      // its longest voice
    std::vector<std::int64_t> voiceEnds;
};

// A system's measures (all its staves' measures at one index): judged, and adding up in every staff.
struct SystemMeasures {
    int judged = 0;
    int addingUp = 0;
};

struct MeasureCheckReport {
    int judged = 0;    // staff measures held against their signature
    int addingUp = 0;  // of them, those whose voices add up, after the readings kept
    int reread = 0;    // measures that kept another reading
    std::vector<SystemMeasures> systems;  // by system of the page
    std::vector<UnfitMeasure> unfit;
    std::vector<std::string> notes;  // one line per reading kept or measure left as read
};

// Whether a measure timed as `t` adds up to `signature`: every voice that ends does so on the bar
// line, none after it, and the longest one reaches it.
bool addsUp(const MeasureTimes& t, std::int64_t signature);

// Cursor row `row` stands on the page just written; page stave n is staff n of it. The sources are
// asked in their order; their readings are weighed together.
MeasureCheckReport checkPageMeasures(store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                                     std::span<ReadingSource* const> sources = {});

std::string dump(const MeasureCheckReport& r);

}  // namespace recognition::measures
