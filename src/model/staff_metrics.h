// The drawing geometry of one staff and the glyph painter bound to it.
//
// Layout and drawing work on one staff at a time through a StaffMetrics: the staff's rectangle,
// line count, line spacing and line thickness in score coordinates (the dots of the rectangles in
// the score blocks), the same through the view's zoom, and the zoom. Horizontal values go through
// the ZoomRatio; vertical values inside a staff through the staff's own ratio (zoomed height to
// height), so that every staff line falls on a whole device unit. A fresh StaffMetrics is built
// for every staff a call touches; nothing keeps one.
//
// Staff positions count half line spaces: 136 is the top line, 128 the bottom line of a five-line
// staff. All divisions truncate toward zero.
#pragma once

#include <cstdint>

#include "model/painter.h"
#include "platform/geometry.h"
#include "platform/zoom_ratio.h"
#include "store/column_records.h"
#include "store/score_header.h"
#include "store/short_rect.h"

namespace model {

class ScoreEngine;

struct StaffMetrics {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t zoomedLeft = 0;
    std::int32_t zoomedTop = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t zoomedWidth = 0;
    std::int32_t zoomedHeight = 0;      // spaces x zoomedLineSpacing, not the scaled height
    std::int32_t lineSpacing = 0;       // (height + spaces / 2) / spaces
    std::int32_t zoomedLineSpacing = 0;
    std::int32_t lineThickness = 0;     // ((override ? override x spaces : height) + 16) / 32
    std::int32_t zoomedLineThickness = 0;  // at least 1 when zoomed
    const platform::ZoomRatio* zoom = nullptr;
    std::int32_t isCursorStaff = 0;     // the staff of cursor row 0
    std::int32_t specialStaff = 0;      // its layout entry has a non-zero staff kind
    std::int32_t lineCount = 0;         // 5 when the staff has no size entry
    std::int32_t spaces = 0;            // lineCount - 1, at least 1
    std::int32_t spacing = 0;           // the size's line-spacing override, else lineSpacing
    std::int32_t zoomedSpacing = 0;

    void Clear() { *this = StaffMetrics(); }
    // The zoom is there and is not 1:1.
    bool IsZoomed() const;
    // y of a staff position relative to the staff's top: ((136 - position) x h + spaces) /
    // (2 x spaces), h the height (which 0) or the zoomed height (which 1).
    int PositionToY(int position, int which) const;
    int ScaleY(int y) const;
    // A point packed as two signed 16-bit halves (x low, y high).
    platform::Point ScalePoint(std::uint32_t packed) const;
    platform::Point ScaleXY(int x, int y) const;
    // Left and right through the ZoomRatio, top and bottom by ScaleY; unchanged at 1:1.
    void ScaleRect(platform::Rect& r) const;
    // A zoomed y back to score coordinates; four zoomed line spacings are the divisor whatever the
    // line count.
    int UnscaleY(int y) const;
    // Lines and fills in staff-relative zoomed coordinates, with the painter's pen.
    void DrawLine(Painter& p, int x1, int y1, int x2, int y2) const;
    void LineTo(Painter& p, int x, int y) const;
    void FillRect(Painter& p, const platform::Rect& r, Colour colour) const;
};

// The metrics of the staff at which cursor row `row` of the engine stands; zoom may be null. A
// row without a staff gives an empty rectangle and five lines.
void ComputeStaffMetrics(StaffMetrics& out, ScoreEngine& engine, int row, const platform::ZoomRatio* zoom);
StaffMetrics ComputeStaffMetrics(ScoreEngine& engine, int row, const platform::ZoomRatio* zoom);

// While one lives, ComputeStaffMetrics of row 0 of its engine without a zoom measures the staff
// row 0 stands on once and answers those metrics for as long as row 0 stays on that staff: for a
// pass over a staff that lays out column after column (each layout asks for the metrics several
// times) and changes neither the staff's rectangle nor its size or layout entry. Other rows,
// engines and zooms are measured as usual. Scopes do not nest: an inner one does nothing.
class StaffMetricsScope {
public:
    explicit StaffMetricsScope(ScoreEngine& engine);
    ~StaffMetricsScope();
    StaffMetricsScope(const StaffMetricsScope&) = delete;
    StaffMetricsScope& operator=(const StaffMetricsScope&) = delete;

private:
    bool m_owner = false;
};

// Sizes, measures and draws glyphs for the staff it is bound to. Sizes come from the glyph tables
// (no painter needed); measuring and drawing need a painter with the right font selected.
//
// Measurements are kept in one process-wide entry keyed by glyph code, zoomed staff height and
// the font selected, so that the width, height and origin of one glyph asked in a row measure it
// once.
class GlyphPainter {
public:
    GlyphPainter() = default;
    explicit GlyphPainter(const StaffMetrics& m) : m_staff(&m) {}
    void SetStaff(const StaffMetrics& m) { m_staff = &m; }

    // (table percent x h + 50) / 100, h the height (which 0) or the zoomed height (which 1).
    int GetGlyphWidth(int code, int which) const;
    int GetGlyphHeight(int code, int which) const;
    platform::Point GetGlyphSize(int code) const;  // unscaled width and height

