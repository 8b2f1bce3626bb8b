/*
 * Puts editable velocity or tempo curves over the staves of each view and carries the edits back
 * into the score. While a page is drawn, BeginPage names the view and PlaceWindow finds or makes a
 * window per staff; ShowWindows later moves those windows to where the pages stand in the view.
 * Windows that go away pass through writePending first, and m_changed collects whether that wrote
 * anything. Staves drawn without a usable view get the curve painted directly, and
 * RenderBackground paints it from a cache of small images. The free functions at the end reach the
 * pane through its engine.
 */
#include "playback_ui/controllers/controller_pane.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "document/score_document.h"
#include "model/cursor_guards.h"
#include "model/score_engine.h"
#include "model/model_registry.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "playback_ui/controllers/controller_curve.h"
#include "playback_ui/controllers/controller_window.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "playback_ui/controllers/tempo_buffer.h"
#include "playback_ui/controllers/velocity_curve.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"
#include "store/undo_history.h"

namespace playback_ui {
namespace {

// The controller byte of the score-view settings: the kind shown in the high four bits, the
// display mode in the low four.
constexpr std::size_t kControllerModeByte = 104;
constexpr int kVelocityKind = 0x10;
constexpr int kTempoKind = 0x20;
// Low four bits of the mode byte: RenderBackground paints only in this mode, ShowWindows shows
// windows only in modes 2 and 3.
constexpr int kBandMode = 1;
using store::kWalkRow;

std::uint8_t modeByte() { return platform::programSettings().enfView.u8(kControllerModeByte); }

// Maps low to the bottom edge and high to the top, clamping values outside; high must be above
// low. In an area 100 high with its bottom at 200, value 64 of 0..127 gives 200 - 50 = 150.
int yOf(const platform::Rect& area, int value, int low, int high) {
    const int v = std::clamp(value, low, high);
    return area.bottom - (v - low) * area.height() / (high - low);
}

// Scales staff units to the area's width: x 500 on a staff 2000 wide falls 75 pixels into an area
// 300 wide. The staff width must not be zero, which the drawing functions check before they call
// this.
int xOf(const platform::Rect& area, double x, int staffWidth) {
    return area.left + static_cast<int>(std::clamp(x, 0.0, double(staffWidth)) * area.width() / staffWidth);
}

// Width in staff units of the staff on the row, or 0 when there is no context or no staff there;
// callers take 0 as nothing to draw.
int staffWidthAt(model::ScoreEngine& engine, int row) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || !store::CurrentStaffBlock(*ctx, row)) return 0;
    const store::ShortRect r = store::CurrentStaffRect(*ctx, row).get();
    return r.right - r.left;
}

// The controller's curve of the staff on the row; false when there is nothing to show.
bool curveAt(model::ScoreEngine& engine, int row, int kind, CGrCtCurve& curve) {
    if (kind == kTempoKind) return ScoreTempoBuffer(engine).PrepareStaffCurve(row, curve) != 0;
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || !store::CurrentStaffBlock(*ctx, row)) return false;
    // Whatever is not tempo is read as velocities, so callers filter the kind first.
    ReadVelocities(store::CurrentStaffBlock(*ctx, row), curve);
    return true;
}

// The staff's curve drawn straight into the page (drawing without a view of its own).
void drawCurve(model::ScoreEngine& engine, int row, int kind, model::Painter& painter, const platform::Rect& rect,
               model::Colour colour) {
    CGrCtCurve curve;
    const int width = staffWidthAt(engine, row);
    // The width is tested first, so a row without a staff never gets as far as reading a curve.
    if (width <= 0 || !curveAt(engine, row, kind, curve)) return;
    if (kind == kTempoKind) DrawTempoStepLine(painter, rect, curve, width, colour);
    else DrawVelocityBars(painter, rect, curve, width, colour);
}

}  // namespace

void DrawTempoStepLine(model::Painter& painter, const platform::Rect& area, const CGrCtCurve& curve, int staffWidth,
                       model::Colour colour) {
    if (area.width() <= 0 || area.height() <= 0 || staffWidth <= 0) return;
    const int low = CGrCtTempoBuffer::kMinTempo, high = CGrCtTempoBuffer::kMaxTempo;
    const model::Pen old = painter.selectPen({colour, 0, false});
    // The line starts at the default value, which holds until the first point.
    int y = yOf(area, curve.DefaultValue(), low, high);
    painter.moveTo(area.left, y);
    for (const CGrCtPoint& p : curve.Points()) {
        const int x = xOf(area, p.x, staffWidth);
        // Along at the old value up to the point, then straight up or down to the new one: with a
        // default of 120 and a point of 90, the line runs level at 120, drops at the point and
        // goes on at 90 to the right edge.
        painter.lineTo(x, y);
        y = yOf(area, p.value, low, high);
        painter.lineTo(x, y);
    }
    painter.lineTo(area.right, y);
    painter.selectPen(old);
}

