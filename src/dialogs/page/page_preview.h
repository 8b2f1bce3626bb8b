// The page preview of Page Setup: a white sheet of the page's proportions with a shadow and a line
// at each margin, scaled to fit the control; positions on the control map back to page dots so that
// the margin lines can be dragged. PagePreview holds the geometry and draws through a Painter;
// PagePreviewWidget shows it double-buffered.
#pragma once

#include <QImage>
#include <QWidget>

#include "model/painter.h"
#include "platform/geometry.h"

namespace dialogs {

class PagePreview {
public:
    // Drawn around the sheet with the background flag: the control face and the sheet's shadow.
    static constexpr model::Colour kFaceColour = 0xF0F0F0;
    static constexpr model::Colour kShadowColour = 0xA0A0A0;
    // The margins between the sheet's edge and the margin lines.
    static constexpr model::Colour kMarginColour = 0xF0E6DC;  // a pale blue (0x00BBGGRR)
    static constexpr int kShadowOffset = 4;

    // Margins are the widths of the four margins in page dots {left, top, right, bottom}.
    void setPage(int width, int height, const platform::Rect& margins, bool background);
    int pageWidth() const { return m_width; }
    int pageHeight() const { return m_height; }
    const platform::Rect& margins() const { return m_margins; }

    // The sheet's rectangle, centred in `area` (relative to its origin), and the scale of page dots
    // to control pixels. A page of no size has scale 0 and an empty sheet.
    double fitPage(platform::Rect& page, const platform::Rect& area) const;
    // A control position in page dots ((0, 0) for a page of no size).
    platform::Point clientToPage(const platform::Rect& client, int x, int y) const;
    // The sheet and its margin lines (and with the background flag the face and the shadow).
    void draw(model::Painter& painter, const platform::Rect& area) const;

private:
    platform::Rect m_margins;
    int m_width = 0;
    int m_height = 0;
    bool m_background = false;
};

class PagePreviewWidget : public QWidget {
public:
    explicit PagePreviewWidget(QWidget* parent = nullptr);
    PagePreview& preview() { return m_preview; }
    const PagePreview& preview() const { return m_preview; }
    void setPage(int width, int height, const platform::Rect& margins, bool background = true);
    platform::Point clientToPage(int x, int y) const;
    // Whether the position lies on the sheet's control (the area the dialog tracks the mouse in).
    bool inside(QPoint p) const { return rect().contains(p); }
    QSize sizeHint() const override { return {200, 200}; }
    // The picture as painted, for a look at it and for timing the repaint.
    const QImage& buffer();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();

    PagePreview m_preview;
    QImage m_buffer;
    bool m_stale = true;
};

}  // namespace dialogs
