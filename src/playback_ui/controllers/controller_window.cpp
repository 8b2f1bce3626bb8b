/*
 * Shows one staff's velocity or tempo curve in a child window, lets the mouse edit it and writes
 * the edits into the score. Mouse events go to the plot, and a drag that ends with the curve
 * modified calls the Commit of the window's kind. Commit finds the staff from the key, takes along
 * edits pending in other windows of the pane and writes them together. LoadFromScore goes the
 * other way and replaces the curve with what the score holds. One window at a time is the current
 * one, and linked windows receive copies of the curve.
 */
#include "playback_ui/controllers/controller_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "document/score_document.h"
#include "framework/shell.h"
#include "model/cursor_guards.h"
#include "model/draw/page.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/check_message_box.h"
#include "platform/services.h"
#include "playback_ui/controllers/controller_pane.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "playback_ui/controllers/velocity_curve.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/undo_history.h"

namespace playback_ui {
namespace {

// The status bar's first pane after the message pane.
constexpr int kStatusPane = 22;
// "Point of graphical controller was moved to the nearest barline or stem ..."
constexpr std::uint32_t kPointMovedTextId = 123;
// The row the windows resolve their key on, so the user's rows stay where they are.
using store::kWalkRow;
constexpr int kVelocityHigh = 127;

CGrCtWnd* g_current = nullptr;
std::function<void(const std::string&)> g_statusSink;

// Red sits in the low byte: 0xFF8000 becomes red 0, green 128, blue 255.
QColor qcolour(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF)); }

}  // namespace

CGrCtWnd::CGrCtWnd(QWidget* parent, document::CEMFDoc* doc, std::uint32_t key, Kind kind)
    : QWidget(parent), m_doc(doc), m_key(key), m_kind(kind) {
    // Qt does not clear the window before painting with this set, so paintEvent has to cover all
    // of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down, and the status bar would not
    // follow the pointer.
    setMouseTracking(true);
    setWindowTitle(QString::number(key, 16).toUpper());
}

CGrCtWnd::~CGrCtWnd() {
    // g_current and the partners' lists are plain pointers; both must let go of the window before
    // it is gone.
    if (g_current == this) g_current = nullptr;
    Unlink();
}

void CGrCtWnd::Unlink() {
    for (CGrCtWnd* partner : m_linked) std::erase(partner->m_linked, this);
    m_linked.clear();
}

// Links are entered on both sides and removed on both, so looking in one list is enough to find a
// duplicate. The partners that other already has are not linked along.
void CGrCtWnd::LinkWith(CGrCtWnd* other) {
    if (!other || other == this || std::ranges::find(m_linked, other) != m_linked.end()) return;
    m_linked.push_back(other);
    other->m_linked.push_back(this);
}

void CGrCtWnd::TakeCurveOf(const CGrCtWnd& other) {
    CGrCtCurve& mine = m_plot.Curve();
    mine.Points() = other.m_plot.Curve().Points();
    mine.SetDefaultValue(other.m_plot.Curve().DefaultValue());
    // The edit belongs to the window it was copied from; a mark here would make the same edit
    // pending twice.
    mine.SetModified(false);
    update();
}

// Reaches direct partners only. TakeCurveOf passes nothing on, so links that point both ways
// cannot loop.
void CGrCtWnd::PropagateToLinked() {
    for (CGrCtWnd* partner : m_linked) partner->TakeCurveOf(*this);
}

CGrCtWnd* CGrCtWnd::Current() { return g_current; }

void CGrCtWnd::SetStatusSink(std::function<void(const std::string&)> sink) { g_statusSink = std::move(sink); }

void CGrCtWnd::SetColors(int state, std::uint32_t plot, std::uint32_t curve) {
    const int i = state ? 1 : 0;
    m_plotColour[i] = plot;
    m_curveColour[i] = curve;
    update();
}

void CGrCtWnd::SetHighlightAllowed(bool allowed) {
    if (allowed == m_highlight) return;
    m_highlight = allowed;
    if (g_current == this) update();
}