void DrawVelocityBars(model::Painter& painter, const platform::Rect& area, const CGrCtCurve& curve, int staffWidth,
                      model::Colour colour) {
    if (area.width() <= 0 || area.height() <= 0 || staffWidth <= 0) return;
    const model::Pen old = painter.selectPen({colour, 0, false});
    for (const CGrCtPoint& p : curve.Points()) {
        const int x = xOf(area, p.x, staffWidth);
        // One upright line per point, growing from the bottom edge: 127 reaches the top and 0 has
        // no height.
        painter.moveTo(x, area.bottom);
        painter.lineTo(x, yOf(area, p.value, 0, 127));
    }
    painter.selectPen(old);
}

CGrCtPane::~CGrCtPane() {
    // The engine is going: what the windows hold goes into its score first.
    CommitEdits();
}

void CGrCtPane::SetColors(int state, std::uint32_t plot, std::uint32_t curve) {
    // Any state other than 0 uses the second pair. The colours are only stored here; PlaceWindow
    // hands them to the windows it makes afterwards.
    const std::size_t i = state ? 1 : 0;
    m_plot[i] = plot;
    m_curve[i] = curve;
}

void CGrCtPane::SetBackgroundColors(std::uint32_t plot, std::uint32_t curve) {
    // Cached bands remember the colours they were painted with, so a change here makes
    // RenderBackground paint them again.
    m_backgroundPlot = plot;
    m_backgroundCurve = curve;
}

void CGrCtPane::SetDisplayOption(int option) {
    // Kept for windows made later, and passed on at once to those that exist.
    m_displayOption = option;
    for (ViewWindows& v : m_views)
        for (auto& [key, placed] : v.windows)
            if (placed.window) placed.window->SetHighlightAllowed(option != 0);
}

CGrCtPane::ViewWindows* CGrCtPane::viewEntry(const QWidget* view) {
    // Compares the stored address, not the view pointer, so an entry is still found after its view
    // pointer has become null. BeginPage relies on this to spot a reused address.
    const auto it = std::ranges::find(m_views, view, &ViewWindows::key);
    return it == m_views.end() ? nullptr : &*it;
}

const CGrCtPane::ViewWindows* CGrCtPane::viewEntry(const QWidget* view) const {
    const auto it = std::ranges::find(m_views, view, &ViewWindows::key);
    return it == m_views.end() ? nullptr : &*it;
}

// The entry of the view being drawn, or null when there is none or its view or document is gone;
// PlaceWindow then paints the curve instead of placing a window.
CGrCtPane::ViewWindows* CGrCtPane::drawingEntry() {
    ViewWindows* v = m_drawingView ? viewEntry(m_drawingView) : nullptr;
    return v && v->view && v->doc ? v : nullptr;
}

// Writes one window's curve to the staff its key names; true only when the score took a change.
// MIDI is made again after the write, because it has to reflect the new values, and the linked
// windows are told last.
bool CommitControllerWindow(model::ScoreEngine& engine, CGrCtWnd& window, bool recreateMidi, bool clearModified) {
    if (!window.IsModified() || !engine.GetContext()) return false;
    store::ScoreContext& ctx = *engine.GetContext();
    // Taken before UnpackCursorPosition puts the window's staff on kWalkRow, and alive until the
    // function returns, so it spans every step that uses that row.
    const model::CursorPositionGuard guard(&engine, kWalkRow, true);
    int part = 0, page = 0, system = 0, staff = 0;
    if (!engine.UnpackCursorPosition(&part, &page, &system, &staff, window.Key() & 0x3FFFFFFFu, kWalkRow)) return false;
    bool wrote = false;
    // The two writers report differently: velocities by a count, tempo by a result of 1.
    if (window.kind() == CGrCtWnd::Kind::Velocity)
        wrote = WriteVelocities(store::CurrentStaffBlock(ctx, kWalkRow), window.Plot().Curve()) > 0;
    else
        wrote = ScoreTempoBuffer(engine).CommitStaffCurve(kWalkRow, window.Plot().Curve()) == 1;
    if (clearModified) window.Plot().Curve().SetModified(false);
    if (!wrote) return false;
    if (recreateMidi) store::storeHooks().CreateMidiOfStaff(ctx, kWalkRow, staff, system, page, part);
    // The staff's windows in the other views show what the score holds now.
    window.PropagateToLinked();
    return true;
}

