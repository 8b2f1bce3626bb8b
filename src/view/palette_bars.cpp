/*
 * Builds the palette windows and ties their buttons to the palette state. A click goes from the
 * button to ButtonPressed and on to the manager, which answers through the host methods that show,
 * place, lay out and style the bars; the buttons never settle their own checked state. Faces are
 * made on a bar's first show, from a kept picture or by drawing, and a later check can replace
 * them. The score view count at the end decides when the bar layout is handled and the bars are
 * hidden. The shared state is one pointer to the live set of bars and one face store, both without
 * locking.
 */
#include "view/palette_bars.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <cstring>

#include "model/music_font.h"
#include "platform/app_settings.h"
#include "platform/strings.h"
#include "platform/ui/kept_picture.h"
#include "view/palette_faces.h"

namespace view {
namespace {

// Not an owning pointer: the PaletteBarWindows constructor sets it and the destructor clears it,
// so it is null when no bars exist and its users test it first.
PaletteBarWindows* g_bars = nullptr;

// Button sizes of each bar in device-independent pixels: the classic palette sizes times 1.5, so
// the symbols read at today's screen densities while the default places (made for the classic
// sizes) still keep "Notes", "Rests" and "Barlines & Repeats" apart.
QSize buttonSize(int bar) {
    static const QSize kClassic[kPaletteBarCount] = {{16, 17}, {16, 15}, {16, 16}, {16, 32}, {16, 30}, {16, 15},
                                                     {16, 15}, {40, 15}, {62, 15}, {16, 15}, {16, 15}};
    // The product is formed before the division, and QSize rounds each side to the nearest
    // integer: 16x17 becomes 48x51 and then 24x26.
    return kClassic[bar] * 3 / 2;
}
// Added once to each dimension, so a 24x26 icon sits in a 26x28 button.
constexpr int kButtonPadding = 2;

// The pixmap is sized in device pixels while the painter works in logical ones: a 24x26 face at a
// ratio of 2 fills 48x52 pixels. For that face the staff height passed on is 26 * 0.55 = 14.3, an
// upper limit that DrawPaletteFace lowers for large symbols.
QPixmap facePixmap(int command, QSize size, qreal dpr) {
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(Qt::black));
    // A staff height of about the button's height keeps note values and clefs at one size.
    DrawPaletteFace(p, QRectF(QPointF(0, 0), QSizeF(size)), command, model::ConfiguredMusicFont(), size.height() * 0.55);
    return pixmap;
}

// The bar index is appended to this, so bar 3 uses the kind "palette3" and the bars' pictures stay
// apart.
const QString kFacesKind = QStringLiteral("palette");

// Lists what the faces depend on, one item per line, to identify a kept picture. The drawing code
// itself is not part of it, so a changed face shape is noticed only when the check draws again. A
// new input to the drawing belongs in this list.
QString describeFaces(int bar, const std::vector<int>& commands, qreal dpr) {
    // Text faces ask for an italic serif; the font as asked, not as matched: matching it costs
    // what keeping the faces saves. A font matched otherwise since is caught by the check.
    QFont text(QStringLiteral("serif"));
    text.setPixelSize(100);
    text.setItalic(true);
    text.setBold(true);
    const model::MusicFont& music = model::ConfiguredMusicFont();
    QStringList d{QString::number(bar),
                  QString::number(buttonSize(bar).width()),
                  QString::number(buttonSize(bar).height()),
                  QString::number(dpr, 'g', 17),
                  QString::fromLatin1(qVersion()),
                  music.familyName(),
                  QString::fromStdString(music.version()),
                  text.toString()};
    for (int command : commands) d << QString::number(command);
    return d.join(u'\n');
}

// The faces drawn afresh, one below the other in the buttons' order.
QImage drawFaces(int bar, const std::vector<int>& commands, qreal dpr) {
    const QSize size = buttonSize(bar);
    // Must round just as facePixmap does, since the rows copied below take their length from it.
    const QSize face = size * dpr;
    QImage faces(face.width(), face.height() * int(commands.size()), QImage::Format_ARGB32_Premultiplied);
    faces.fill(Qt::transparent);
    int top = 0;
    for (int command : commands) {
        QImage drawn = facePixmap(command, size, dpr).toImage();
        // The copy below moves four bytes per pixel without conversion, so both images need the
        // same 32-bit format.
        if (drawn.format() != QImage::Format_ARGB32_Premultiplied) drawn.convertTo(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < face.height(); ++y)
            std::memcpy(faces.scanLine(top + y), drawn.constScanLine(y), std::size_t(face.width()) * 4);
        top += face.height();
    }
    return faces;
}

// Holds what KeepPaletteFaces was given. An empty folder turns keeping off, and an empty `later`
// makes the check run at once.
struct FaceStore {
    QString folder;
    std::function<void(std::function<void()>)> later;
};
FaceStore& faceStore() {
    static FaceStore store;
    return store;
}

// The resource string can hold several lines; the part before the first newline becomes the
// tooltip, or the whole string if there is no newline.
QString commandName(int id) { return platform::loadQString(std::uint32_t(id)).section(QLatin1Char('\n'), 0, 0); }

constexpr int kRecycleOptionBit = 0x10;  // byte 0 of the view settings

}  // namespace

