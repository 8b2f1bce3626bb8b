// The Zoom Window: one floating window for the whole program that shows a magnified detail
// around the pointer, of the score or of the page image behind it, drawn by the most recent live
// score view. Its options are its own menu (right click), kept in a settings word.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <array>

namespace view {

// What the Zoom Window asks of a score view.
class ZoomSource {
public:
    virtual ~ZoomSource() = default;
    // Paints the detail around `centre` (page units) at `magnification` times the view's zoom
    // into a painter of `size`; false when there is nothing to show.
    virtual bool paintZoomed(QPainter& p, QSize size, QPoint centre, int magnification, bool imageMode) = 0;
    virtual QWidget* zoomSourceWidget() = 0;
};

struct ZoomOption {
    unsigned mask = 0;
    unsigned bits = 0;
    int menuId = 0;  // 0 marks a separator
    const char* text = nullptr;
    int viewCommand = 0;  // 0: none
};

class CZoomWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kImageMode = 0x100, kScoreMode = 0x200;
    static constexpr unsigned kTrackMouse = 0x10000, kTrackClicks = 0x20000, kSkipOnce = 0x8000;
    static constexpr unsigned kDefaultFlags = 0x10104;
    static constexpr int kMaxViews = 8;
    static const std::array<ZoomOption, 10> kOptions;

    // The one window of the run; made on first use.
    static CZoomWnd& instance();

    int AddView(ZoomSource* view);
    int RemoveView(ZoomSource* view);
    int BringViewToFront(ZoomSource* view);
    ZoomSource* FirstView() const;

    int SetOption(int index);
    unsigned IsOptionSet(int index) const;
    static int FindOptionByCommand(int viewCommand);
    int GetMagnification() const;
    unsigned Flags() const { return m_flags; }
    void SetFlags(unsigned flags) { m_flags = flags; }
    // Repaints around `centre` (when given); answers 1 when it repainted.
    int Refresh(const QPoint* centre, int value, bool erase);
    QPoint Centre() const { return m_centre; }
    int Value() const { return m_value; }
    // Keeps flags and rectangle in the settings.
    void SaveState() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    CZoomWnd();
    // The frame moved into the screen's work area, keeping its size.
    QRect insideWorkArea(QRect frame) const;

    std::array<ZoomSource*, kMaxViews> m_views{};
    unsigned m_flags = kDefaultFlags;
    QPoint m_centre;
    int m_value = 0;
};

}  // namespace view
