// The selection of score objects by point and by band. Marks kept together so that walks can
// skip unmarked parts: record byte 5 bit 0 (selected), staff block 0x80 (holds selected
// records), system block 0x80 (whole system) and 0x40 (some records), page block 0x40 (holds a
// selection). Points and bands are page coordinates in score units; record boxes are relative to
// their staff's origin.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "store/short_rect.h"

namespace model {

class ScoreModel;

inline constexpr std::uint8_t kSystemWhollySelected = 0x80;
inline constexpr std::uint8_t kSystemPartlySelected = 0x40;
inline constexpr std::uint8_t kPageHoldsSelection = 0x40;
inline constexpr std::uint8_t kStaffHoldsSelection = 0x80;

// The record of the row's staff whose box holds the point, or -1. The point is made
// staff-relative in place. Small symbols beat spanners under them; among equals the later wins.
int RecordAtPoint(ScoreModel& model, int row, platform::Point& point);

// Clears the selection of the row's score part (and its block mark); `rect` (may be null)
// receives the union of what was selected, on the page. The number cleared + 1.
int ClearSelection(ScoreModel& model, int row, platform::Rect* rect);
// Clears the selected bit of every record of the row's staff; the count + 1.
int ClearStaffSelection(ScoreModel& model, int row, platform::Rect* rect);

// Selects what the band covers on the row's page: whole systems when it spans more than one (or
// encloses one), else the records of the first system it meets. `band` receives the area to
// repaint, empty when nothing changed. `voice` 4 takes stems of every voice.
bool SelectArea(ScoreModel& model, int row, platform::Rect& band, bool clearFirst, int voice);
bool AreaSpansSystems(ScoreModel& model, int row, const platform::Rect& band);
int SelectSystemsInArea(ScoreModel& model, int row, platform::Rect& band);
int SelectRecordsInArea(ScoreModel& model, int row, platform::Rect& band, bool singleRecords, int voice);

// The stems a trill covers, shown while a trill band is dragged in Change mode: the first trill
// of the row's staff whose box meets the page band gives its voice; every stem whose left edge
// lies strictly inside the band's x range (and, when the trill has a voice of 0-3, of that voice)
// becomes selected, every other stem of the staff unselected; with no trill none stays selected.
// The number selected.
int SelectTrillStems(ScoreModel& model, int row, const platform::Rect& band);

// Toggles the selection of the stem under the page point (with its column), keeping the staff,
// system and page marks right: the stem's offset, or -1. `nowSelected` tells which way it went.
int ToggleStemSelectionAtPoint(ScoreModel& model, platform::Point point, int* nowSelected);

// (last << 16) | first offset of the note columns of the row's staff meeting the staff-relative
// rectangle (edges included); 0xFFFF in a half when none.
std::uint32_t ColumnsInRect(ScoreModel& model, int row, const store::ShortRect& rect);

// The record's box on the page (the row's staff origin added); empty for continuation records.
platform::Rect RecordPageRect(ScoreModel& model, int row, int offset);

}  // namespace model