CSymbolPaletteBar::CSymbolPaletteBar(int index, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint), m_index(index), m_grid(new QGridLayout(this)) {
    setObjectName(QStringLiteral("palette%1").arg(index));
    setWindowTitle(platform::loadQString(std::uint32_t(kFirstPaletteBarId + index)));
    // Together with the NoFocus policies here and on the buttons, this lets a bar appear and be
    // clicked without taking the keyboard from the score.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_grid->setContentsMargins(2, 2, 2, 2);
    m_grid->setSpacing(0);
    // Ties the window's size to the grid's size hint, so it follows the number of shown buttons
    // and cannot be resized by dragging.
    m_grid->setSizeConstraint(QLayout::SetFixedSize);
    const PaletteBarInfo& info = PaletteBarTable()[std::size_t(index)];
    const QSize size = buttonSize(index);
    // Taken once from the main window and kept for the bar's life; the drawing, the description
    // and the cutting of the strip must all use this same ratio.
    m_dpr = mainWindow ? mainWindow->devicePixelRatioF() : qApp->devicePixelRatio();
    for (int command : info.buttons) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(size + QSize(kButtonPadding, kButtonPadding));
        b->setIconSize(size);
        b->setToolTip(commandName(command));
        b->setProperty("command", command);
        if (!IsPaletteCommand(command) && command != kEditShapeCommand) b->setEnabled(false);
        // A checkable button has already flipped itself when clicked arrives, so the handler flips
        // it back before passing the command on. The bars are looked up at click time, and with
        // none registered a palette command is dropped.
        connect(b, &QToolButton::clicked, this, [this, command, b] {
            // The palette state decides what is checked.
            b->setChecked(!b->isChecked());
            if (IsPaletteCommand(command)) {
                if (PaletteBarWindows* bars = paletteBars()) bars->ButtonPressed(command);
            } else {
                Q_EMIT otherCommand(command);
            }
        });
        m_buttons.emplace_back(command, b);
    }
    // Has to match m_buttons in length before SetColumns runs, because relayoutButtons reads both
    // by the same index.
    m_hidden.assign(m_buttons.size(), false);
    SetColumns(info.columns);
}

void CSymbolPaletteBar::showEvent(QShowEvent* e) {
    // Hiding and showing the bar again reuses the icons. They are set before the base handler
    // runs, so the first paint already has them.
    if (!m_facesDrawn) {
        m_facesDrawn = true;
        setFaces();
    }
    QWidget::showEvent(e);
}