void CGrCtWnd::SetBackgroundStaff(bool show, const platform::ZoomRatio& zoom) {
    if (show == m_backgroundStaff && zoom == m_staffZoom) return;
    m_backgroundStaff = show;
    m_staffZoom = zoom;
    update();
}

void CGrCtWnd::Activate(bool redraw) {
    CGrCtWnd* previous = g_current;
    g_current = this;
    // The editing position goes to the window's staff.
    if (model::ScoreModel* m = m_doc ? m_doc->scoreModel() : nullptr; m && m->GetContext())
        m->SelectPackedPosition(m_key & 0x3FFFFFFFu, 0);
    if (!redraw) return;
    // The window that was current has to go back to the colours of state 0.
    if (previous && previous != this) previous->update();
    update();
}

void CGrCtWnd::resizeEvent(QResizeEvent*) { FitPlot(); }

void CGrCtWnd::FitPlot() {
    // The plot fills the window; the marks shrink with small windows.
    m_plot.SetPlotRect({0, 0, std::max(0, width() - 1), std::max(0, height() - 1)});
    // A window of 300 by 35 gives 35 / 10 = 3; a shorter side under 30 stays at 2, and 40 or more
    // gives 4.
    m_penWidth = std::clamp(std::min(width(), height()) / 10, 2, 4);
}

void CGrCtWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int state = g_current == this && m_highlight ? 1 : 0;
    model::ScoreModel* model = m_doc ? m_doc->scoreModel() : nullptr;
    if (m_backgroundStaff && model) {
        model::QtPainter staff(p);
        model::draw::DrawControllerStaff(*model, staff, {0, 0, width(), height()}, m_key & 0x3FFFFFFFu, m_staffZoom);
    } else {
        p.fillRect(rect(), qcolour(m_plotColour[state]));
    }
    const platform::Rect& plot = m_plot.PlotRect();
    if (plot.isEmpty()) return;
    const QColor curve = qcolour(m_curveColour[state]);
    const CGrCtCurve& c = m_plot.Curve();
    if (m_kind == Kind::Velocity) {
        // Pen widths 2, 3 and 4 give bars of 2, 2 and 3 pixels.
        const int pen = m_penWidth / 2 + 1;
        for (const CGrCtPoint& point : c.Points()) {
            // Points with either of the low two flag bits set get no bar. kDrawnPoint is 4, so
            // bars being drawn still show.
            if ((point.flags & 3) != 0) continue;
            // Stopping here relies on the points being in order of x.
            if (point.x > c.XHigh()) break;
            const int x = m_plot.XToPixel(point.x), y = m_plot.ValueToPixel(point.value);
            // A QRect made from two corners includes both, hence the - 1: a bar 3 wide at x 50
            // covers 49 to 51.
            p.fillRect(QRect(QPoint(x - pen / 2, y), QPoint(x - pen / 2 + pen - 1, plot.bottom)), curve);
        }
        return;
    }
    p.setPen(QPen(curve, 2));
    int y = m_plot.ValueToPixel(c.ValueAt(c.XLow(), c.DefaultValue()));
    int x = plot.left;
    for (const CGrCtPoint& point : c.Points()) {
        if (point.x < c.XLow() || point.x > c.XHigh()) continue;
        const int px = m_plot.XToPixel(point.x), py = m_plot.ValueToPixel(point.value);
        // The old value holds up to the point's x, then the line jumps to the new one.
        p.drawLine(x, y, px, y);
        p.drawLine(px, y, px, py);
        x = px;
        y = py;
    }
    p.drawLine(x, y, plot.right, y);
}

void CGrCtWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (g_current != this) Activate(true);
    const QPoint at = e->position().toPoint();
    if (m_plot.Press(at.x(), at.y(), e->modifiers() & Qt::ShiftModifier)) update();
}

void CGrCtWnd::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // Reported before the drag test, so the status bar follows the pointer with no button down as
    // well.
    report(at.x(), at.y());
    if (!m_plot.Dragging()) return;
    m_plot.Move(at.x(), at.y(), e->modifiers() & Qt::ShiftModifier);
    update();
}

void CGrCtWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_plot.Dragging()) return;
    const QPoint at = e->position().toPoint();
    const bool modified = m_plot.Release(at.x(), at.y(), e->modifiers() & Qt::ShiftModifier);
    update();
    if (modified) Commit();
}

// The plot starts at (0, 0), so (-1, -1) is outside it and yields the empty text that clears the
// status pane.
void CGrCtWnd::leaveEvent(QEvent*) { report(-1, -1); }

void CGrCtWnd::report(int x, int y) {
    const std::optional<std::string> text = m_plot.CursorReport(x, y);
    if (!text) return;
    if (g_statusSink) g_statusSink(*text);
    else framework::shell().setStatusText(kStatusPane, QString::fromStdString(*text));
}

CGrCtVelocityWnd::CGrCtVelocityWnd(QWidget* parent, document::CEMFDoc* doc, std::uint32_t key, int staffWidth)
    : CGrCtWnd(parent, doc, key, Kind::Velocity) {
    Plot().SetRanges(0, staffWidth, 0, kVelocityHigh);
    Plot().SetStyle(false, false);
}

void CGrCtVelocityWnd::LoadFromScore() {
    model::ScoreModel* m = m_doc ? m_doc->scoreModel() : nullptr;
    if (!m || !m->GetContext()) return;
    const model::CursorPositionGuard guard(m, kWalkRow, true);
    // A key that no longer finds its staff leaves the curve as it was.
    if (!m->SelectPackedPosition(m_key & 0x3FFFFFFFu, kWalkRow)) return;
    ReadVelocities(store::CurrentStaffBlock(*m->GetContext(), kWalkRow), Plot().Curve());
    update();
}

int CGrCtVelocityWnd::Commit() {
    model::ScoreModel* m = m_doc ? m_doc->scoreModel() : nullptr;
    if (!m || !m->GetContext() || !IsModified()) return 0;
    // Done before the curve is handed to the partners, so that they do not get the drawn marks.
    for (CGrCtPoint& p : Plot().Curve().Points()) p.flags &= ~CGrCtPlot::kDrawnPoint;
    // Has to come before the pending windows are gathered: it clears the partners' modified marks,
    // so this staff's edit is not collected again from another view.
    PropagateToLinked();
    // Every window holding edits goes into the score in this one step.
    std::vector<CGrCtWnd*> pending;
    if (const auto* pane = dynamic_cast<const CGrCtPane*>(m->m_Pane.get())) pending = pane->ModifiedWindows();
    // Without a pane the list is empty, and this window's own edit still has to be written.
    if (std::ranges::find(pending, this) == pending.end()) pending.push_back(this);
    // The step keeps this staff, or the whole score when edits of other staves come along.
    const bool oneStaff = std::ranges::all_of(pending, [this](const CGrCtWnd* w) { return SameStaff(w->Key(), m_key); });
    // Row 0 goes to the staff first, as activating the window does: a staff step is its staff's.
    if (!m->SelectPackedPosition(m_key & 0x3FFFFFFFu, 0) ||
        !m->BeginUndoStep(oneStaff ? store::kStepStaff : store::kStepSnapshot))
        return 0;
    bool written = false;
    for (CGrCtWnd* w : pending)
        if (CommitControllerWindow(*m, *w, true)) written = true;
    // The staff's windows show what the score took: a chord's notes pinned at an end of the
    // range, or a column the curve cannot reach, differ from what was drawn.
    if (written) m->RemoveControllersAt(0, 0);
    // The step was opened above and is closed even when nothing was written, then with 0.
    m->EndUndoStep(written ? 1 : 0);
    Plot().Curve().SetModified(false);
    if (written) m_doc->setModifiedFlag(true);
    return written ? 1 : 0;
}

CGrCtTempoWnd::CGrCtTempoWnd(QWidget* parent, document::CEMFDoc* doc, std::uint32_t key, int staffWidth)
    : CGrCtWnd(parent, doc, key, Kind::Tempo) {
    Plot().SetRanges(0, staffWidth, CGrCtTempoBuffer::kMinTempo, CGrCtTempoBuffer::kMaxTempo);
    // Straight mode is on, so a plain drag draws one level tempo and Shift lets it slope; in the
    // velocity window it is the other way round.
    Plot().SetStyle(true, true);
}

