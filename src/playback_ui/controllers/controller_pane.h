// CGrCtPane: the graphical controllers of one score as the score view shows them. Over the
// staves (display modes 2 and 3) page drawing hands it each staff's room (velocity) or each
// system's first staff's room (tempo) and the pane keeps a controller window there, a child of
// the view the user edits in; the view moves and shows the windows after it painted. In the band
// mode (1) and for drawing without a view the pane draws the controller's image into the page.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "model/model_hooks.h"
#include "model/painter.h"


namespace document {
class CEMFDoc;
}

namespace playback_ui {

class CGrCtCurve;
class CGrCtWnd;

// The curve as a step line in `area`: x maps the staff's 0..staffWidth onto the area's width,
// the value range 30..200 onto its height (bottom to top). The line starts at the curve's
// default value, steps at each point and runs on to the right edge. Nothing for an empty area.
void DrawTempoStepLine(model::Painter& painter, const platform::Rect& area, const CGrCtCurve& curve, int staffWidth,
                       model::Colour colour);
// The curve's points as bars from the area's bottom, 0..127 over its height.
void DrawVelocityBars(model::Painter& painter, const platform::Rect& area, const CGrCtCurve& curve, int staffWidth,
                      model::Colour colour);

// One window's pending edits into the engine's score, resolved on the work row (nothing for an
// unmodified window or a key that names no staff any more); with `recreateMidi` the staff's MIDI
// is made again. The window is left unmodified and, when the score changed, its linked windows
// show what it wrote. True when the score changed.
bool CommitControllerWindow(model::ScoreEngine& engine, CGrCtWnd& window, bool recreateMidi, bool clearModified = true);

class CGrCtPane final : public model::ControllerPane {
public:
    ~CGrCtPane() override;
    void SetEngine(model::ScoreEngine* engine) override { m_engine = engine; }
    // Writes what the windows hold into the score and closes them; 1 when the score changed.
    int CommitEdits() override;
    void SetOrigin(std::int32_t x, std::int32_t y) override {
        m_originX = x;
        m_originY = y;
    }
    // The window of the staff at `key` on `row` over `rect`; in the line view (`lineView`) the staff
    // shows through it.
    void PlaceWindow(const platform::Rect& rect, std::uint32_t key, int row, model::Painter& painter, bool lineView,
                     const platform::ZoomRatio& zoom) override;
    // The band mode's image of the staff's controller, drawn behind the staff: a picture of a
    // quarter of the staff's size, kept per key and stretched over `rect`.
    void RenderBackground(const platform::Rect& rect, std::uint32_t key, model::Painter& painter) override;
    // The windows of the staff at the position read the score again; its band pictures go.
    void RemoveControllers(std::uint32_t position, int type) override;
    // The band picture kept for a key (null when none).
    const QImage* CachedBandImage(std::uint32_t key) const;
    int DisplayOption() const override { return m_displayOption; }
    void SetDisplayOption(int option) override;
    // The colours of new windows and pictures (the engine gives them from the settings).
    void SetColors(int state, std::uint32_t plot, std::uint32_t curve) override;
    void SetBackgroundColors(std::uint32_t plot, std::uint32_t curve) override;
    // Each window of every view with unsaved changes writes them into `engine`'s score, the
    // windows staying open. 1 when any changed the score.
    int CommitWindows(model::ScoreEngine& engine, bool recreateMidi, bool clearModified) override;
    // A window with unsaved changes cannot have its staff played without them: they are written
    // as one undo step (the staff's, or the whole score's when tempo or several staves come
    // along), the MIDI of each velocity window's staff and each tempo window's system is made
    // again, and the marks go.
    void RecreateMidiOfEdited(model::ScoreEngine& engine) override;
    void RefreshAllWindows(model::ScoreEngine& engine) override;

    // Each view that draws the score keeps its own windows, children of that view; the windows of
    // one staff in different views are linked. Drawing of page `pageNumber` for `view` follows
    // until EndPage.
    void BeginPage(QWidget* view, document::CEMFDoc* doc, int pageNumber, int zoomPercent);
    void EndPage();
    // After `view` painted: each of its windows placed on a page it shows moves to the page's
    // origin (in client pixels) and shows where it meets the client area; the others hide.
    void ShowWindows(QWidget* view, const QRect& client, const std::function<std::optional<QPoint>(int)>& pageOrigin);
    // The view goes away: its windows are committed and closed.
    void ReleaseView(QWidget* view);

    // The window of a controller key (the staff's packed position, the row in bits 30-31) in
    // `view`, or in the first view that drew windows.
    CGrCtWnd* Window(std::uint32_t key) const;
    CGrCtWnd* Window(const QWidget* view, std::uint32_t key) const;
    // The windows of every view.
    int WindowCount() const;
    // The windows of every view holding edits not yet in the score.
    std::vector<CGrCtWnd*> ModifiedWindows() const;

private:
    struct Placed {
        QPointer<CGrCtWnd> window;
        int page = 0;
        QRect rect;  // in the page's pixels
        int zoom = 0;
    };
    // A band picture and what it was drawn from: a curve or colour that changed since (an edit
    // that did not let the pane know) draws it again.
    struct CachedBand {
        QImage image;
        std::vector<std::pair<double, int>> points;
        int defaultValue = 0;
        int staffWidth = 0;
        model::Colour plot = 0;
        model::Colour curve = 0;
    };
    struct ViewWindows {
        QWidget* key = nullptr;  // identity only: the view may already be gone
        QPointer<QWidget> view;
        document::CEMFDoc* doc = nullptr;
        std::map<std::uint32_t, Placed> windows;
    };
    // Pending edits go into the score directly (no undo step, as before any structural edit).
    bool writePending(CGrCtWnd& window) { return m_engine && CommitControllerWindow(*m_engine, window, false); }
    void destroyWindows(std::map<std::uint32_t, Placed>& windows);
    void destroyAll();
    void deleteImages() { m_images.clear(); }
    ViewWindows* viewEntry(const QWidget* view);
    const ViewWindows* viewEntry(const QWidget* view) const;
    ViewWindows* drawingEntry();
    void linkNewWindow(CGrCtWnd& window);
    void checkMode();

    model::ScoreEngine* m_engine = nullptr;
    // Plot background and curve by state (0 other windows, 1 the current one), and of the pictures.
    std::uint32_t m_plot[2] = {0, 0};
    std::uint32_t m_curve[2] = {0, 0};
    std::uint32_t m_backgroundPlot = 0;
    std::uint32_t m_backgroundCurve = 0;
    std::int32_t m_originX = 0;
    std::int32_t m_originY = 0;
    int m_displayOption = 1;
    std::vector<ViewWindows> m_views;
    std::map<std::uint32_t, CachedBand> m_images;
    QWidget* m_drawingView = nullptr;
    int m_page = 0;
    int m_zoom = 0;
    std::uint8_t m_mode = 0xFF;
    bool m_changed = false;
    bool m_destroying = false;
};

// The score view's calls around its drawing, passed on to the engine's pane (nothing without one):
// before a page of `view` is drawn, and after it was; once the view painted, its windows show.
void AttachControllerView(model::ScoreEngine& engine, QWidget* view, document::CEMFDoc* doc, int pageNumber,
                          int zoomPercent);
void EndControllerPage(model::ScoreEngine& engine);
void ShowControllerWindows(model::ScoreEngine& engine, QWidget* view, const QRect& client,
                           const std::function<std::optional<QPoint>(int)>& pageOrigin);
void ReleaseControllerView(model::ScoreEngine& engine, QWidget* view);

}  // namespace playback_ui