// Cuts the strip back into icons. It relies on drawFaces having stacked them in m_buttons order,
// with the same rounded face height, and sets the device pixel ratio again because the cut images
// do not carry it.
void CSymbolPaletteBar::showFaces(const QImage& faces) {
    const QSize face = buttonSize(m_index) * m_dpr;
    int top = 0;
    for (const auto& [command, button] : m_buttons) {
        QPixmap pixmap = QPixmap::fromImage(faces.copy(0, top, face.width(), face.height()));
        pixmap.setDevicePixelRatio(m_dpr);
        button->setIcon(QIcon(pixmap));
        top += face.height();
    }
}

std::vector<int> CSymbolPaletteBar::commands() const {
    std::vector<int> c;
    for (const auto& [command, button] : m_buttons) c.push_back(command);
    return c;
}

void CSymbolPaletteBar::setFaces() {
    const FaceStore& store = faceStore();
    if (store.folder.isEmpty()) {
        const QSize size = buttonSize(m_index);
        for (const auto& [command, button] : m_buttons) button->setIcon(QIcon(facePixmap(command, size, m_dpr)));
        return;
    }
    // The faces come from the kept picture when there is one for this description; the music
    // font's glyph outlines and the serif's fallback list are then loaded only by the check.
    const std::vector<int> shown = commands();
    const QString kind = kFacesKind + QString::number(m_index);
    const QString description = describeFaces(m_index, shown, m_dpr);
    const QSize face = buttonSize(m_index) * m_dpr;
    // The expected size is one face wide and as many faces tall as there are buttons. A null image
    // means nothing usable was found, and the faces are drawn now instead.
    QImage faces = platform::readKeptPicture(platform::keptPictureFile(store.folder, kind, description),
                                             QSize(face.width(), face.height() * int(shown.size())));
    const bool kept = !faces.isNull();
    if (!kept) faces = drawFaces(m_index, shown, m_dpr);
    showFaces(faces);
    // May run long after this call, so it captures values and a guarded pointer: if the bar is
    // gone, the picture is still written but nothing is shown. Faces just drawn are not drawn a
    // second time; a kept picture is compared with a fresh drawing, which then replaces it in the
    // folder.
    auto check = [bar = QPointer<CSymbolPaletteBar>(this), index = m_index, shown, dpr = m_dpr, folder = store.folder,
                  kind, description, kept, faces] {
        const QImage drawn = kept ? drawFaces(index, shown, dpr) : faces;
        if (bar && drawn != faces) bar->showFaces(drawn);
        platform::keepPicture(folder, kind, description, drawn);
    };
    if (store.later) store.later(std::move(check));
    else check();
}

QToolButton* CSymbolPaletteBar::Button(int command) const {
    for (const auto& [c, b] : m_buttons)
        if (c == command) return b;
    return nullptr;
}

void CSymbolPaletteBar::SetColumns(int columns) {
    // The layout depends only on the columns and the hidden buttons: a bar laid out for the same
    // columns stays as it is (the stored layouts set every bar's columns at start-up).
    const int c = std::max(1, columns);
    // m_laidOut lets the constructor's first call through even when the asked columns equal the
    // default of 2.
    if (m_laidOut && c == m_columns) return;
    m_columns = c;
    relayoutButtons();
}

void CSymbolPaletteBar::SetButtonVisible(int command, bool visible) {
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].first == command) {
            // The flag stores "hidden", the opposite of the argument. A button already in the
            // wanted state costs no new layout, and a command that is not on this bar changes
            // nothing.
            if (bool(m_hidden[i]) == !visible) return;
            m_hidden[i] = !visible;
            relayoutButtons();
            return;
        }
}

