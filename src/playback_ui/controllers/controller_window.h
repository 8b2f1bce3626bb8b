// The graphical controller windows: small plots laid over a staff of the score view in which the
// user redraws a controller curve with the mouse. CGrCtVelocityWnd shows one bar per note column
// of its staff (0..127) and writes a drag into the notes as one undo step; CGrCtTempoWnd shows
// the system's tempo as a step line (30..200) and commits a drag through the edit bracket. The
// mapping and the drag itself live in CGrCtPlot; a window only forwards its events and paints.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/zoom_ratio.h"
#include "playback_ui/controllers/controller_plot.h"

namespace document {
class CEMFDoc;
}

namespace playback_ui {

class CGrCtWnd : public QWidget {
public:
    enum class Kind { Velocity, Tempo };

    CGrCtWnd(QWidget* parent, document::CEMFDoc* doc, std::uint32_t key, Kind kind);
    ~CGrCtWnd() override;

    Kind kind() const { return m_kind; }
    std::uint32_t Key() const { return m_key; }
    CGrCtPlot& Plot() { return m_plot; }
    bool IsModified() const { return m_plot.Curve().Modified(); }

    // Colours of the inactive (0) and active (1) state: plot background and curve (0x00BBGGRR).
    void SetColors(int state, std::uint32_t plot, std::uint32_t curve);
    void SetHighlightAllowed(bool allowed);
    // In the line view the window draws the staff it lies over (through `zoom`, the view's) behind
    // its curve instead of the plot's background.
    void SetBackgroundStaff(bool show, const platform::ZoomRatio& zoom = {});
    // Makes this the current controller window (the one drawn in the active colours).
    void Activate(bool redraw);
    static CGrCtWnd* Current();

    // Windows of the same staff (in another view of the score) share edits: linked both ways,
    // each one leaving its partners' lists when it goes.
    static bool SameStaff(std::uint32_t a, std::uint32_t b) { return ((a ^ b) & kStaffKeyMask) == 0; }
    void LinkWith(CGrCtWnd* other);
    void Unlink();
    const std::vector<CGrCtWnd*>& LinkedWindows() const { return m_linked; }
    // The curve of `other` (points and default value) shown here, unmodified.
    void TakeCurveOf(const CGrCtWnd& other);
    // Every linked window takes this window's curve.
    void PropagateToLinked();

    // The plot fills the window at its current size (also before the window was first shown).
    void FitPlot();

    // Reads the curve from the score again (the curve left unmodified).
    virtual void LoadFromScore() = 0;
    // Writes a modified curve into the score; 1 when the score changed.
    virtual int Commit() = 0;
    // The clipboard format named for the kind's curves (none for the base). No data is put on
    // the clipboard or read from it under these names.
    virtual QString ClipboardFormat() const { return {}; }

    // Where the status text goes (the main window's status pane unless a test catches it).
    static void SetStatusSink(std::function<void(const std::string&)> sink);

protected:
    // The staff's packed position without the row bits.
    static constexpr std::uint32_t kStaffKeyMask = 0x1FFFFFFFu;

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

    document::CEMFDoc* m_doc;
    std::uint32_t m_key;

private:
    void report(int x, int y);

    Kind m_kind;
    CGrCtPlot m_plot;
    std::uint32_t m_plotColour[2] = {0xF0F0F0, 0xF0F0F0};
    std::uint32_t m_curveColour[2] = {0xB40000, 0xB40000};
    bool m_highlight = true;
    bool m_backgroundStaff = false;
    platform::ZoomRatio m_staffZoom;
    int m_penWidth = 4;
    std::vector<CGrCtWnd*> m_linked;
};

// One bar per note column of the key's staff.
class CGrCtVelocityWnd final : public CGrCtWnd {
public:
    CGrCtVelocityWnd(QWidget* parent, document::CEMFDoc* doc, std::uint32_t key, int staffWidth);
    void LoadFromScore() override;
    QString ClipboardFormat() const override { return QStringLiteral("application/x-quintavera-gcev"); }
    // The curve into the staff's notes as one undo step of the staff, the staff's MIDI made again.
    int Commit() override;
};

// The tempo of the key's system, drawn under its first staff.
class CGrCtTempoWnd final : public CGrCtWnd {
public:
    CGrCtTempoWnd(QWidget* parent, document::CEMFDoc* doc, std::uint32_t key, int staffWidth);
    void LoadFromScore() override;
    QString ClipboardFormat() const override { return QStringLiteral("application/x-quintavera-gcet"); }
    // The curve's points into the score's tempo block in the edit bracket (one undo step), then
    // the curve read back; tells the user once when the point drawn last moved onto a bar line or
    // stem of the same time.
    int Commit() override;
};

}  // namespace playback_ui
