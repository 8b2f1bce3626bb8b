/*
 * Shows a magnified detail of a registered score view in a single tool window that paints no score
 * itself. Views are held as raw, unowned pointers with the current one in slot 0, so a view has to
 * call RemoveView before it is destroyed. A view calls Refresh with a page point; that stores the
 * point and repaints, and paintEvent calls back into the front view with the magnification and
 * mode read from the flags word. The context menu changes that word through SetOption. The
 * constructor reads flags and rectangle from the settings, and closing the window writes them
 * back.
 */
#include "view/zoom_window.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "platform/settings.h"

namespace view {

namespace {
constexpr std::uint32_t kFlagsSetting = 296;
constexpr std::uint32_t kRectSetting = 297;
constexpr int kDefaultSide = 256;
}  // namespace

// A row's mask covers its whole group, so choosing one option clears its rivals. Separators hold a
// place in the table, so option indexes count them: "Zoom &2x" is index 4.
const std::array<ZoomOption, 10> CZoomWnd::kOptions = {{
    {0xFF00, 0x100, 0x100, "&Image", 283},
    {0xFF00, 0x200, 0x200, "&ENF", 284},
    {},
    {0xFF, 0x1, 0x300, "Zoom &Normal", 285},
    {0xFF, 0x2, 0x400, "Zoom &2x", 286},
    {0xFF, 0x4, 0x500, "Zoom &3x", 287},
    {},
    {0xFF0000, 0x10000, 0x600, "Mouse &Track", 0},
    {0xFF0000, 0x20000, 0x700, "Mouse &Click", 0},
    {},
}};

CZoomWnd& CZoomWnd::instance() {
    static CZoomWnd* window = new CZoomWnd;  // lives to the end of the run
    return *window;
}

CZoomWnd::CZoomWnd() : QWidget(nullptr, Qt::Tool) {
    setWindowTitle(QStringLiteral("Zoom Window"));
    // Qt will not clear the background before painting, so paintEvent has to fill the whole
    // window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_flags = unsigned(platform::GetSettingInt(kFlagsSetting));
    // A flags word of 0 counts as nothing stored. The default 0x10104 means mouse tracking, image
    // mode and 3x.
    if (m_flags == 0) m_flags = kDefaultFlags;
    // QRect::right() is inclusive, hence the + 1 below: in the 1024-wide fallback area it is 1023,
    // and the window starts at 768.
    QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect(0, 0, 1024, 768);
    // The rectangle's top-left is the frame's (its title bar included), its size the inside's.
    QRect r(area.right() - kDefaultSide + 1, area.top(), kDefaultSide, kDefaultSide);
    platform::Rect stored{};
    if (platform::GetSettingRect(kRectSetting, stored) && !stored.isEmpty())
        r = QRect(stored.left, stored.top, stored.width(), stored.height());
    // resize() sets the inside's size but move() places the frame. The frame's borders are not
    // known yet, so showEvent checks the position again.
    resize(r.size());
    move(insideWorkArea(r).topLeft());
}

// Right and bottom are corrected first so that left and top win when the frame is larger than the
// area. With x from 0 to 1023, a 1200-wide frame at 100 moves to -176, then to 0, leaving its
// title bar reachable.
QRect CZoomWnd::insideWorkArea(QRect frame) const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    return frame;
}

void CZoomWnd::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The frame is known once the window manager has framed the window: its title bar is kept on
    // the screen.
    QTimer::singleShot(0, this, [this] {
        const QRect frame = frameGeometry();
        if (const QRect kept = insideWorkArea(frame); kept != frame) move(kept.topLeft());
    });
}

// Returns the number of registered views. Adding C to {A, B, C} gives {C, A, B}.
int CZoomWnd::AddView(ZoomSource* view) {
    if (m_views[0] != view) {
        auto it = std::find(m_views.begin(), m_views.end(), view);
        // The view moves to the front; the others shift back and the eighth drops out.
        auto end = it == m_views.end() ? m_views.end() - 1 : it;
        // The ranges overlap towards the back, so the copy has to run from the end; a forward move
        // would overwrite entries before they were shifted.
        std::move_backward(m_views.begin(), end, end + 1);
        m_views[0] = view;
    }
    return int(std::count_if(m_views.begin(), m_views.end(), [](ZoomSource* v) { return v != nullptr; }));
}

