// Spanners and stem attachments: line symbols made of a begin record and its partner tied by a
// link id (ties, trills, slurs, hairpins, repeat spans), and the beam and tuplet records that
// follow the stems of a group. Everything works on cursor row 0's staff unless a row is given.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "store/score_header.h"
#include "store/short_rect.h"

namespace store {

// The factory shape byte of slurs and hairpins (byte 19); the one new ones take is
// DefaultLineShapeByte() (record_defaults.h).
inline constexpr std::uint8_t kDefaultLineShapeByte = 25;
// Score-part flags bit: spanners are placed as given (recognition and import), without
// snapping to the selected notes.
inline constexpr std::uint8_t kPlaceSpannersAsGiven = 0x08;

// The begin types inserted as a pair of full records: tie, trill, slur, hairpin and repeat span.
bool IsPairedLineType(int beginType);

// A line symbol over a page rectangle: (second offset << 16) | begin offset, or -1 with nothing
// left behind. Slurs, hairpins (and trills over the whole staff) snap to the selected columns,
// of which there must be two, unless the score part places spanners as given.
int InsertLineSymbol(ScoreContext& ctx, const ShortRect& pageRect, int beginType, int styleByte, bool updateMidi,
                     bool wholeStaff, bool hairpinAbove);
// Deletes the pair found at the rectangle: its pair word, or -1.
int DeleteLineSymbol(ScoreContext& ctx, const ShortRect& pageRect, int beginType, int styleByte);
int ReplaceLineSymbol(ScoreContext& ctx, const ShortRect& pageRect, int beginType, int styleByte, bool updateMidi);
// The first record of the type whose box touches the rectangle (edges included), or with the
// rectangle (-1, -1, -1, o) the record at offset o; then its partner. -1 when none.
int FindLineSymbolAt(ScoreContext& ctx, const ShortRect& pageRect, int recordType, int styleByte);
// (later offset << 16) | earlier offset of row 0's current record and its partner; -1 none,
// 0 when row 0 is not at staff level.
int FindSpannerPartner(ScoreContext& ctx);
// (x of the first bar line after x, or of 'send') << 16 | (x of the last bar line at or before
// x, or 0).
int MeasureBoundsAtX(ScoreContext& ctx, int row, int x);

// Stem attachments: 2 "beam", 3 "bea~", 13 "tupl", 14 "tup~", put right after the stem record;
// every cursor row on the block keeps standing on the same records.
int InsertStemAttachment(ScoreContext& ctx, int row, int stemOffset, int type, int id, int b, int c, int d);
int RemoveStemAttachment(ScoreContext& ctx, int row, int stemOffset, int recordOffset);
void FillStemAttachment(StaffBlockRef block, int recordOffset, int type, int id, int b, int c, int d);
int StemAttachmentId(StaffBlockRef block, int recordOffset, int type);

struct GroupRecord {
    int record;
    int stem;
};
// The records of one beam or tuplet group with their stems, in stream order (at most `capacity`).
std::vector<GroupRecord> CollectGroupRecords(StaffBlockRef block, int startOffset, int type, int id, int capacity);

// A tuplet over the stems inside a page rectangle (the first stem of each column): the "tupl"
// offset, or -1 when no stem is inside or an existing tuplet crosses the rectangle's edge.
int InsertTuplet(ScoreContext& ctx, const ShortRect& pageRect, int shownNumber, int inTimeOf);
// The tuplet whose first stem holds the point: the first stem's offset, or -1.
int DeleteTupletAt(ScoreContext& ctx, platform::Point pagePoint);

// The link-id counter's value, then advanced.
std::uint16_t NextLinkIdAfterUse();

}  // namespace store
