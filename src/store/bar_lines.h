// Bar lines that stand at one x in every staff of a system, measure numbers, and the measure
// lookups the MIDI link of a new bar line needs.
//
// Operations act on row 0's system (row 0 at staff level unless said) and change nothing when a
// staff is unfit. Failures answer kNone (0xFFFF sign-extended).
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "store/block_layouts.h"
#include "store/score_header.h"

namespace store {

// The last "barl", "sbeg" or "send" before the offset; `offset` becomes its offset (-1 and null
// when the block has no records).
std::uint8_t* FindMeasureStart(StaffBlockRef block, int& offset);
// The next "arpg", "barl", "sbeg" or "send" after the offset (an offset past 'send' restarts at
// 'sbeg'); null with offset = the 'send' offset when the step passes 'send'.
std::uint8_t* NextMeasureDelimiter(StaffBlockRef block, int& offset);
// The time of a record in the linked MIDI: a frame record or bar line by its link event, a
// column as baseTime + its tick; -1 otherwise (and without linked MIDI).
std::int32_t RecordMidiTime(const std::uint8_t* record, ScoreContext& ctx, int scorePart, int partStaffRef,
                            std::int32_t baseTime);
// For the bar line at the row's current offset: the time of the first record after its measure
// start that has one (-1 when none), and the link word of the next measure delimiter from there
// stored in the bar line's link field (0 when none).
std::int32_t BarLineMidiTime(ScoreContext& ctx, int row);

// Renumbers the measures of a score part: byte 20 of every bar line the number of the measure
// it begins (negative when it begins no counted measure), byte 18 its box left. 1, or 0 when
// the score part does not exist.
int NumberMeasures(ScoreContext& ctx, int scorePart);

// While alive, the renumbering after each bar line InsertBarLineAllStaves puts into `ctx` walks
// only from the system of the previous insertion through the system of this one: for writers
// that fill a new score system by system in page order and do not change a system's measures
// once they insert into a later one. Systems after the insertion's are numbered when their own
// bar lines go in. Without it every insertion renumbers the whole score part, and a score written
// bar by bar costs the square of its length.
class SystemOrderNumbering {
public:
    explicit SystemOrderNumbering(ScoreContext& ctx);
    ~SystemOrderNumbering();
    SystemOrderNumbering(const SystemOrderNumbering&) = delete;
    SystemOrderNumbering& operator=(const SystemOrderNumbering&) = delete;

    ScoreContext* m_ctx;
    SystemOrderNumbering* m_outer;
    // The system last numbered and the measures counted before it (m_page -1: none yet).
    int m_part = -1;
    int m_page = -1;
    int m_system = -1;
    int m_measuresBefore = 0;
};

// Whether the bar line at `offset` opens the staff: the first record after its 'sbeg', standing at
// the staff's very start (its box begins less than a quarter of the staff height in). It closes
// no measure: the signatures after it still open the staff.
bool OpensStaff(StaffBlockRef b, int offset);

// A "barl" of the style in every staff at the page point's x; the offset in row 0's staff.
int InsertBarLineAllStaves(ScoreContext& ctx, platform::Point pagePoint, int style);
// All or nothing: every staff must have a bar line at the point's x.
int SetBarLineStyleAllStaves(ScoreContext& ctx, platform::Point pagePoint, int style);
int DeleteBarLineAllStaves(ScoreContext& ctx, platform::Point pagePoint);

// The vertical extent a bar-line check gives the bar line at `offset` of the row's staff: top
// and bottom of `box` reach the neighbouring staves of its bar group.
void SetBarLineExtent(ScoreContext& ctx, int row, int offset, ShortRect& box);

// Repairs the bar lines of row 0's system: near-duplicates (closer than 2 RecordHalfWidth) are
// merged, then each bar line step gets its canonical vertical extent (adjust) or is inserted
// anew in every staff (no adjust). 0 when done.
int CheckSystemBarLines(ScoreContext& ctx, bool adjust);
// CheckSystemBarLines over the scope of a level (128 the system, 64 or 32 the score part, 16 the
// score), then renumbering; row 0 is put back. 1 when every system was checked, 0 when one
// could not be, kNone when row 0 is above the level.
int CheckBarLines(ScoreContext& ctx, int level, bool adjust);

}  // namespace store