// Empties one view's map, giving each window the chance to write its edits before it is hidden,
// unlinked and deleted. Results gather in m_changed, which the caller reads.
void CGrCtPane::destroyWindows(std::map<std::uint32_t, Placed>& from) {
    // Writing a window can lead back here; the nested call returns at once and leaves the work to
    // the outer one.
    if (m_destroying) return;
    m_destroying = true;
    std::map<std::uint32_t, Placed> windows;
    // The map is emptied before any window writes, so code reached from a write neither finds
    // these windows nor disturbs the loop.
    windows.swap(from);
    for (auto& [key, placed] : windows) {
        if (!placed.window) continue;
        if (writePending(*placed.window)) m_changed = true;
        placed.window->hide();
        // Later: the window may be the one whose commit got here. Its partners let go now.
        placed.window->Unlink();
        placed.window->deleteLater();
    }
    m_destroying = false;
}

void CGrCtPane::destroyAll() {
    for (ViewWindows& v : m_views) destroyWindows(v.windows);
}

// Counts map entries, including those whose window pointer has become null.
int CGrCtPane::WindowCount() const {
    int count = 0;
    for (const ViewWindows& v : m_views) count += static_cast<int>(v.windows.size());
    return count;
}

// Gathers the pointers into a list of its own, so that commits do not run while the maps are being
// walked.
std::vector<CGrCtWnd*> CGrCtPane::ModifiedWindows() const {
    std::vector<CGrCtWnd*> modified;
    for (const ViewWindows& v : m_views)
        for (const auto& [key, placed] : v.windows)
            if (placed.window && placed.window->IsModified()) modified.push_back(placed.window.data());
    return modified;
}

int CGrCtPane::CommitWindows(model::ScoreEngine& engine, bool recreateMidi, bool clearModified) {
    bool changed = false;
    for (CGrCtWnd* window : ModifiedWindows())
        changed = CommitControllerWindow(engine, *window, recreateMidi, clearModified) || changed;
    return changed ? 1 : 0;
}

// Commits all modified windows inside one undo step where a step can be opened, and makes the MIDI
// of what they touched again.
void CGrCtPane::RecreateMidiOfEdited(model::ScoreEngine& engine) {
    const std::vector<CGrCtWnd*> pending = ModifiedWindows();
    store::ScoreContext* ctx = engine.GetContext();
    if (pending.empty() || !ctx) return;
    const std::uint32_t first = pending.front()->Key();
    // A staff step is enough only when all edits are velocities of the same staff, as with two
    // views of it; a single tempo window among them calls for a snapshot.
    const bool oneStaff = std::ranges::all_of(pending, [first](const CGrCtWnd* w) {
        return w->kind() == CGrCtWnd::Kind::Velocity && CGrCtWnd::SameStaff(w->Key(), first);
    });
    // The undo bracket is the document's engine's (none over a working copy); row 0 goes to the
    // staff a staff step keeps.
    model::ScoreModel* model = model::FindLivingScoreModel(ctx);
    // Stays false without a model, or when the position or the step is refused; the commits then
    // run all the same, and no step is ended.
    bool open = false;
    if (model && model->SelectPackedPosition(first & 0x3FFFFFFFu, store::kEditRow))
        open = model->BeginUndoStep(oneStaff ? store::kStepStaff : store::kStepSnapshot) != 0;
    bool written = false;
    for (CGrCtWnd* window : pending) {
        // MIDI is left out of the commit because it is made below, by kind. The commit tests
        // IsModified again, so a window that is no longer modified when its turn comes is skipped.
        if (!CommitControllerWindow(engine, *window, false, true)) continue;
        written = true;
        // The guard inside the commit ended with it, so the staff is put on kWalkRow again under a
        // new one, which lasts for this pass of the loop.
        const model::CursorPositionGuard guard(&engine, kWalkRow, true);
        int part = 0, page = 0, system = 0, staff = 0;
        if (!engine.UnpackCursorPosition(&part, &page, &system, &staff, window->Key() & 0x3FFFFFFFu, kWalkRow)) continue;
        // A tempo edit makes the MIDI of the whole system again, a velocity edit only that of its
        // staff.
        if (window->kind() == CGrCtWnd::Kind::Tempo) store::storeHooks().CreateMidiOfSystem(*ctx, kWalkRow);
        else store::storeHooks().CreateMidiOfStaff(*ctx, kWalkRow, staff, system, page, part);
    }
    if (open) model->EndUndoStep(written ? 1 : 0);
    if (written) m_changed = true;
}