    // 1 when measured, 0 without staff or painter, or when the font has no such glyph (the cache
    // is then emptied). A text glyph measures its string in the selected text font.
    int MeasureGlyph(Painter* p, int code) const;
    platform::Point GetGlyphOrigin(Painter* p, int code) const;  // (0, 0) for text glyphs and failures
    platform::Point GetGlyphExtent(Painter* p, int code) const;  // the black box
    int GetMeasuredWidth(Painter* p, int code) const;
    int GetMeasuredHeight(Painter* p, int code) const;
    // The glyph with its black box's top-left corner at (x, y), staff-relative zoomed coordinates;
    // `clip` in the same coordinates.
    void DrawGlyph(Painter& p, int x, int y, int code, const platform::Rect* clip) const;
    void DrawGlyphUnclipped(Painter& p, int x, int y, int code) const { DrawGlyph(p, x, y, code, nullptr); }
    // The glyph with its measured black box centred on (x, y).
    void DrawGlyphCentered(Painter& p, int x, int y, int code) const;

private:
    const StaffMetrics* m_staff = nullptr;
};

// Forgets the measured glyph (after the music font changed).
void ResetGlyphMeasureCache();

// The extent (cx, cy) of a text in the painter's text font.
platform::Point GetTextExtentSize(Painter& p, const QString& text);

// --- record geometry (boxes relative to the staff's top-left corner) ---

// The record's box becomes the low 16 bits of the rectangle's edges.
void SetRecordRectFromRect(std::uint8_t* record, const platform::Rect& r);
// A full record gets the box and `nibble` (0x00, 0x10, 0x20) in the high half of byte 19; a
// continuation record (fourth tag letter '~') is left alone.
void SetStemBox(std::uint8_t* record, const platform::Rect& r, std::uint8_t nibble);
// The box collapses to (x - originX, y - originY) and the word at byte 6 becomes `value`.
void InitRecordAtPoint(std::uint8_t* record, int x, int y, int originX, int originY, int value);
// The record's box through the metrics into page-relative zoomed coordinates (each side at least
// one unit). Answers the byte-6 value (scaled by ScaleY when zoomed), or 0 for an empty box or a
// group or end record, leaving the rectangle unmoved.
int TransformRecordRect(const std::uint8_t* record, const StaffMetrics& m, platform::Rect& r);
// The stem's x: box left + byte-6 offset (through the zoom when metrics are given) + headWidth
// when the stem stands right of its heads (flag 0x08).
int GetStemX(const std::uint8_t* stem, int headWidth, const StaffMetrics* m);
int StemSideX(const std::uint8_t* stem, int x, int headWidth);
// Whether a note's head stands left of its stem line (note byte 10 bit 0x40); otherwise it stands
// right of it (bit 0x80, or no side bit: the stem's own line is the heads' left edge). Layout and
// drawing place heads by this one rule.
inline bool NoteHeadLeftOfStemLine(const std::uint8_t* note) {
    return (store::NoteRec(const_cast<std::uint8_t*>(note)).placement() & store::NoteRec::kHeadLeft) != 0;
}
// The note head's box for a head glyph: the caller sets r.left to the x of the head's reference
// side first.
void SetNoteHeadRect(const std::uint8_t* note, int code, platform::Rect& r, const StaffMetrics& m);
// The centre of a note head, unscaled.
platform::Point GetNoteHeadCenter(const std::uint8_t* note, const std::uint8_t* stem, const StaffMetrics& m);
// Any of the articulation bytes 21..25 of a stem set.
bool StemHasMarks(const std::uint8_t* stem);
// A tuplet's (shown number, in the time of) pair is none of 2:3, 3:2, 4:3, 5:4, 6:4, 7:2.
bool IsUncommonTupletRatio(const std::uint8_t* tuplet);

// For a row at staff level: the row's slot moves to the place a record anchored at the
// staff-relative x goes, and a zeroed gap of `size` bytes opens there. The gap, or null when the
// row is above staff level, x has no place or the staff cannot grow.
std::uint8_t* InsertRoomAtX(store::ScoreContext& ctx, int row, int x, int size);

// Rectangle helpers.
bool ShortRectContains(const store::ShortRect& r, int x, int y);  // edges included
bool PointEquals(platform::Point p, int x, int y);
platform::Point RectCenter(const platform::Rect& r);
void OffsetRectBy(platform::Rect& r, int dx, int dy);
platform::Rect OffsetRectCopy(const platform::Rect& r, int dx, int dy);

// ShortRect operations on the 16-bit rectangles of the blocks.
store::ShortRect ShortRectFromRect(const platform::Rect& r);  // each edge cut to 16 bits
platform::Rect ShortRectToRect(const store::ShortRect& r);
// left = top = 0x7FFF, right = bottom = -32768: the first union sets every edge.
void ResetForUnion(store::ShortRect& r);
void UnionShortRect(store::ShortRect& r, const store::ShortRect& other);
void UnionRect(store::ShortRect& r, const platform::Rect& other);
void NormalizeShortRect(store::ShortRect& r);
// The rectangle with the painter's pen and brush.
void DrawRectangle(Painter& p, const platform::Rect& r);

}  // namespace model
