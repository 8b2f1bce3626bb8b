// Voice lanes of one staff measure. A column lists the stems that start together but says nothing
// about which earlier stem each one follows; the lanes work that out column by column, so that a
// voice stays in one lane, and then time each column from the lanes it continues. Stems written
// in different voices never share a lane; within one written voice (a recognised page writes all
// its stems in the first) the lanes tell the voices apart by their sides, beams and heights. The
// playback times its measures by them, and recognition judges implied triplets by the same timing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "store/column_records.h"

namespace model {

// A tuplet a stem belongs to: its group id and whether the stem opens or closes it.
struct LaneTuplet {
    int id = 0;
    bool begins = false;
    bool ends = false;
};

// What the lanes need to know of a stem. Times count 210ths of a tick.
struct LaneStem {
    std::int64_t duration = 0;
    bool wholeMeasure = false;  // a whole rest that fills its measure
    bool hasNotes = false;
    int explicitVoice = -1;     // 0-3 when the user gave the stem its voice
    int voice = 0;              // the voice it is written in: only stems of one voice share a lane
    bool stemmed = false;       // drawn with a stem (not a rest or a whole note)
    int side = 0;               // 1 or 2: which side of the voices it stands on; 0 unknown
    bool beamedLeft = false;    // a beam comes to it from the stem before
    bool beamedRight = false;   // a beam goes on to the next stem
    bool flagged = false;       // drawn with a flag, which widens its column beyond its head
    int top = 0, bottom = 0;    // vertical extent of its box
    bool stemUp = false;        // its stem rises from its heads (the heads stand at the box's bottom)
    int space = 0;              // the staff's line spacing in the box's units; 0 unknown
    std::vector<LaneTuplet> tuplets;
    int lane = -1;              // out: the lane it was placed in
};

// The horizontal extent of a column on the staff (its heads and stems); empty when not known.
struct ColumnSpan {
    int left = 0, right = -1;
    bool empty() const { return right < left; }
};

class MeasureLanes {
public:
    static constexpr int kLanes = 8;

    // `voiceLimit` (1-4): more voices than that in a measure is an overflow.
    explicit MeasureLanes(int voiceLimit = 4);

    // Places the stems of the measure's next column in lanes and answers where the column starts.
    // Grace columns take lanes in their order and start where the previous column did (their own
    // timing comes later). `x` is the column's place on the staff: a column where the previous one
    // stands starts with it, and so does one set off from the previous column by no more than
    // the narrower `span`'s width, neither flagged, with its stems on the other side and none
    // going on from it (a voice set aside by a head). False when the column holds more stems than
    // there are lanes.
    static constexpr int kNoPlace = -0x10000;
    bool placeColumn(std::span<LaneStem> stems, bool grace, std::int64_t& start, int x = kNoPlace,
                     ColumnSpan span = {});

    // The latest lane end (whole-measure rests left out).
    std::int64_t contentEnd() const { return m_content; }
    // Whether lane `lane` took a stem, and where its latest stem ends (a whole-measure rest that
    // opens the measure ends with the measure): each voice's own length, for the checks of what
    // was read that judge every voice of a measure.
    bool laneUsed(int lane) const { return lane >= 0 && lane < kLanes && m_lanes[static_cast<std::size_t>(lane)].used; }
    std::int64_t laneEnd(int lane) const { return laneUsed(lane) ? m_lanes[static_cast<std::size_t>(lane)].end : 0; }
    // A column needed a lane beyond the voice limit.
    bool overflow() const { return m_overflow; }
    int lanesInUse() const { return m_inUse; }

private:
    // What a lane keeps of its latest stem with notes: its side and whether a beam goes on from it.
    struct NotedStem {
        int side = 0;
        bool beamedRight = false;
    };
    struct Lane {
        bool used = false;
        bool fixed = false;  // an explicit voice lives here
        bool hasLast = false, hasNoted = false;
        int voice = 0;  // the written voice of its stems
        LaneStem last;     // its latest stem
        NotedStem noted;   // of its latest stem with notes
        std::int64_t end = 0;
        int column = -1;  // the column of its latest stem, counted from the measure's first
    };
    bool continues(const Lane& lane, int laneIndex, const LaneStem& stem, bool singleVoice) const;
    // Fewer than two lanes of the stem's written voice so far, and no other stem of it in the column.
    bool singleVoice(const LaneStem& stem, std::span<const LaneStem> column) const;
    static void settleSides(std::span<LaneStem> stems);

    int m_voiceLimit;
    std::array<Lane, kLanes> m_lanes{};
    int m_inUse = 0;
    bool m_started = false;
    std::int64_t m_previousStart = 0;
    int m_previousX = kNoPlace;
    ColumnSpan m_previousSpan;
    int m_previousSide = 0;  // the side all stemmed stems of the previous column stand on; 0 mixed or none
    bool m_previousFlagged = false;  // a stem of the previous column carries a flag
    int m_columns = 0;  // columns placed, grace columns left out  // the side all stemmed stems of the previous column stand on; 0 mixed or none
    std::int64_t m_content = 0;
    bool m_overflow = false;
};

// A rest of code 2 (whole) fills a measure its value covers, and one of code 1 (double whole) a
// measure of at most half its value; other rests last their value.
bool wholeMeasureRest(int code, int numerator, int denominator);
// What the voice lanes match a stem by: its explicit voice, the side its stem stands on (flipped
// by byte 29 bit 3), its beams to either side and its height; `space` is its staff's line spacing.
void readLaneShape(store::StemRec st, LaneStem& shape, int space = 0);

}  // namespace model