void CGrCtTempoWnd::LoadFromScore() {
    model::ScoreModel* m = m_doc ? m_doc->scoreModel() : nullptr;
    if (!m || !m->GetContext()) return;
    const model::CursorPositionGuard guard(m, kWalkRow, true);
    if (!m->SelectPackedPosition(m_key & 0x3FFFFFFFu, kWalkRow)) return;
    // Read into a curve of its own and only the points and default value taken over, so the ranges
    // set by the constructor stay.
    CGrCtCurve curve;
    ScoreTempoBuffer tempo(*m);
    if (tempo.PrepareStaffCurve(kWalkRow, curve)) {
        CGrCtCurve& mine = Plot().Curve();
        mine.Points() = curve.Points();
        mine.SetDefaultValue(curve.DefaultValue());
    } else {
        Plot().Curve().Clear();
    }
    Plot().Curve().SetModified(false);
    update();
}

int CGrCtTempoWnd::Commit() {
    model::ScoreModel* m = m_doc ? m_doc->scoreModel() : nullptr;
    if (!m || !m->GetContext() || !IsModified()) return 0;
    const int marked = Plot().MarkedIndex();
    // Later strokes of the drag may have removed points, so the index is checked before use. Index
    // and x are kept now because LoadFromScore replaces the points below.
    const bool hasMark = marked >= 0 && marked < int(Plot().Curve().Points().size());
    const double markedX = hasMark ? Plot().Curve().PointX(marked) : 0.0;
    // Other tempo windows holding edits go into the same step.
    std::vector<CGrCtWnd*> others;
    std::vector<PendingTempoCurve> pending;
    if (const auto* pane = dynamic_cast<const CGrCtPane*>(m->m_Pane.get()))
        for (CGrCtWnd* w : pane->ModifiedWindows())
            if (w != this && w->kind() == Kind::Tempo) {
                others.push_back(w);
                pending.push_back({w->Key(), &w->Plot().Curve()});
            }
    int committed = 0;
    // The edit bracket works on the editing row, which activating the window put on its staff.
    if (m->SelectPackedPosition(m_key & 0x3FFFFFFFu, 0))
        committed = CommitTempoCurve(*m_doc, 0, Plot().Curve(), pending);
    // Refused or not, the windows show what the score holds.
    LoadFromScore();
    // After a refusal the other windows are not reloaded here, as that would replace their unsaved
    // edits.
    if (committed)
        for (CGrCtWnd* w : others) {
            w->LoadFromScore();
            w->PropagateToLinked();
        }
    if (committed) m_doc->setModifiedFlag(true);
    // Runs after the reload, so the partners get the score's curve and not the one drawn.
    PropagateToLinked();
    platform::ApplicationSettings& app = platform::programSettings().application;
    if (committed && hasMark && app.option(platform::option_bits::kWarnPointMoved)) {
        const std::vector<CGrCtPoint>& now = Plot().Curve().Points();
        // Two pixels in units of x: a range of 1000 over 200 pixels gives 10, so a mark at 500
        // found at 508 has not moved, while one at 512 has.
        const double radius = Plot().PlotRect().width() > 0
                                  ? 2.0 * (Plot().Curve().XHigh() - Plot().Curve().XLow()) / Plot().PlotRect().width()
                                  : 0.0;
        // Compares the point at the same index, so a curve that came back too short for that index
        // counts as moved too.
        const bool moved = marked >= int(now.size()) || std::fabs(now[std::size_t(marked)].x - markedX) > radius;
        if (moved) {
            int dontShow = 0;
            platform::ShowCheckMessageBox(platform::kAppTitleStringId, kPointMovedTextId,
                                          platform::kDoNotDisplayInformationStringId,
                                          platform::kMbOk | platform::kMbIconInformation, &dontShow);
            // Ticking the box turns the option off, and the test above then skips the message on
            // later commits.
            if (dontShow) app.setOption(platform::option_bits::kWarnPointMoved, false);
        }
    }
    return committed;
}

}  // namespace playback_ui