void CGrCtPane::RefreshAllWindows(model::ScoreEngine&) {
    for (const ViewWindows& v : m_views)
        for (const auto& [key, placed] : v.windows)
            if (placed.window) placed.window->LoadFromScore();
}

// Takes down all windows and cached images and returns 1 when a window wrote something on the way.
// The next PlaceWindow calls make the windows afresh.
int CGrCtPane::CommitEdits() {
    // Cleared first, so that the result covers this call alone.
    m_changed = false;
    deleteImages();
    destroyAll();
    const bool changed = m_changed;
    m_changed = false;
    return changed ? 1 : 0;
}

void CGrCtPane::checkMode() {
    const std::uint8_t mode = modeByte();
    // The whole byte is compared, so a new kind (0x12 to 0x22) and a new display mode (0x12 to
    // 0x13) both count as a change.
    if (mode == m_mode) return;
    // Another kind or mode: the windows shown so far write their edits and go.
    deleteImages();
    destroyAll();
    m_mode = mode;
}

// Must come before the page's PlaceWindow calls, which take the view, page number and zoom from
// here. Without a view or document no entry is made, and the staves get painted curves.
void CGrCtPane::BeginPage(QWidget* view, document::CEMFDoc* doc, int pageNumber, int zoomPercent) {
    if (view && doc) {
        if (ViewWindows* v = viewEntry(view)) {
            if (!v->view) {
                // Another widget at the address of a view that went without letting go.
                destroyWindows(v->windows);
                v->view = view;
            }
            v->doc = doc;
        } else {
            m_views.push_back(ViewWindows{view, view, doc, {}});
        }
    }
    m_drawingView = view;
    m_page = pageNumber;
    m_zoom = zoomPercent;
    checkMode();
}

void CGrCtPane::EndPage() { m_drawingView = nullptr; }

void CGrCtPane::ReleaseView(QWidget* view) {
    ViewWindows* v = view ? viewEntry(view) : nullptr;
    if (!v) return;
    // The windows go while their entry still exists; the entry is erased only afterwards.
    destroyWindows(v->windows);
    std::erase_if(m_views, [view](const ViewWindows& w) { return w.key == view; });
}

CGrCtWnd* CGrCtPane::Window(std::uint32_t key) const {
    // Without a view given, the first registered view answers.
    return m_views.empty() ? nullptr : Window(m_views.front().key, key);
}

CGrCtWnd* CGrCtPane::Window(const QWidget* view, std::uint32_t key) const {
    const ViewWindows* v = viewEntry(view);
    if (!v) return nullptr;
    const auto it = v->windows.find(key);
    return it == v->windows.end() ? nullptr : it->second.window.data();
}

// Joins a new window to those of the same kind and staff in every view, then fills it from the
// first one found, or from the score when it is alone.
void CGrCtPane::linkNewWindow(CGrCtWnd& window) {
    CGrCtWnd* first = nullptr;
    for (ViewWindows& v : m_views)
        for (auto& [key, placed] : v.windows) {
            CGrCtWnd* other = placed.window.data();
            // The new window is already in the map by now, so it has to be passed over itself.
            if (!other || other == &window || other->kind() != window.kind() ||
                !CGrCtWnd::SameStaff(other->Key(), window.Key()))
                continue;
            window.LinkWith(other);
            if (!first) first = other;
        }
    // What the staff's other window shows, edits not yet written included.
    if (first) window.TakeCurveOf(*first);
    else window.LoadFromScore();
}

