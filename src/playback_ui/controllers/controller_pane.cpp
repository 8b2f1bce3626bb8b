#include "playback_ui/controllers/controller_pane.h"

#include <algorithm>

#include "model/score_engine.h"
#include "platform/app_settings.h"
#include "playback_ui/controllers/controller_colours.h"
#include "playback_ui/controllers/controller_curve.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "playback_ui/controllers/tempo_buffer.h"

namespace playback_ui {
namespace {

// The controller byte of the score-view settings: the kind shown in the high four bits.
constexpr std::size_t kControllerModeByte = 104;
constexpr int kTempoKind = 0x20;

int yOf(const platform::Rect& area, int value) {
    const int low = CGrCtTempoBuffer::kMinTempo, high = CGrCtTempoBuffer::kMaxTempo;
    const int v = std::clamp(value, low, high);
    return area.bottom - (v - low) * area.height() / (high - low);
}

}  // namespace

void DrawTempoStepLine(model::Painter& painter, const platform::Rect& area, const CGrCtCurve& curve, int staffWidth,
                       model::Colour colour) {
    if (area.width() <= 0 || area.height() <= 0 || staffWidth <= 0) return;
    const model::Pen old = painter.selectPen({colour, 0, false});
    int y = yOf(area, curve.DefaultValue());
    painter.moveTo(area.left, y);
    for (const CGrCtPoint& p : curve.Points()) {
        const int x = area.left + static_cast<int>(std::clamp(p.x, 0.0, double(staffWidth)) * area.width() / staffWidth);
        painter.lineTo(x, y);
        y = yOf(area, p.value);
        painter.lineTo(x, y);
    }
    painter.lineTo(area.right, y);
    painter.selectPen(old);
}

void CGrCtPane::PlaceWindow(const platform::Rect& rect, std::uint32_t, int row, model::Painter& painter, bool,
                            const platform::ZoomRatio&) {
    if (!m_engine || (platform::programSettings().enfView.u8(kControllerModeByte) & 0xF0) != kTempoKind) return;
    ScoreTempoBuffer tempo(*m_engine);
    CGrCtCurve curve;
    if (!tempo.PrepareStaffCurve(row, curve)) return;
    DrawTempoStepLine(painter, rect, curve, tempo.StaffAt(row).width, PaneColoursFor(kTempoKind).curve);
}

}  // namespace playback_ui
