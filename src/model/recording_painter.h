// A painter that writes one line per drawing call, for golden tests of layout and drawing:
//   glyph 13 at 120,340 em 100 colour 000000
//   text "Violin" at 12,80 font "Times New Roman" 19px bold colour 000000
//   bezier 0,0 10,-8 30,-8 40,0 pen 000000 width 0
#pragma once

#include <string>
#include <vector>

#include "model/painter.h"

namespace model {

class RecordingPainter : public Painter {
public:
    explicit RecordingPainter(int dpiY = 96) : m_dpiY(dpiY) {}
    int logicalDpiY() const override { return m_dpiY; }
    void rectangle(const platform::Rect& r) override;
    void fillRect(const platform::Rect& r, Colour c) override;
    void polygon(const std::vector<platform::Point>& points) override;
    void polyBezier(const std::array<platform::Point, 4>& p) override;
    void invertRect(const platform::Rect& r, Colour colour) override;
    // "image 540x30 at 100,200,2280,340"
    void drawImage(const platform::Rect& r, const QImage& image) override;

    std::vector<std::string> lines;
    std::string text() const;

protected:
    void drawLine(platform::Point from, platform::Point to) override;
    void drawText(QPointF origin, const QString& text, const platform::Rect* clip) override;
    void drawGlyph(QPointF origin, int code, const QPainterPath& path, const platform::Rect* clip) override;

private:
    int m_dpiY;
};

}  // namespace model