// Closing the gap keeps the views packed from slot 0, so an empty slot 0 means there are none.
// When the last one leaves, the repaint wipes its picture to grey.
int CZoomWnd::RemoveView(ZoomSource* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it != m_views.end()) {
        std::move(it + 1, m_views.end(), it);
        m_views.back() = nullptr;
    }
    const int left = int(std::count_if(m_views.begin(), m_views.end(), [](ZoomSource* v) { return v != nullptr; }));
    if (left == 0) Refresh(nullptr, 0, true);
    return left;
}

// Swaps instead of shifting as AddView does: {A, B, C} with C becomes {C, B, A}. Returns the
// former index, here 2, or kMaxViews for an unregistered view.
int CZoomWnd::BringViewToFront(ZoomSource* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return kMaxViews;
    const int index = int(it - m_views.begin());
    std::swap(m_views[0], *it);
    return index;
}

ZoomSource* CZoomWnd::FirstView() const { return m_views[0]; }

// Returns -1 for a separator or an index outside the table. Index 4 turns 0x10104 into 0x10102.
int CZoomWnd::SetOption(int index) {
    if (index < 0 || index >= int(kOptions.size()) || kOptions[index].menuId == 0) return -1;
    m_flags = (m_flags & ~kOptions[index].mask) | kOptions[index].bits;
    if (isVisible()) Refresh(nullptr, m_value, true);
    return index;
}

unsigned CZoomWnd::IsOptionSet(int index) const {
    if (index < 0 || index >= int(kOptions.size())) return 0;
    return m_flags & kOptions[index].bits;
}

// Rows with command 0 are passed over, so looking up 0 gives -1 and not a separator or mouse row.
int CZoomWnd::FindOptionByCommand(int viewCommand) {
    for (std::size_t i = 0; i < kOptions.size(); ++i)
        if (kOptions[i].viewCommand != 0 && kOptions[i].viewCommand == viewCommand) return int(i);
    return -1;
}

// The low byte is a bit pattern, not the factor: 4 stands for 3x, and values other than 2 and 4
// give 1.
int CZoomWnd::GetMagnification() const {
    const unsigned low = m_flags & 0xFF;
    return low == 2 ? 2 : low == 4 ? 3 : 1;
}

// kSkipOnce swallows one call, even while the window is hidden, and that call's centre and value
// are dropped.
int CZoomWnd::Refresh(const QPoint* centre, int value, bool) {
    if (m_flags & kSkipOnce) {
        m_flags &= ~kSkipOnce;
        return 0;
    }
    if (!isVisible()) return 0;
    if (centre) m_centre = *centre;
    m_value = value;
    // repaint() paints before it returns, so the centre and value must be stored first.
    repaint();
    return 1;
}

void CZoomWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // This grey is what remains when there is no view or the view paints nothing.
    p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    if (ZoomSource* view = FirstView())
        view->paintZoomed(p, size(), m_centre, GetMagnification(), (m_flags & kImageMode) != 0);
}

void CZoomWnd::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        const ZoomOption& o = kOptions[i];
        if (o.menuId == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromLatin1(o.text));
        a->setCheckable(true);
        a->setChecked(IsOptionSet(int(i)) != 0);
        // The row index is captured by value because the handler runs later, from inside exec().
        connect(a, &QAction::triggered, this, [this, i] { SetOption(int(i)); });
    }
    menu.exec(e->globalPos());
}

void CZoomWnd::closeEvent(QCloseEvent* e) {
    // Saved before the base class handles the close, while the window still has its on-screen
    // position.
    SaveState();
    QWidget::closeEvent(e);
}

// Stores the frame's top-left with the inside's size, the same mix the constructor restores;
// storing the frame's size would make the window grow with each run.
void CZoomWnd::SaveState() const {
    platform::SetSettingInt(kFlagsSetting, int(m_flags));
    const QPoint at = frameGeometry().topLeft();
    platform::SetSettingRect(kRectSetting, {at.x(), at.y(), at.x() + width(), at.y() + height()});
}

}  // namespace view
