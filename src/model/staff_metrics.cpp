/*
 * Turns the staff under a cursor row into the numbers that layout and drawing share, in score
 * units and through the view's zoom. ComputeStaffMetrics measures them afresh or, inside a scope,
 * answers from one stored copy. The glyph painter works from these numbers: sizes are table
 * percentages of the staff height, while drawing a music glyph first measures it with the painter
 * and keeps the last result. The remaining functions read and write record boxes relative to the
 * staff's top-left corner and combine 16-bit rectangles. Both stored results are static data
 * shared by every caller.
 */
#include "model/staff_metrics.h"

#include <algorithm>

#include "model/glyph_tables.h"
#include "model/music_font.h"
#include "model/score_engine.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"

namespace model {
namespace {

// The callers hand records around as read-only bytes; the views read them in place.
template <class View>
View viewOf(const std::uint8_t* record) {
    // The cast drops const only because the views take a writable pointer. Call nothing but
    // getters on the result, since the caller was promised an unchanged record.
    return View(const_cast<std::uint8_t*>(record));
}

// The one measured glyph, keyed by code, zoomed staff height and font.
struct MeasureCache {
    int code = 0;
    int zoomedHeight = 0;
    PainterFont font;
    // Compared by address, so a font changed in place still matches; ResetGlyphMeasureCache is
    // there for that case.
    const MusicFont* musicFont = nullptr;
    GlyphMetrics metrics;
    bool valid = false;
};

MeasureCache& measureCache() {
    static MeasureCache cache;
    return cache;
}

}  // namespace

// --- StaffMetrics ---

bool StaffMetrics::IsZoomed() const { return zoom && zoom->numerator() != zoom->denominator(); }

int StaffMetrics::PositionToY(int position, int which) const {
    if (spaces <= 0) return 0;
    const int h = which ? zoomedHeight : height;
    // Adding `spaces`, half the divisor, rounds to the nearest unit. With a height of 80 and 4
    // spaces, position 135 gives (80 + 4) / 8 = 10 and position 128 gives (640 + 4) / 8 = 80, the
    // staff's full height.
    return ((136 - position) * h + spaces) / (2 * spaces);
}

int StaffMetrics::ScaleY(int y) const {
    // A staff without a rectangle has height 0; its y values pass through unscaled instead of
    // dividing by zero.
    if (height == 0) return y;
    // The product is formed in 64 bits so that it cannot overflow. From height 80 to 120, y 15
    // becomes (1800 + 40) / 80 = 23.
    return int((std::int64_t(y) * zoomedHeight + height / 2) / height);
}

platform::Point StaffMetrics::ScalePoint(std::uint32_t packed) const {
    // The 16-bit casts restore the sign of each half: 0xFFFE0003 is x 3, y -2.
    return ScaleXY(std::int16_t(packed & 0xFFFF), std::int16_t(packed >> 16));
}

platform::Point StaffMetrics::ScaleXY(int x, int y) const { return {zoom ? zoom->Scale(x) : x, ScaleY(y)}; }

void StaffMetrics::ScaleRect(platform::Rect& r) const {
    // This also covers a null zoom, which the lines below dereference.
    if (!IsZoomed()) return;
    r.left = zoom->Scale(r.left);
    r.right = zoom->Scale(r.right);
    r.top = ScaleY(r.top);
    r.bottom = ScaleY(r.bottom);
}

int StaffMetrics::UnscaleY(int y) const {
    // Without a line spacing there is no ratio to undo, so every y maps to the staff's top.
    if (zoomedLineSpacing == 0) return top;
    // With a height of 80 and a zoomed spacing of 30, a y 60 below the zoomed top lies 60 * 80 /
    // 120 = 40 below the unscaled one.
    return top + int(std::int64_t(y - zoomedTop) * height / (4 * zoomedLineSpacing));
}

void StaffMetrics::DrawLine(Painter& p, int x1, int y1, int x2, int y2) const {
    p.moveTo(x1 + zoomedLeft, y1 + zoomedTop);
    p.lineTo(x2 + zoomedLeft, y2 + zoomedTop);
}

void StaffMetrics::LineTo(Painter& p, int x, int y) const { p.lineTo(x + zoomedLeft, y + zoomedTop); }

void StaffMetrics::FillRect(Painter& p, const platform::Rect& r, Colour colour) const {
    // Brush and pen take the same colour, so the outline does not stand out from the fill. The
    // painter's previous ones are put back afterwards, leaving the caller's selection as it was.
    const Brush oldBrush = p.selectBrush({colour, false});
    const Pen oldPen = p.selectPen({colour, 0, false});
    p.rectangle(OffsetRectCopy(r, zoomedLeft, zoomedTop));
    p.selectPen(oldPen);
    p.selectBrush(oldBrush);
}

namespace {

// The one live StaffMetricsScope's staff: row 0's path and staff block handle when measured.
struct ScopedMetrics {
    // Null while no scope lives; this is what tells a second scope that it is an inner one.
    ScoreEngine* engine = nullptr;
    bool measured = false;
    const store::ScoreContext* context = nullptr;
    store::BlockHandle staff{};
    std::int16_t path[4] = {};
    StaffMetrics metrics;
};
ScopedMetrics g_scoped;

// Context, block handle and all four path indexes must agree, so moving row 0 to another staff
// leads to a new measurement without anyone having to clear the old one.
bool onScopedStaff(const store::ScoreContext* c, const store::ScoreCursor& r) {
    return c == g_scoped.context && r.level >= store::kLevelStaff && r.staffHandle == g_scoped.staff && r.scorePartIndex == g_scoped.path[0] &&
           r.pageIndex == g_scoped.path[1] && r.systemIndex == g_scoped.path[2] && r.staffIndex == g_scoped.path[3];
}

void measure(StaffMetrics& m, ScoreEngine& engine, int row, const platform::ZoomRatio* zoom);

}  // namespace

StaffMetricsScope::StaffMetricsScope(ScoreEngine& engine) {
    // An inner scope leaves with m_owner false, so its destructor does not clear what the outer
    // one still uses.
    if (g_scoped.engine) return;
    g_scoped = ScopedMetrics();
    g_scoped.engine = &engine;
    m_owner = true;
}

StaffMetricsScope::~StaffMetricsScope() {
    if (m_owner) g_scoped = ScopedMetrics();
}

void ComputeStaffMetrics(StaffMetrics& m, ScoreEngine& engine, int row, const platform::ZoomRatio* zoom) {
    // Any zoom passed in, even a 1:1 one, bypasses the stored metrics, because they hold unzoomed
    // values and a null zoom pointer.
    if (g_scoped.engine != &engine || row != store::kEditRow || zoom) {
        measure(m, engine, row, zoom);
        return;
    }
    store::ScoreContext* c = engine.GetContext();
    if (!c) {
        measure(m, engine, row, zoom);
        return;
    }
    const store::ScoreCursor& r = c->rows[row];
    if (g_scoped.measured && onScopedStaff(c, r)) {
        m = g_scoped.metrics;
        return;
    }
    measure(m, engine, row, zoom);
    // Above staff level there is no staff to recognise later, so the result is handed out but not
    // stored.
    if (r.level < store::kLevelStaff) return;
    g_scoped.measured = true;
    g_scoped.context = c;
    g_scoped.staff = r.staffHandle;
    g_scoped.path[0] = r.scorePartIndex;
    g_scoped.path[1] = r.pageIndex;
    g_scoped.path[2] = r.systemIndex;
    g_scoped.path[3] = r.staffIndex;
    g_scoped.metrics = m;
}

namespace {

void measure(StaffMetrics& m, ScoreEngine& engine, int row, const platform::ZoomRatio* zoom) {
    // Callers may pass a used object; clearing it first keeps values of an earlier staff from
    // showing through.
    m.Clear();
    // Read from the context made current once (asked for every column laid out).
    store::ScoreContext* c = engine.GetContext();
    const store::ShortRectRef rect = c ? store::CurrentStaffRect(*c, row) : store::ShortRectRef();
    platform::Rect r;
    if (rect) {
        const store::ShortRect box = rect.get();
        r = {box.left, box.top, box.right, box.bottom};
    }
    const StaffLayoutTable layout = c ? StaffLayoutTable(store::EffectiveStaffLayout(*c, row)) : StaffLayoutTable();
    const StaffSizeTable sizes = c ? StaffSizeTable(c->staffSizes()) : StaffSizeTable();
    // Without a context the index is -1, which makes hasEntry false and so guards every read of a
    // layout entry below.
    const int staff = c ? std::int16_t(store::CurrentStaffIndex(*c, row)) : -1;
    const bool hasEntry = layout && staff >= 0 && staff < store::StaffLayoutRef::kMaxEntries;
    int lines = 5, override = 0;
    if (hasEntry && sizes) {
        const int size = layout.entry(staff).sizeIndex();
        // A size index past the end of the table leaves the defaults: five lines and no spacing
        // override.
        if (size < sizes.size()) {
            lines = sizes.lines(size);
            override = sizes.spacing(size);
        }
    }
    m.lineCount = lines;
    m.specialStaff = hasEntry && layout.entry(staff).staffKind() != 0 ? 1 : 0;
    // A one-line staff still counts one space, which keeps the divisions by `spaces` here and in
    // PositionToY away from zero.
    m.spaces = std::max(lines - 1, 1);
    // Row 0 stands on its own staff: no comparison of the cursor paths needed.
    m.isCursorStaff =
        row == store::kEditRow || engine.CompareCursorPositions(row, store::kEditRow, store::kLevelStaff) == 0 ? 1 : 0;
    m.left = m.zoomedLeft = r.left;
    m.top = m.zoomedTop = r.top;
    m.width = m.zoomedWidth = r.width();
    m.height = m.zoomedHeight = r.height();
    // Rounded to the nearest unit: a height of 82 over 4 spaces gives (82 + 2) / 4 = 21.
    m.lineSpacing = m.zoomedLineSpacing = (m.height + m.spaces / 2) / m.spaces;
    m.spacing = m.zoomedSpacing = override ? override : m.lineSpacing;
    // One thirty-second of the staff height, rounded. Height 80 gives 96 / 32 = 3; an override of
    // 10 with 4 spaces counts as height 40 and gives 56 / 32 = 1.
    m.lineThickness = m.zoomedLineThickness = ((override ? override * m.spaces : m.height) + 16) / 32;
    m.zoom = zoom;
    // The zoomed fields already equal the unscaled ones, so a null or 1:1 zoom needs nothing more.
    if (m.IsZoomed()) {
        const platform::Point origin = zoom->ScalePoint(m.left, m.top);
        m.zoomedLeft = origin.x;
        m.zoomedTop = origin.y;
        m.zoomedLineSpacing = zoom->Scale(m.lineSpacing);
        m.zoomedWidth = zoom->Scale(m.width);
        // Must follow zoomedLineSpacing. If a spacing of 20 scales to 27, four spaces make 108,
        // even where scaling the height directly would round to something else.
        m.zoomedHeight = m.spaces * m.zoomedLineSpacing;
        m.zoomedLineThickness = std::max(zoom->Scale(m.lineThickness), 1);
        m.zoomedSpacing = zoom->Scale(m.spacing);
    }
}

}  // namespace

StaffMetrics ComputeStaffMetrics(ScoreEngine& engine, int row, const platform::ZoomRatio* zoom) {
    StaffMetrics m;
    ComputeStaffMetrics(m, engine, row, zoom);
    return m;
}

// --- GlyphPainter ---

int GlyphPainter::GetGlyphWidth(int code, int which) const {
    if (!m_staff) return 0;
    // The table holds percentages of the staff height: 30 percent of 80 is (2400 + 50) / 100 = 24.
    return (GetGlyphTableWidth(code) * (which ? m_staff->zoomedHeight : m_staff->height) + 50) / 100;
}

int GlyphPainter::GetGlyphHeight(int code, int which) const {
    if (!m_staff) return 0;
    return (GetGlyphTableHeight(code) * (which ? m_staff->zoomedHeight : m_staff->height) + 50) / 100;
}

platform::Point GlyphPainter::GetGlyphSize(int code) const { return {GetGlyphWidth(code, 0), GetGlyphHeight(code, 0)}; }

int GlyphPainter::MeasureGlyph(Painter* p, int code) const {
    MeasureCache& cache = measureCache();
    if (!p || !m_staff) return 0;
    // All four keys must match. The zoomed height is one of them, so the same glyph on a staff of
    // another size is measured again.
    if (cache.valid && cache.code == code && cache.zoomedHeight == m_staff->zoomedHeight && cache.font == p->font() &&
        cache.musicFont == &p->musicFont())
        return 1;
    GlyphMetrics metrics;
    bool ok = false;
    if (IsTextGlyph(code)) {
        if (const TextGlyphEntry* t = TextGlyph(code)) {
            const QSize extent = p->textExtent(QString::fromLatin1(t->text));
            // The origin stays (0, 0) for a text glyph, as its extent is a plain string size
            // without an offset.
            metrics.blackBoxX = metrics.advanceX = extent.width();
            metrics.blackBoxY = extent.height();
            // With the music font selected the string's extent would be that of the wrong font, so
            // the measurement counts as failed.
            ok = !p->font().isMusic();
        }
    } else {
        ok = p->glyphOutline(code, metrics);
    }
    if (!ok) {
        // A failure is not remembered: the next request for the same glyph tries again.
        cache = MeasureCache();
        return 0;
    }
    cache = {code, m_staff->zoomedHeight, p->font(), &p->musicFont(), metrics, true};
    return 1;
}

platform::Point GlyphPainter::GetGlyphOrigin(Painter* p, int code) const {
    if (IsTextGlyph(code) || !MeasureGlyph(p, code)) return {};
    // MeasureGlyph has just filled or confirmed the shared entry for this very glyph, so it can be
    // read without another check.
    return {measureCache().metrics.originX, measureCache().metrics.originY};
}

platform::Point GlyphPainter::GetGlyphExtent(Painter* p, int code) const {
    if (!MeasureGlyph(p, code)) return {};
    return {measureCache().metrics.blackBoxX, measureCache().metrics.blackBoxY};
}

int GlyphPainter::GetMeasuredWidth(Painter* p, int code) const { return GetGlyphExtent(p, code).x; }
int GlyphPainter::GetMeasuredHeight(Painter* p, int code) const { return GetGlyphExtent(p, code).y; }

void GlyphPainter::DrawGlyph(Painter& p, int x, int y, int code, const platform::Rect* clip) const {
    if (!m_staff) return;
    const int left = m_staff->zoomedLeft, top = m_staff->zoomedTop;
    if (IsTextGlyph(code)) {
        const TextGlyphEntry* t = TextGlyph(code);
        if (!t) return;
        const int h = m_staff->zoomedHeight;
        // The table offsets are percentages of the zoomed height, rounded: 50 percent of 120 moves
        // the text by 60. They take the place of the measured origin used for music glyphs.
        p.textOut(x + left - (t->offsetXPercent * h + 50) / 100, y + top - (t->offsetYPercent * h + 50) / 100,
                  QString::fromLatin1(t->text));
        return;
    }
    // The origin leads from the black box's corner to the glyph's reference point: subtracted in
    // x, added in y. If measuring fails it is (0, 0) and the glyph is drawn from the plain point.
    const platform::Point origin = GetGlyphOrigin(&p, code);
    if (clip) {
        const platform::Rect moved = OffsetRectCopy(*clip, left, top);
        p.glyphOut(x + left - origin.x, y + top + origin.y, code, &moved);
    } else {
        p.glyphOut(x + left - origin.x, y + top + origin.y, code);
    }
}

void GlyphPainter::DrawGlyphCentered(Painter& p, int x, int y, int code) const {
    const platform::Point e = GetGlyphExtent(&p, code);
    // Odd extents round up before halving: a box 9 wide centred on x 100 starts at 100 - 5 = 95.
    DrawGlyph(p, x - (e.x + 1) / 2, y - (e.y + 1) / 2, code, nullptr);
}

void ResetGlyphMeasureCache() { measureCache() = MeasureCache(); }

platform::Point GetTextExtentSize(Painter& p, const QString& text) {
    const QSize s = p.textExtent(text);
    return {s.width(), s.height()};
}

// --- record geometry ---

void SetRecordRectFromRect(std::uint8_t* record, const platform::Rect& r) {
    store::RecordView(record).setBox(ShortRectFromRect(r));
}

void SetStemBox(std::uint8_t* record, const platform::Rect& r, std::uint8_t nibble) {
    // Checked before the box is written, because a group record must keep its bytes.
    if (store::RecordView(record).shape() == store::RecordShape::Group) return;
    SetRecordRectFromRect(record, r);
    // The slope nibble of a tuplet bracket or of a beam; the low nibble is kept.
    if (store::RecordView(record).tag() == store::tagWord("tupl")) {
        const store::TupletRec tuplet(record);
        tuplet.setSlopeByte(std::uint8_t((tuplet.slopeByte() & 0x0F) | (nibble & 0xF0)));
    } else {
        // Every tag other than 'tupl' is treated as a beam here, so callers must pass only tuplets
        // and beams.
        const store::BeamRec beam(record);
        // Only the high half changes: 0x13 with nibble 0x20 becomes 0x23.
        beam.setLevelSlope(std::uint8_t((beam.levelSlope() & 0x0F) | (nibble & 0xF0)));
    }
}

void InitRecordAtPoint(std::uint8_t* record, int x, int y, int originX, int originY, int value) {
    const std::int16_t px = std::int16_t(x - originX), py = std::int16_t(y - originY);
    const store::RecordView rec(record);
    // The box is left without width or height, so TransformRecordRect answers 0 for the record
    // until a real box is set.
    rec.setBox({px, py, px, py});
    rec.setAnchorDx(std::int16_t(value));
}

int TransformRecordRect(const std::uint8_t* record, const StaffMetrics& m, platform::Rect& r) {
    const auto rec = viewOf<store::RecordView>(record);
    // Records of any other shape get an empty rectangle and so leave by the test below.
    r = rec.shape() == store::RecordShape::Full ? ShortRectToRect(rec.box()) : platform::Rect{};
    if (r.right - r.left <= 0 || r.top >= r.bottom) return 0;
    int value = rec.anchorDx();
    if (m.IsZoomed()) {
        m.ScaleRect(r);
        // Zooming out can round a thin box to nothing, so each side is brought back to one unit.
        // This comes before the move, while the edges are still relative to the staff.
        r.bottom = std::max(r.bottom, r.top + 1);
        r.right = std::max(r.right, r.left + 1);
        value = m.ScaleY(value);
    }
    OffsetRectBy(r, m.zoomedLeft, m.zoomedTop);
    return value;
}

int GetStemX(const std::uint8_t* stem, int headWidth, const StaffMetrics* m) {
    const auto rec = viewOf<store::StemRec>(stem);
    int x = rec.box().left + rec.anchorDx();
    if (m && m->zoom) x = m->zoom->Scale(x);
    // The head width is added after the zoom, so the caller must pass it in the scale of the
    // result.
    return StemSideX(stem, x, headWidth);
}

int StemSideX(const std::uint8_t* stem, int x, int headWidth) {
    return (viewOf<store::StemRec>(stem).stemFlags() & store::StemRec::kUp) ? x + headWidth : x;
}

void SetNoteHeadRect(const std::uint8_t* note, int code, platform::Rect& r, const StaffMetrics& m) {
    const platform::Point size = GlyphPainter(m).GetGlyphSize(code);
    // The head is centred vertically on its staff position. On a staff 80 high with 4 spaces,
    // position 132 lies at 40, and a head 21 high runs from 30 to 51.
    r.top = m.PositionToY(viewOf<store::NoteRec>(note).step(), 0) - size.y / 2;
    r.bottom = r.top + size.y;
    if (NoteHeadLeftOfStemLine(note)) {
        // The right edge must take the reference x before the left edge is overwritten.
        r.right = r.left;
        r.left = r.right - size.x;
    } else {
        r.right = r.left + size.x;
    }
}

platform::Point GetNoteHeadCenter(const std::uint8_t* note, const std::uint8_t* stem, const StaffMetrics& m) {
    // The same rounding as an unscaled GetGlyphWidth, always for the filled head, whatever head
    // the note really has.
    const int b = (GetGlyphTableWidth(glyph::kFilledHead) * m.height + 50) / 100;
    const auto stemRec = viewOf<store::StemRec>(stem);
    const auto noteRec = viewOf<store::NoteRec>(note);
    int x = stemRec.box().left + stemRec.anchorDx() + ((stemRec.stemFlags() & store::StemRec::kUp) ? b : 0) - b / 2;
    if (noteRec.placement() & store::NoteRec::kHeadRight) x += m.lineSpacing;
    return {x, m.PositionToY(noteRec.step(), 0)};
}

bool StemHasMarks(const std::uint8_t* stem) {
    const auto s = viewOf<store::StemRec>(stem);
    return s.articulations() || s.mordent() || s.invertedMordent() || s.turn() || s.fermataBowing();
}

bool IsUncommonTupletRatio(const std::uint8_t* tuplet) {
    // Both numbers must match: 3 in the time of 2 is common, 3 in the time of 4 is not.
    static constexpr std::uint8_t kCommon[][2] = {{2, 3}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 2}};
    for (const auto& c : kCommon)
        if (viewOf<store::TupletRec>(tuplet).shownNumber() == c[0] && viewOf<store::TupletRec>(tuplet).inTimeOf() == c[1])
            return false;
    return true;
}