// Empties the grid and fills it again with the shown buttons, so hidden ones leave no gap. With 2
// columns and the second of four buttons hidden, the others land at (0,0), (0,1) and (1,0).
// removeWidget only takes a button out of the layout; the bar still owns it.
void CSymbolPaletteBar::relayoutButtons() {
    for (const auto& [c, b] : m_buttons) m_grid->removeWidget(b);
    int n = 0;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        QToolButton* b = m_buttons[i].second;
        const bool shown = !m_hidden[i];
        b->setVisible(shown);
        if (!shown) continue;
        m_grid->addWidget(b, n / m_columns, n % m_columns);
        ++n;
    }
    adjustSize();
    m_laidOut = true;
}

void CSymbolPaletteBar::contextMenuEvent(QContextMenuEvent* e) {
    if (PaletteBarWindows* bars = paletteBars()) bars->ShowContextMenu(m_index, e->globalPos());
}

PaletteBarWindows::PaletteBarWindows(QWidget* mainWindow, PaletteManager& manager) : m_manager(manager) {
    for (int n = 0; n < kPaletteBarCount; ++n) {
        m_bars[std::size_t(n)] = new CSymbolPaletteBar(n, mainWindow);
        // m_other is read when the signal arrives, so the handler may be set after construction.
        QObject::connect(m_bars[std::size_t(n)], &CSymbolPaletteBar::otherCommand, [this](int id) {
            if (m_other) m_other(id);
        });
    }
    // The text tools that have their own keys and the guitar chord stay off the bar.
    for (int c : {kText, kLyric, kGuitarChord}) m_bars[9]->SetButtonVisible(c, false);
    // The bars exist and are registered before the last two calls, so that whatever the manager
    // sends its host from there finds them ready.
    m_manager.SetBarHost(this);
    setPaletteBars(this);
    m_manager.ShowRehearsalButtons(0);
    m_manager.RefreshButtonStyles();
}

// Each registration is withdrawn only if it still names this object, so a newer set of bars is
// left alone. A bar that the main window deleted first reads as null here, and deleting null does
// nothing.
PaletteBarWindows::~PaletteBarWindows() {
    if (g_bars == this) g_bars = nullptr;
    if (m_manager.BarHost() == this) m_manager.SetBarHost(nullptr);
    for (CSymbolPaletteBar* b : m_bars) delete b;
}

bool PaletteBarWindows::IsBarVisible(int bar) { return m_bars[std::size_t(bar)]->isVisible(); }

void PaletteBarWindows::ShowBar(int bar, bool show) { m_bars[std::size_t(bar)]->setVisible(show); }

// Right and bottom lie one past the last pixel, unlike QRect::right(): a frame at 100 that is 52
// wide gives 152, not 151. The window frame is included, which matches move() in FloatBar.
platform::Rect PaletteBarWindows::BarFrameRect(int bar) {
    const QRect r = m_bars[std::size_t(bar)]->frameGeometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void PaletteBarWindows::FloatBar(int bar, platform::Point topLeft) { m_bars[std::size_t(bar)]->move(topLeft.x, topLeft.y); }

void PaletteBarWindows::SetBarColumns(int bar, int columns) { m_bars[std::size_t(bar)]->SetColumns(columns); }

void PaletteBarWindows::SetButtonVisible(int bar, int command, bool visible) {
    m_bars[std::size_t(bar)]->SetButtonVisible(command, visible);
}

// The bar index is ignored. setChecked does not emit clicked, so styling a button never comes back
// as a press.
void PaletteBarWindows::SetButtonStyle(int, int command, bool checked, bool enabled) {
    // Copies of a command on other bars (Dot, Sharp ...) follow their owner.
    for (CSymbolPaletteBar* b : m_bars)
        if (QToolButton* button = b->Button(command)) {
            button->setChecked(checked);
            button->setEnabled(enabled);
        }
}

platform::Rect PaletteBarWindows::WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Leaves out the space taken by system panels; the fixed size stands in when there is no
    // screen.
    const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool PaletteBarWindows::ShiftCtrlBeep() {
    // Asks for the keys held right now instead of those of the last event delivered.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    if ((m & Qt::ShiftModifier) && (m & Qt::ControlModifier)) {
        QApplication::beep();
        return true;
    }
    return false;
}

