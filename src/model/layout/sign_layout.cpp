#include "model/layout/sign_layout.h"

#include <algorithm>

#include "model/glyph_tables.h"
#include "model/layout/staff_relayout.h"
#include "model/score_model.h"
#include "model/sign_glyphs.h"
#include "model/staff_metrics.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

// The record of the tag at `offset` of the row's staff, else null.
std::uint8_t* signRecord(ScoreModel& model, int row, int offset, const char (&tag)[5]) {
    store::StaffBlockRef b = model.GetRowStaffBlock(row);
    if (!b || offset < 0 || !store::streams::tagAt(b, offset, store::tagWord(tag))) return nullptr;
    return b.record(offset);
}

using store::kEditRow;  // the row the spacing around a clef is made on

}  // namespace

int LayoutClefRecord(ScoreModel& model, int offset, int x, int row) {
    std::uint8_t* r = signRecord(model, row, offset, "clef");
    if (!r) return -1;
    const StaffMetrics m = ComputeStaffMetrics(model, row, nullptr);
    const store::ClefRec view(r);
    const ClefGlyph& clef = ClefGlyphOf(view.clefByte());
    const platform::Point size = GlyphPainter(m).GetGlyphSize(clef.glyph);
    // The top as the clef is drawn: a special staff centres the glyph.
    int top = (m.height * clef.topPercent + 50) / 100;
    if (m.specialStaff) top = (m.height * ((100 - GetGlyphTableHeight(clef.glyph)) / 2) + 50) / 100;
    store::ShortRect box{std::int16_t(x), std::int16_t(top), std::int16_t(x + size.x), std::int16_t(top + size.y)};
    // The small 8 of an octave clef stands centred over (6, 8) or under (7, 9) the glyph, a tenth
    // of a space clear of it, as the clef is drawn: the box takes it in.
    const int code = view.clefCode();
    const int eight = GlyphPainter(m).GetGlyphSize(glyph::kOctaveMark).y + m.lineSpacing / 10;
    if (code == 6 || code == 8) box.top = std::int16_t(box.top - eight);
    if (code == 7 || code == 9) box.bottom = std::int16_t(box.bottom + eight);
    view.setBox(box);
    view.setAnchorDx(std::int16_t(m.lineThickness));
    // The room around the clef is made on the edit row only, with the clef as its current record.
    store::ScoreContext* ctx = model.GetContext();
    if (row == kEditRow && ctx && store::SetRecordOffset(*ctx, kEditRow, offset) == offset)
        MakeRoomForClef(ctx);
    return offset;
}

int LayoutKeySignatureRecord(ScoreModel& model, int offset, int x, int row) {
    std::uint8_t* r = signRecord(model, row, offset, "kysg");
    if (!r) return -1;
    const StaffMetrics m = ComputeStaffMetrics(model, row, nullptr);
    const GlyphPainter glyphs(m);
    const store::KeySigRec key(r);
    const bool oldSharps = key.previousKind() == kSharpKeyKind, newSharps = key.kind() == kSharpKeyKind;
    const int oldCount = std::min<int>(key.naturals(), 7), newCount = std::min<int>(key.count(), 7);
    const int positionRow = KeyPositionRow(key.clefCode());
    store::ShortRect box;
    ResetForUnion(box);
    bool drawn = false;
    int at = x;
    auto put = [&](int position, platform::Point size, int above, int advance) {
        const int top = m.PositionToY(position, 0) - above;
        UnionRect(box, platform::Rect{at, top, at + size.x, top + size.y});
        at += advance;
        drawn = true;
    };
    // The naturals of the cancelled key; a key of the same kind keeps its first accidentals.
    const platform::Point natural = glyphs.GetGlyphSize(glyph::kNatural);
    for (int i = oldSharps != newSharps ? 0 : newCount; i < oldCount; ++i)
        put(KeyPosition(positionRow, oldSharps, i), natural, natural.y / 2, natural.x * 3 / 2);
    const int code = newSharps ? glyph::kSharp : glyph::kFlat;
    const platform::Point accidental = glyphs.GetGlyphSize(code);
    // A flat's bowl sits on its position, so the glyph stands higher than a sharp's.
    const int above = accidental.y / 2 + (newSharps ? 0 : m.lineSpacing / 2);
    for (int i = 0; i < newCount; ++i) put(KeyPosition(positionRow, newSharps, i), accidental, above, accidental.x);
    if (!drawn) box = {std::int16_t(x), 0, std::int16_t(x + m.lineSpacing), std::int16_t(m.height)};
    store::RecordView(r).setBox(box);
    return offset;
}

int LayoutTimeSignatureRecord(ScoreModel& model, int offset, int x, int row) {
    std::uint8_t* r = signRecord(model, row, offset, "tmsg");
    if (!r) return -1;
    const StaffMetrics m = ComputeStaffMetrics(model, row, nullptr);
    const int width = GlyphPainter(m).GetGlyphWidth(glyph::kCommonTime, 0);
    store::RecordView(r).setBox({std::int16_t(x), 0, std::int16_t(x + width), std::int16_t(m.height)});
    return offset;
}

}  // namespace model
