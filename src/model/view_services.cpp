/*
 * Keeps one pointer to the view's services that is never null: it starts at a null object and
 * falls back to it when null is installed. Symbol fitting asks whichever object is installed for a
 * glyph and measures that glyph for the staff of the edit row.
 */
#include "model/view_services.h"

#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/record_view.h"
#include "store/score_cursor.h"

namespace model {
namespace {
NullRecordViewServices g_nullServices;
RecordViewServices* g_services = &g_nullServices;
}  // namespace

void NullRecordViewServices::RelinkLyricSyllables(ScoreModel& model, int row) { model.RelinkLyricSyllables(row); }

RecordViewServices& recordViewServices() { return *g_services; }

RecordViewServices* installRecordViewServices(RecordViewServices* services) {
    // The null object is reported as null, so passing the answer back to this function restores
    // the earlier state.
    RecordViewServices* previous = g_services == &g_nullServices ? nullptr : g_services;
    g_services = services ? services : &g_nullServices;
    return previous;
}

int FitSymbolToGlyph(ScoreModel& model, store::TagWord tag, int offset) {
    if (offset < 0) return -1;
    store::StaffBlockRef b = model.GetRowStaffBlock(store::kEditRow);
    if (!b || offset > b.sendOffset()) return -1;
    store::RecordView r(b.record(offset));
    if (r.shape() != store::RecordShape::Full) return -1;
    const int glyph = recordViewServices().PaletteGlyph(tag, b.record(offset)[16]);
    if (glyph < 0) return -1;
    const StaffMetrics metrics = ComputeStaffMetrics(model, store::kEditRow, nullptr);
    GlyphPainter painter;
    painter.SetStaff(metrics);
    const platform::Point size = painter.GetGlyphSize(glyph);
    store::ShortRect box = r.box();
    box.right = std::int16_t(box.left + size.x);
    box.bottom = std::int16_t(box.top + size.y);
    r.setBox(box);
    // Half the new width, truncated: a glyph 13 wide gives an anchor dx of 6.
    r.setAnchorDx(std::int16_t(size.x / 2));
    return offset;
}

}  // namespace model