// The command is selected before the focus callback runs, so the view gets the keyboard back with
// the new selection in place.
void PaletteBarWindows::ButtonPressed(int command) {
    m_manager.SelectCommand(command);
    if (m_focus) m_focus();
}

void PaletteBarWindows::ShowContextMenu(int bar, QPoint globalPos) {
    // exec() runs its own event loop, in which another bar could ask for a menu; the depth count
    // turns that request away.
    if (m_menuDepth > 0) return;
    ++m_menuDepth;
    QMenu menu;
    // The last bar, index 10, gets no entry, so the ids run from 16384 to 16393.
    for (int n = 0; n < kPaletteBarCount - 1; ++n) {
        QAction* a = menu.addAction(platform::loadQString(std::uint32_t(kFirstPaletteBarId + n)));
        a->setCheckable(true);
        a->setChecked(IsBarVisible(n));
        QObject::connect(a, &QAction::triggered, [this, n] { m_manager.TogglePaletteBar(kFirstPaletteBarId + n); });
    }
    menu.addSeparator();
    QObject::connect(menu.addAction(QObject::tr("Sh&ow All")), &QAction::triggered, [this] {
        m_manager.SetRecycleBar(0);
        m_manager.ShowAllBars(true);
    });
    QObject::connect(menu.addAction(QObject::tr("&Hide All")), &QAction::triggered, [this] {
        m_manager.SetRecycleBar(0);
        m_manager.ShowAllBars(false);
    });
    QObject::connect(menu.addAction(QObject::tr("R&eset")), &QAction::triggered, [this] {
        m_manager.SetRecycleBar(0);
        m_manager.LoadDefaultLayout();
        m_manager.SaveBarLayout(0);
    });
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    QAction* recycle = menu.addAction(QObject::tr("Rec&ycle"));
    recycle->setCheckable(true);
    recycle->setChecked(view.u8(0) & kRecycleOptionBit);
    QObject::connect(recycle, &QAction::triggered, [this, &view] {
        // Exclusive or flips this one bit and keeps the others: 0x13 becomes 0x03, and back.
        view.setU8(0, std::uint8_t(view.u8(0) ^ kRecycleOptionBit));
        m_manager.SetRecycleBar(0);
    });
    // Done before exec() so that the action picked in the menu finds the bar it was opened on; the
    // option is therefore the one in force before this menu could change it.
    if (view.u8(0) & kRecycleOptionBit) m_manager.SetRecycleBar(kFirstPaletteBarId + bar);
    menu.exec(globalPos);
    --m_menuDepth;
    if (m_focus) m_focus();
}

namespace {
int g_openScoreViews = 0;
}

// Acts on the change from 0 to 1 only: opening two views calls the manager once. The count rises
// even when there are no bars, to stay in step with ScoreViewClosed.
void ScoreViewOpened() {
    if (g_openScoreViews++ == 0 && g_bars) paletteManager().SaveBarLayout(0);
}

void ScoreViewClosed() {
    // The tests run left to right: a count of 0 is never lowered, a remaining view ends the call,
    // and the bars are looked at only after the count has been updated.
    if (g_openScoreViews <= 0 || --g_openScoreViews > 0 || !g_bars) return;
    // Comes before the hiding, as the manager would otherwise see bars that are already hidden.
    paletteManager().SaveBarLayout(1);
    paletteManager().ShowAllBars(false);
}

// Affects bars that have not been shown yet, since setFaces reads the store on a bar's first show;
// call it before then.
void KeepPaletteFaces(const QString& folder, std::function<void(std::function<void()>)> later) {
    faceStore() = {folder, std::move(later)};
}

PaletteBarWindows* paletteBars() { return g_bars; }
void setPaletteBars(PaletteBarWindows* bars) { g_bars = bars; }

}  // namespace view