// Gives a staff its window in the view being drawn. One of the same size is kept and only its
// place updated; otherwise a new one is made, hidden until ShowWindows places it.
void CGrCtPane::PlaceWindow(const platform::Rect& rect, std::uint32_t key, int row, model::Painter& painter,
                            bool lineView, const platform::ZoomRatio& zoom) {
    if (!m_engine) return;
    const int kind = modeByte() & 0xF0;
    if (kind != kVelocityKind && kind != kTempoKind) return;
    ViewWindows* entry = drawingEntry();
    if (!entry) {
        // Drawing for another view or without one: the controller's image stands in.
        drawCurve(*m_engine, row, kind, painter, rect, m_curve[1]);
        return;
    }
    // May empty the maps when the mode has changed, so it comes before the lookup; the entry
    // itself stays, since only its windows are destroyed.
    checkMode();
    std::map<std::uint32_t, Placed>& windows = entry->windows;
    // The position fills the low 30 bits and the row the top two: row 2 with position 0x1234 gives
    // 0x80001234.
    const std::uint32_t windowKey = (key & 0x3FFFFFFFu) | std::uint32_t(row & 3) << 30;
    const QRect at(rect.left, rect.top, rect.width(), rect.height());
    bool wasCurrent = false;
    if (auto it = windows.find(windowKey); it != windows.end()) {
        Placed& placed = it->second;
        if (placed.window && placed.rect.size() == at.size()) {
            placed.window->SetBackgroundStaff(lineView, zoom);
            placed.page = m_page;
            // Relative to the page; ShowWindows adds the page's origin in the view.
            placed.rect = at;
            placed.zoom = m_zoom;
            return;
        }
        // Resized: the window writes what it holds and is made again at the new size.
        if (placed.window) {
            // Noted before the old window goes, so that its replacement can be made current in its
            // stead.
            wasCurrent = CGrCtWnd::Current() == placed.window;
            if (writePending(*placed.window)) m_changed = true;
            placed.window->hide();
            placed.window->Unlink();
            placed.window->deleteLater();
        }
        windows.erase(it);
    }
    const int width = staffWidthAt(*m_engine, row);
    if (width <= 0 || at.isEmpty()) return;
    CGrCtWnd* window = nullptr;
    if (kind == kTempoKind) window = new CGrCtTempoWnd(entry->view, entry->doc, windowKey, width);
    else window = new CGrCtVelocityWnd(entry->view, entry->doc, windowKey, width);
    window->SetColors(0, m_plot[0], m_curve[0]);
    window->SetColors(1, m_plot[1], m_curve[1]);
    window->SetHighlightAllowed(m_displayOption != 0);
    window->SetBackgroundStaff(lineView, zoom);
    window->hide();
    window->resize(at.size());
    window->FitPlot();
    // Entered in the map before linking, with the page and rectangle that ShowWindows needs later.
    windows[windowKey] = Placed{window, m_page, at, m_zoom};
    linkNewWindow(*window);
    if (wasCurrent) window->Activate(false);
}

// Places one view's windows over its pages. pageOrigin gives a page's corner in view coordinates,
// or nothing for a page without a place, whose windows are then hidden.
void CGrCtPane::ShowWindows(QWidget* view, const QRect& client,
                            const std::function<std::optional<QPoint>(int)>& pageOrigin) {
    ViewWindows* entry = view ? viewEntry(view) : nullptr;
    if (!entry) return;
    const std::uint8_t mode = modeByte();
    if ((mode & 0x0F) != 2 && (mode & 0x0F) != 3) {
        // Not shown over the staves any more: the windows write their edits and go.
        if (WindowCount() > 0) destroyAll();
        m_mode = mode;
        return;
    }
    for (auto& [key, placed] : entry->windows) {
        if (!placed.window) continue;
        const std::optional<QPoint> origin = pageOrigin(placed.page);
        const QRect r = origin ? placed.rect.translated(*origin) : QRect();
        if (!origin || !r.intersects(client)) {
            placed.window->hide();
            continue;
        }
        if (placed.window->geometry() != r) placed.window->setGeometry(r);
        // Clipped to the view's pages: the scroll bars and their buttons stay over the windows.
        if (client.contains(r)) placed.window->clearMask();
        else placed.window->setMask(QRegion(client.intersected(r).translated(-r.topLeft())));
        // The mask above is in the window's own coordinates: a window 200 wide at x 700 in a
        // client 800 wide starting at 0 keeps its columns 0 to 99.
        if (placed.window->isHidden()) {
            placed.window->show();
        }
    }
}

