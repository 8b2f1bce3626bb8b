// Measuring score texts and lyric syllables with the fonts of their text styles, in unzoomed score
// units: the metrics the in-place editor measures with, the staff's lyric columns, and the place
// of the lyric block under a staff, shared by the Lyric tool's hit test and the layout.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <string_view>
#include <vector>

#include "model/score_text_editor.h"
#include "platform/geometry.h"

namespace model {

class ScoreModel;
class TextStyle;

// TextMetrics over a Qt font; bytes are Windows-1252.
class FontTextMetrics final : public TextMetrics {
public:
    explicit FontTextMetrics(const QFont& font) : m_metrics(font) {}
    int width(std::string_view bytes) const override;
    int height(std::string_view bytes) const override;
    int ascent() const;
    int descent() const;

private:
    QFontMetricsF m_metrics;
};

// The style's font scaled for the row's page (no zoom).
QFont StaffTextFont(ScoreModel& model, int row, const TextStyle& style);

// The top-level "vrte" records of the row's staff, in order.
std::vector<int> StaffLyricColumns(ScoreModel& model, int row);

// The top of the lyric block of the row's staff in page units: the staff's stored lyric position
// when set, else the block of `lines` lines of `lineHeight` centred in the gap to the next staff
// of the system, else 20 below the staff.
int LyricBlockTop(ScoreModel& model, int row, int lineHeight, int lines);

// The band the lyric lines of the row's staff take (page units), for redrawing while typing:
// between the staff and the next one, or below a last staff, `lineHeight` x (lines + 1) high.
platform::Rect LyricBand(ScoreModel& model, int row, int lineHeight, int lines);

// Width fitting steps at most this many units either way; fonts are created per step.
inline constexpr int kMaxWidthFitSteps = 400;

}  // namespace model