// --- rectangles ---

bool ShortRectContains(const store::ShortRect& r, int x, int y) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

bool PointEquals(platform::Point p, int x, int y) { return p.x == x && p.y == y; }

platform::Point RectCenter(const platform::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void OffsetRectBy(platform::Rect& r, int dx, int dy) { r.offset(dx, dy); }

platform::Rect OffsetRectCopy(const platform::Rect& r, int dx, int dy) {
    platform::Rect c = r;
    c.offset(dx, dy);
    return c;
}

store::ShortRect ShortRectFromRect(const platform::Rect& r) {
    return {std::int16_t(r.left), std::int16_t(r.top), std::int16_t(r.right), std::int16_t(r.bottom)};
}

platform::Rect ShortRectToRect(const store::ShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }

void ResetForUnion(store::ShortRect& r) {
    // Until the first union the rectangle is inside out. Normalising it in that state would swap
    // the edges and make it cover the whole 16-bit range.
    r.left = r.top = 0x7FFF;
    r.right = r.bottom = -32768;
}

void UnionShortRect(store::ShortRect& r, const store::ShortRect& o) {
    // Empty boxes are not skipped: one of all zeros still pulls the edges to 0.
    r.left = std::min(r.left, o.left);
    r.top = std::min(r.top, o.top);
    r.right = std::max(r.right, o.right);
    r.bottom = std::max(r.bottom, o.bottom);
}

void UnionRect(store::ShortRect& r, const platform::Rect& o) {
    // The edges differ in width, so they are compared as 32-bit values and only the result is cut
    // to 16.
    r.left = std::int16_t(std::min<std::int32_t>(r.left, o.left));
    r.top = std::int16_t(std::min<std::int32_t>(r.top, o.top));
    r.right = std::int16_t(std::max<std::int32_t>(r.right, o.right));
    r.bottom = std::int16_t(std::max<std::int32_t>(r.bottom, o.bottom));
}

void NormalizeShortRect(store::ShortRect& r) {
    // Each axis is swapped on its own, so a box reversed only horizontally keeps its top and
    // bottom.
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

void DrawRectangle(Painter& p, const platform::Rect& r) { p.rectangle(r); }

std::uint8_t* InsertRoomAtX(store::ScoreContext& ctx, int row, int x, int size) {
    // The seek comes first because the room is opened wherever the row's cursor then stands;
    // without a place for x no room is made.
    if (!store::SeekInsertPosition(ctx, row, x)) return nullptr;
    return store::MakeRoomAtCursor(ctx, row, size);
}

}  // namespace model