// Paints the curve as a picture stretched over the band, taken from the cache unless something it
// shows has changed.
void CGrCtPane::RenderBackground(const platform::Rect& rect, std::uint32_t key, model::Painter& painter) {
    if (!m_engine) return;
    const std::uint8_t mode = modeByte();
    const int kind = mode & 0xF0;
    if ((mode & 0x0F) != kBandMode || (kind != kVelocityKind && kind != kTempoKind)) return;
    // The top two bits of the key hold the row.
    const int row = int(key >> 30);
    store::ScoreContext* ctx = m_engine->GetContext();
    CGrCtCurve curve;
    const int width = staffWidthAt(*m_engine, row);
    if (!ctx || width <= 0 || !curveAt(*m_engine, row, kind, curve)) return;
    std::vector<std::pair<double, int>> points;
    for (const CGrCtPoint& p : curve.Points()) points.emplace_back(p.x, p.value);
    // Creates an empty entry for a new key; its null image makes it count as out of date.
    CachedBand& band = m_images[key];
    const bool current = !band.image.isNull() && band.points == points && band.defaultValue == curve.DefaultValue() &&
                         band.staffWidth == width && band.plot == m_backgroundPlot &&
                         band.curve == m_backgroundCurve;
    if (!current) {
        // A quarter of the staff's size: the picture is stretched over the band at any zoom.
        const store::ShortRect staff = store::CurrentStaffRect(*ctx, row).get();
        const QSize size(std::max(1, (staff.right - staff.left) / 4), std::max(1, (staff.bottom - staff.top) / 4));
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull()) {
            // Leaves no empty entry behind when the image could not be allocated.
            m_images.erase(key);
            return;
        }
        {
            // The inner block ends the painter before the image is moved into the cache.
            QPainter qp(&image);
            model::QtPainter into(qp);
            // One less than the image each way, so that lines on the right and bottom edges still
            // fall inside it: 50 rows give a bottom of 49.
            const platform::Rect area{0, 0, size.width() - 1, size.height() - 1};
            into.fillRect({0, 0, size.width(), size.height()}, m_backgroundPlot);
            if (kind == kTempoKind) DrawTempoStepLine(into, area, curve, width, m_backgroundCurve);
            else DrawVelocityBars(into, area, curve, width, m_backgroundCurve);
        }
        band = CachedBand{std::move(image), std::move(points), curve.DefaultValue(), width, m_backgroundPlot,
                          m_backgroundCurve};
    }
    painter.drawImage(rect, band.image);
}

// The pointer leads into the cache, so it must not be kept past the erasing of the entry.
const QImage* CGrCtPane::CachedBandImage(std::uint32_t key) const {
    const auto it = m_images.find(key);
    return it == m_images.end() ? nullptr : &it->second.image;
}

// The position carries no row, so all four possible keys are tried. Cached images are dropped,
// while windows stay and load their curve from the score again.
void CGrCtPane::RemoveControllers(std::uint32_t position, int) {
    for (std::uint32_t row = 0; row < 4; ++row) {
        const std::uint32_t key = row << 30 | (position & 0x3FFFFFFFu);
        m_images.erase(key);
        for (const ViewWindows& v : m_views)
            if (CGrCtWnd* w = Window(v.key, key)) w->LoadFromScore();
    }
}

namespace {
// Null when the engine has no pane or one of another type; the functions below then do nothing.
CGrCtPane* paneOf(model::ScoreEngine& engine) { return dynamic_cast<CGrCtPane*>(engine.m_Pane.get()); }
}  // namespace

void AttachControllerView(model::ScoreEngine& engine, QWidget* view, document::CEMFDoc* doc, int pageNumber,
                          int zoomPercent) {
    if (CGrCtPane* pane = paneOf(engine)) pane->BeginPage(view, doc, pageNumber, zoomPercent);
}

void EndControllerPage(model::ScoreEngine& engine) {
    if (CGrCtPane* pane = paneOf(engine)) pane->EndPage();
}

void ShowControllerWindows(model::ScoreEngine& engine, QWidget* view, const QRect& client,
                           const std::function<std::optional<QPoint>(int)>& pageOrigin) {
    if (CGrCtPane* pane = paneOf(engine)) pane->ShowWindows(view, client, pageOrigin);
}

void ReleaseControllerView(model::ScoreEngine& engine, QWidget* view) {
    if (CGrCtPane* pane = paneOf(engine)) pane->ReleaseView(view);
}

}  // namespace playback_ui

