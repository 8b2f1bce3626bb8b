// What every symbol drawing routine shares: the one rule that colours a record (plain, by voice,
// by part, hidden, reshapable, greyed, selected, behind the controllers), the show check of
// hidden records, the frame highlight of record boxes, the lines lyrics draw between syllables,
// the ledger-line preview under the pointer, and small lookups and arithmetic.
//
// Coordinates are zoomed device units; staff-relative where a StaffMetrics is named.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "model/painter.h"
#include "model/staff_metrics.h"
#include "platform/geometry.h"
#include "platform/zoom_ratio.h"
#include "store/block_layouts.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// Record flag bits (byte 5).
inline constexpr std::uint8_t kSelectedFlag = 0x01;
inline constexpr std::uint8_t kHiddenFlag = 0x02;

// The record at a stream offset of the row's staff; null without a staff.
std::uint8_t* RowRecord(ScoreModel& model, int row, int offset);

// The colour of a voice under the colour mode: mode 1 the voice colour (voice mod 4), mode 2 the
// colour of the voice's part in the part table (`part`, or the part of that voice in the row's
// staff entry when -1); voice -1 takes the no-voice colour; modes 0 and 3 `plain`.
Colour GetVoiceColor(ScoreModel& model, int row, int voice, Colour plain, int part);
// The drawing colour of a record, by the rule applied in this order: voice colour of voiced kinds
// ("tril", "dyna", "tieb", "slur", "all8", "cres"), hidden colour while hidden records are shown,
// reshape colour in Edit Shape mode, grey off the cursor staff, magenta when selected (or the
// system is), the behind-controllers colour with controllers shown, plain on row 3, and the
// uniform colour above all.
Colour GetRecordDrawColor(ScoreModel& model, int row, const std::uint8_t* record, const StaffMetrics& m);
// The same for a "stem", whose voice is byte 19 bits 0-5.
Colour GetStemDrawColor(ScoreModel& model, int row, const std::uint8_t* stem, const StaffMetrics& m);
// Whether the row's system is selected (bit 7 of its flag byte).
bool IsRowSystemSelected(ScoreModel& model, int row);

// A hidden record is drawn only on the screen, and only when selected or while hidden records are
// shown; every other record is drawn.
bool IsRecordVisible(const std::uint8_t* record, const Painter& p);

// With the "Draw ENF rectangles" option: the rectangle inverted with a blue pattern, outlined with
// the current pen, and a red dotted line at left + anchorDx when that is not 0.
void DrawRecordFrame(Painter& p, const platform::Rect& rect, int anchorDx);
// Two 6 x 6 handle squares of a shaped record: at the top-left and at the bottom-right corner,
// the rectangle first moved up by 3.
void DrawCurveHandles(Painter& p, const platform::Rect& rect);
// A 6 x 6 square centred on a point, with the current pen and brush.
void DrawHandle(Painter& p, int x, int y);

// A horizontal extender line from x1 to x2 on the baseline of text placed at y under the current
// alignment, as thick as the font's "." is high, in the text colour.
void DrawTextExtenderLine(Painter& p, int x1, int x2, int y);
// Short dashes between x1 and x2 at the middle height of text placed at y; without centring the
// last dash ends at x2, with it the row is centred in the gap.
void DrawTextHyphens(Painter& p, int x1, int x2, int y, bool centred);

// The ledger lines shown while the pointer moves near a staff: inverts the bands of the point
// drawn last (erasing them) and of the new point. Two slots are kept between calls.
class LedgerLinePreview {
public:
    // 1 when drawn or skipped on a special staff; 0 (both slots cleared) without metrics or zoom.
    int Invert(Painter* p, platform::Point point, const platform::ZoomRatio* zoom, const StaffMetrics* m, int originX,
               int originY);
    void Clear() { m_hasLast = m_hasNew = false; }

private:
    void invertAt(Painter& p, platform::Point pt, const StaffMetrics& m, int originX, int originY) const;
    platform::Point m_last, m_new;
    bool m_hasLast = false, m_hasNew = false;
};
int InvertLedgerLinePreview(Painter* p, platform::Point point, const platform::ZoomRatio* zoom, const StaffMetrics* m,
                            int originX, int originY);

// Index of key in a list ended by 0; -1 when absent.
int FindShortInList(std::int16_t key, const std::int16_t* list);
// lists: lists ended by 0, the array ended by null. The index of key in the first list (0 when
// absent); out receives the element at that index of every following list.
int LookupShortTableColumn(std::int16_t key, const std::int16_t* const* lists, int* out);
// One byte for b relative to a: 128 + (a - b) / max(1, (a + 4) / 8), rounded half away from zero.
std::uint8_t PackRelativeOffset(int a, int b);
// Exchanges two adjacent ranges in place (the second moves in front of the first); 0 when either
// length is not positive.
int RotateBytes(std::uint8_t* buffer, int firstLength, int secondLength);
// Numerator 4 (bits 8-15) and denominator code 2 (bits 0-3).
int IsFourFourTime(int timeSignature);

}  // namespace model::draw
