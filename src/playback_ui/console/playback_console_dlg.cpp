/*
 * Builds the console window and keeps its widgets in step with the model. Widget signals call the
 * model or its timing part, whose change callbacks lead back to showValues(), which rewrites the
 * shown values with signals blocked. A switch of documents reruns InitControls() on the finished
 * widgets. ShowPlaybackConsole() owns the window's life: it makes the single instance, and on
 * closing it hides the window, closes the model and deletes the window later. The window's place
 * is kept in the program settings.
 */
#include "playback_ui/console/playback_console_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "platform/app_settings.h"
#include "platform/ui/desktop.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "playback_ui/console/console_score_hooks.h"
#include "playback_ui/console/strip_pane.h"
#include "playback_ui/controls/bitmap_buttons.h"
#include "playback_ui/controls/control_bitmap_cache.h"
#include "playback_ui/controls/control_ids.h"
#include "playback_ui/controls/vl_combo_box.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {
namespace {

// Clears itself if the window is destroyed another way, for example along with the main window
// that is its parent.
QPointer<CPlaybackConsoleDlg> g_console;

// Dialog units of the console's layout to pixels (an 8-point dialog font).
QRect du(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8); }
constexpr int kMargin = 4;
constexpr int kWidth = 420 * 3 / 2;
constexpr int kBorderGrip = 5;  // pixels at the top and bottom edges that change the height
constexpr int kPaneScrollBar = 18;  // room for the strip pane's scroll bar
constexpr std::uint32_t kBuiltInSynthesiserText = 24704;

// The layout is measured for an 8-point dialog font whose letters are 6 pixels wide on average
// (4 dialog units). The face at hand gets the largest size whose letters are no wider, so that
// the labels fit their places.
QFont layoutFont(QFont f) {
    constexpr double kDesignLetterWidth = 6.25;
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Tries 11, 10 and 9 pixels and stops at the first that fits; if none does, 9 stays.
    for (int px = 11; px > 8; --px) {
        f.setPixelSize(px);
        if (QFontMetricsF(f).horizontalAdvance(letters) / letters.size() <= kDesignLetterWidth) break;
    }
    return f;
}

// Shifts the three channels alike and holds each within 0 to 255: with -60, 240 becomes 180 and 30
// becomes 0.
QColor adjust(QColor c, int amount) {
    return QColor(std::clamp(c.red() + amount, 0, 255), std::clamp(c.green() + amount, 0, 255),
                  std::clamp(c.blue() + amount, 0, 255));
}

}  // namespace

// Owned by the main window, the tool window stays above it when the main window is clicked.
CPlaybackConsoleDlg::CPlaybackConsoleDlg(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint), m_main(mainWindow) {
    // Closing must not delete the window, since ShowPlaybackConsole() decides when it goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("PLAYBACK CONSOLE"));
    QPalette pal = palette();
    const QColor face = pal.color(QPalette::Button);
    // The window is darker than the button colour, in which paintEvent() draws the panels.
    pal.setColor(QPalette::Window, adjust(face, -60));
    pal.setColor(QPalette::WindowText, adjust(pal.color(QPalette::ButtonText), 75));
    setPalette(pal);
    setAutoFillBackground(true);
    // Set before build(), which measures text in the child widgets' font to size the port list.
    setFont(layoutFont(font()));
    build();
    // Connected only after build(), as showValues() uses the widgets made there.
    m_model.onChanged = [this] { showValues(); };
    m_model.Timing().onChanged = [this] { showValues(); };
    // The queued call belongs to this window and is dropped if the window is destroyed first. The
    // document is tested when the call runs, not when it is queued.
    m_model.onDocumentSwitched = [this] {
        // A switch of documents reloads everything once the current action is over.
        QMetaObject::invokeMethod(this, [this] { if (m_model.ListenedDocument()) InitControls(); }, Qt::QueuedConnection);
    };
    // The document it shows is emptied (closed): the console goes with it, converting nothing.
    m_model.onDocumentEmptied = [] { ShowPlaybackConsole(nullptr, false, false); };
    // InitControls() comes before the move because placing the window needs the size that
    // fitHeight() gives it.
    InitControls();
    moveToSavedPosition();
    // Set last, so that moves during construction are not saved over the stored place.
    m_initialised = true;
}

CPlaybackConsoleDlg::~CPlaybackConsoleDlg() {
    // The callbacks are cut first so that nothing the teardown sets off can reach half-destroyed
    // widgets through showValues().
    m_model.onChanged = nullptr;
    m_model.Timing().onChanged = nullptr;
    m_model.onDocumentSwitched = nullptr;
    savePosition();
    // The widgets go before the model they show and call.
    delete m_pane;
    m_pane = nullptr;
    // Left to the QWidget destructor, the children would outlive m_model, since members are
    // destroyed before the base class.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// Lays the window out from top left to bottom, and the order matters: the port list fixes
// m_portRoom, by which everything to its right is shifted, and the pane supplies the columns that
// place the headers.
void CPlaybackConsoleDlg::build() {
    auto label = [this](const QString& text, QRect r, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* l = new QLabel(text, this);
        l->setGeometry(r);
        l->setAlignment(a);
        return l;
    };
    auto bar = [this](int id, QRect r, int lo, int hi) {
        auto* b = new CVLScrollBar(this);
        b->Create(Qt::Horizontal, r, this, id);
        b->SetBitmaps(kBmpSlider, kBmpSliderThumb, 3, 0, r.width() - 3, r.height(), kBmpSliderMask, kBmpSliderThumbMask, 0, 0);
        b->m_clrBackground = palette().color(QPalette::Button);
        b->SetScrollRange(lo, hi, false);
        return b;
    };
    // Volume row.
    label(QStringLiteral("General Volume:"), du(5, 6, 62, 10));
    m_volumeBar = bar(kIdVolumeBar, du(67, 7, 65, 8), 0, 100);
    connect(m_volumeBar, &CVLScrollBar::scrolled, this, [this](int code, int pos) { m_model.OnVolumeScroll(code, pos); });
    m_volumeText = label(QStringLiteral("100%"), du(134, 6, 21, 10));
    setControlId(m_volumeText, kIdVolumeText);
    label(QStringLiteral("of MIDI port:"), du(154, 6, 48, 10), Qt::AlignRight | Qt::AlignVCenter);
    m_ports = new CVLComboBox(this);
    m_ports->CreateComboWindow(false, du(203, 5, 48, 10), this, kIdPortList);
    {
        // The built-in synthesiser's name is wider than the layout's list: the list takes the room.
        const CComboTextField* field = m_ports->TextField();
        // The width needed is the text, its inset on both sides and the part of the list that is
        // not text field.
        const int needed = field->fontMetrics().horizontalAdvance(platform::loadQString(kBuiltInSynthesiserText)) +
                           2 * CComboTextField::kTextInset +
                           (m_ports->width() - field->width());
        // The extra width, never negative: a list 72 pixels wide that needs 150 gives 78.
        m_portRoom = std::max(0, needed - m_ports->width());
        m_ports->resize(m_ports->width() + m_portRoom, m_ports->height());
    }
    // Reads m_portRoom when called, so it may be used only after the room has been worked out
    // above.
    const auto right = [this](QRect r) { return r.translated(m_portRoom, 0); };
    // The port number is kept as item data, because the place in the list need not equal it.
    connect(m_ports, &CVLComboBox::selectionChanged, this,
            [this](int index) { m_model.SelectPort(static_cast<int>(m_ports->GetItemData(index))); });
    m_left = new QPushButton(QStringLiteral("L"), this);
    m_right = new QPushButton(QStringLiteral("R"), this);
    for (QPushButton* b : {m_left, m_right}) {
        b->setCheckable(true);
        b->hide();  // as in the layout: the port list covers their place
    }
    setControlId(m_left, kIdLeft);
    setControlId(m_right, kIdRight);
    connect(m_left, &QPushButton::clicked, this, [this] { m_model.ClickLeft(); });
    connect(m_right, &QPushButton::clicked, this, [this] { m_model.ClickRight(); });

    // Transposition and tempo.
    label(QStringLiteral("General transposition by:"), du(4, 28, 84, 10));
    m_transposition = new CVLComboBox(this);
    m_transposition->CreateComboWindow(false, du(88, 27, 22, 10), this, kIdTransposition);
    // Runs downwards, so value t sits at index 24 - t, and showValues() selects by that rule.
    // Changing the order or the limits means changing both.
    for (int t = 24; t >= -24; --t) m_transposition->SetItemData(m_transposition->AddString(QString::number(t)), t);
    connect(m_transposition, &CVLComboBox::selectionChanged, this, [this](int index) {
        m_model.SetGeneralTransposition(static_cast<int>(m_transposition->GetItemData(index)));
    });
    label(QStringLiteral("halftones"), du(113, 28, 32, 10));
    label(QStringLiteral("Tempo:"), du(150, 28, 26, 10), Qt::AlignRight | Qt::AlignVCenter);
    m_tempoBar = bar(kIdTempoBar, du(178, 29, 59, 8), kTempoMin, kTempoMax);
    connect(m_tempoBar, &CVLScrollBar::scrolled, this, [this](int code, int pos) { m_model.Timing().OnTempoScroll(code, pos); });
    m_tempoText = label(QStringLiteral("00"), du(238, 28, 16, 10));
    setControlId(m_tempoText, kIdTempoText);

    // Position and transport.
    label(QStringLiteral("Measure/Beat:"), right(du(262, 3, 50, 10)));
    m_positionText = label(QStringLiteral("0 : 0"), right(du(307, 3, 40, 10)), Qt::AlignRight | Qt::AlignVCenter);
    setControlId(m_positionText, kIdPositionText);
    m_positionBar = new CConsoleScrollBar(this);
    {
        const QRect r = right(du(262, 14, 85, 8));
        m_positionBar->Create(Qt::Horizontal, r, this, kIdPositionBar);
        m_positionBar->SetBitmaps(kBmpSlider, kBmpSliderThumb, 3, 0, r.width() - 3, r.height(), kBmpSliderMask,
                                  kBmpSliderThumbMask, 0, 0);
        m_positionBar->m_clrBackground = palette().color(QPalette::Button);
    }
    // With a shift of 3, a thumb at 100 stands for tick 800. For the other codes
    // OnPositionScroll() ignores the position, so it passes unchanged.
    connect(m_positionBar, &CVLScrollBar::scrolled, this, [this](int code, int pos) {
        // The bar folds ticks into its own range: a thumb position is scaled back.
        const int ticks = code == SB_THUMBPOSITION || code == SB_THUMBTRACK ? pos << m_positionBar->Shift() : pos;
        m_model.Timing().OnPositionScroll(code, ticks);
    });
    auto transport = [this](int id, QRect r, unsigned up, unsigned pressed) {
        // Each button is moved right by half its own width, which shifts the row as a whole and
        // keeps its spacing.
        auto* b = new CBitmapPushButton(QString(), r.translated(r.width() / 2, 0), this, id, up, pressed);
        b->SetMaskBitmap(kBmpTransportMask);
        b->show();
        return b;
    };
    m_rewind = transport(kIdRewind, right(du(262, 28, 19, 15)), kBmpRewindUp, kBmpRewindPressed);
    m_stop = transport(kIdStop, right(du(284, 28, 19, 15)), kBmpStopUp, kBmpStopPressed);
    m_stop->SetBitmaps(kBmpStopUp, kBmpStopPressed, kBmpStop1Up, kBmpStop1Pressed);
    m_play = transport(kIdPlay, right(du(306, 28, 19, 15)), kBmpPlayUp, kBmpPlayPressed);
    // Play has three pairs of bitmaps and Stop two; showValues() picks among them through
    // SetState() with the model's face number.
    m_play->SetBitmaps(kBmpPlayUp, kBmpPlayPressed, kBmpPlay1Up, kBmpPlay1Pressed, kBmpPlay2Up, kBmpPlay2Pressed);
    connect(m_rewind, &QAbstractButton::clicked, this, [this] { m_model.Rewind(); });
    connect(m_stop, &QAbstractButton::clicked, this, [this] { m_model.Stop(); });
    connect(m_play, &QAbstractButton::clicked, this, [this] { m_model.Play(); });

    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(right(du(361, 8, 50, 14)));
    setControlId(closeButton, kIdClose);
    // The Close button and Escape in this window close with `convert` on, whereas Escape in the
    // strip pane and an emptied document close with it off.
    connect(closeButton, &QPushButton::clicked, this, [] { ShowPlaybackConsole(nullptr, false, true); });
    auto* defaultButton = new QPushButton(QStringLiteral("Default"), this);
    defaultButton->setGeometry(right(du(361, 25, 50, 14)));
    setControlId(defaultButton, kIdDefault);
    connect(defaultButton, &QPushButton::clicked, this, [this] {
        savePosition();
        m_model.Default();
    });

    // Column headers over the strip columns, placed by the pane's columns.
    m_headerBottom = du(0, 60, 0, 0).top();
    m_pane = new CConsoleTrackStripDlg(m_model.Pane(), this);
    m_pane->move(kMargin, m_headerBottom + 4);
    const StripColumns& columns = m_pane->Columns();
    // The pane's left edge, its frame and the row inset together, so that headers line up with the
    // controls in the rows.
    const int left = kMargin + m_pane->frameWidth() + CConsoleTrackStripDlg::kRowLeft;
    for (const StripHeader& h : columns.headers()) {
        const QRect r = columns.headerRect(h, m_headerBottom - 18, 16).translated(left, 0);
        // The instrument column is headed by a button in place of a label. Both kinds go into
        // m_headers, so they scroll together.
        if (h.firstKind == kStripInstrument) {
            auto* instrument = new QPushButton(h.text, this);
            instrument->setGeometry(r.adjusted(0, -1, 0, 1));
            setControlId(instrument, kIdSetInstrument);
            // Offered once the Instrument Settings dialog is installed.
            instrument->setEnabled(HasInstrumentSettingsEditor());
            connect(instrument, &QPushButton::clicked, this, [this] { m_model.EditInstrumentSettings(); });
            m_headers.push_back(instrument);
        } else {
            m_headers.push_back(label(h.text, r, h.align | Qt::AlignVCenter));
        }
    }
    m_pane->m_textColour = palette().color(QPalette::WindowText);
    m_pane->onEscape = [] { ShowPlaybackConsole(nullptr, false, false); };
    // The pane covers much of the window, so a drag in it moves the window as one on the
    // background does.
    m_pane->onDrag = [this](QPoint d) { move(pos() + d); };
    // The headers are children of the window, not of the pane, and have to be moved by the same
    // distance to stay over their columns.
    m_pane->onScrolledSideways = [this](int dx) {
        for (QWidget* h : m_headers) h->move(h->pos() + QPoint(dx, 0));
        update();
    };
    m_pane->onRowsChanged = [this] { fitHeight(); };
    // Comes last because the width depends on both m_portRoom and the pane's content.
    setFixedWidth(consoleWidth());
}

// Runs once at construction and again after each switch of documents, so the port list is emptied
// before it is filled. The model is initialised first, as the ports and the shown values come from
// it.
void CPlaybackConsoleDlg::InitControls() {
    m_model.InitControls();
    m_ports->ResetContent();
    for (const PortItem& item : m_model.PortItems())
        m_ports->SetItemData(m_ports->AddString(QString::fromStdString(item.name)), item.port);
    // Shift and Ctrl held while the console opens: it starts at the top-left corner.
    if (platform::keyboard().isDown(platform::ModifierKey::Shift) && platform::keyboard().isDown(platform::ModifierKey::Control)) {
        platform::beeper().beep(platform::BeepKind::Ok);
        // At construction these values are written before moveToSavedPosition() reads them.
        platform::programSettings().application.setConsoleLeft(0);
        platform::programSettings().application.setConsoleTop(0);
    }
    showValues();
    fitHeight();
    if (m_play) m_play->setFocus();
}

void CPlaybackConsoleDlg::showValues() {
    // Setting a value here must not come back as a user action, or the model would be changed by
    // its own refresh. The blockers last until the function returns.
    const QSignalBlocker b1(m_volumeBar), b2(m_tempoBar), b3(m_positionBar), b4(m_transposition), b5(m_ports);
    m_volumeBar->SetScrollPos(m_model.GeneralVolume());
    m_volumeText->setText(QString::fromStdString(m_model.VolumeText()));
    // Searches by port number; if no item carries the selected port, the selection stays as it
    // was.
    for (int i = 0; i < m_ports->GetCount(); ++i)
        if (m_ports->GetItemData(i) == m_model.SelectedPort()) m_ports->SetCurSel(i);
    m_left->setChecked(m_model.LeftChecked());
    m_right->setChecked(m_model.RightChecked());
    m_left->setEnabled(m_model.SidesEnabled());
    m_right->setEnabled(m_model.SidesEnabled());
    // Turns the value into its place in the descending list: +3 is at index 21, 0 at 24 and -24 at
    // 48.
    m_transposition->SetCurSel(24 - m_model.GeneralTransposition());
    ConsoleTiming& t = m_model.Timing();
    m_tempoBar->SetScrollPos(t.TempoShown());
    m_tempoText->setText(QString::fromStdString(t.TempoText()));
    // The range goes in before the position, so that the position is placed within the new limits.
    m_positionBar->SetScrollRange(t.PositionMin(), t.PositionMax(), false);
    // During a drag the thumb belongs to the user, and only the read-out beside it follows.
    if (!t.ThumbTracking()) m_positionBar->SetScrollPos(t.Position());
    m_positionText->setText(QString::fromStdString(t.PositionText()));
    m_stop->SetState(m_model.StopFace());
    m_play->SetState(m_model.PlayFace());
}

// As wide as the panels and as a strip row with the pane's frame and side scroll bar.
int CPlaybackConsoleDlg::consoleWidth() const {
    // Before the pane exists its share counts as 0 and the panels alone decide the width.
    const int rows = m_pane ? m_pane->ContentWidth() + 2 * m_pane->frameWidth() + kPaneScrollBar : 0;
    return std::max(kWidth + m_portRoom, rows + 2 * kMargin);
}

// Grows the window to show all strip rows until it reaches a limit; past that the pane is smaller
// than its content. It runs again whenever the pane reports changed rows, which replaces a height
// set by dragging.
void CPlaybackConsoleDlg::fitHeight() {
    if (!m_pane) return;
    const int paneTop = m_headerBottom + 4;
    const int paneHeight = m_pane->ContentHeight() + 2 * m_pane->frameWidth() + kPaneScrollBar;
    QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    // Two thirds of the work area, 720 of 1080 pixels for example, but never less than 60 pixels
    // below the pane's top.
    const int maxHeight = std::max(paneTop + 60, work.height() * 2 / 3);
    const int height = std::min(paneTop + paneHeight + kMargin, maxHeight);
    m_pane->resize(consoleWidth() - 2 * kMargin, height - paneTop - kMargin);
    // Dragging may shrink the window until the pane is hidden, but no further than the panels and
    // headers.
    setMinimumHeight(paneTop);
    resize(consoleWidth(), height);
}

void CPlaybackConsoleDlg::savePosition() {
    // Until construction is over, the place is not yet the user's and must not be stored.
    if (!m_initialised) return;
    platform::programSettings().application.setConsoleLeft(static_cast<std::int16_t>(pos().x()));
    platform::programSettings().application.setConsoleTop(static_cast<std::int16_t>(pos().y()));
}

void CPlaybackConsoleDlg::moveToSavedPosition() {
    const platform::Rect work = platform::GetDesktopWorkRect();
    int x = platform::programSettings().application.consoleLeft();
    int y = platform::programSettings().application.consoleTop();
    // An empty work area counts as 1920 wide. With an area from 0 to 1920 and a window 640 wide, a
    // saved x of 1800 is pulled back to 1280. A window wider than the area is put at its left
    // edge.
    const int right = work.right > work.left ? work.right : 1920;
    // Kept on the screen: pulled in horizontally and below the work area's top.
    x = std::clamp(x, static_cast<int>(work.left), std::max(static_cast<int>(work.left), right - width()));
    y = std::max(y, static_cast<int>(work.top));
    // A place of 0, 0 after these limits counts as none, and the window is centred over the main
    // window if there is one.
    if (x == 0 && y == 0 && m_main) {
        const QRect client = m_main->geometry();
        x = client.center().x() - width() / 2;
        y = client.center().y() - height() / 2;
    }
    move(x, y);
}

// The rectangles repeat the layout of build() in the same dialog units, so a control moved there
// needs its panel moved here. The first panel is widened by m_portRoom and those to its right are
// shifted by it.
void CPlaybackConsoleDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor panel = palette().color(QPalette::Button);
    // The panels stand out from the darker background.
    p.fillRect(du(3, 3, 252, 18).adjusted(-1, -1, 1 + m_portRoom, 1), panel);
    p.fillRect(du(3, 24, 143, 21), panel);
    p.fillRect(du(149, 24, 106, 21), panel);
    p.fillRect(du(258, 3, 94, 42).translated(m_portRoom, 0), panel);
    QRect buttons = du(355, 3, 61, 42).translated(m_portRoom, 0);
    buttons.setRight(width() - kMargin - 1);  // to the right edge of a console widened by its rows
    p.fillRect(buttons, panel);
    p.fillRect(QRect(kMargin, m_headerBottom - 20, consoleWidth() - 2 * kMargin, 20), panel);
}

void CPlaybackConsoleDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_dragOrigin = e->globalPosition().toPoint();
    m_dragHeight = height();
    // The lowest five pixels change the height: in a window 400 high, a press at y 395 or below
    // does so, and one higher up moves the window.
    m_drag = e->position().y() >= height() - kBorderGrip ? Drag::Height : Drag::Move;
}

void CPlaybackConsoleDlg::mouseMoveEvent(QMouseEvent* e) {
    const QPoint now = e->globalPosition().toPoint();
    if (m_drag == Drag::Move) {
        move(pos() + (now - m_dragOrigin));
        // pos() already contains the earlier steps, so the origin advances with each one. A height
        // drag instead keeps its origin and starting height and works from the total distance.
        m_dragOrigin = now;
    } else if (m_drag == Drag::Height) {
        const int h = std::max(minimumHeight(), m_dragHeight + now.y() - m_dragOrigin.y());
        resize(consoleWidth(), h);
        // The pane takes up the change in height, held at 0 when the window is shorter than its
        // top and margin.
        m_pane->resize(consoleWidth() - 2 * kMargin, std::max(0, h - m_pane->y() - kMargin));
    } else {
        setCursor(e->position().y() >= height() - kBorderGrip ? Qt::SizeVerCursor : Qt::ArrowCursor);
    }
}

void CPlaybackConsoleDlg::mouseReleaseEvent(QMouseEvent*) { m_drag = Drag::None; }

void CPlaybackConsoleDlg::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // Each move is stored as it happens, so the place is current however the window ends.
    savePosition();
}

// Escape without a document goes on to QWidget, while Space is consumed here even when there is
// nothing to play.
void CPlaybackConsoleDlg::keyPressEvent(QKeyEvent* e) {
    // The console keeps no document: its keys act on the current MIDI document.
    if (e->key() == Qt::Key_Escape && midi::CurrentMidiDoc()) {
        ShowPlaybackConsole(nullptr, false, true);
        return;
    }
    if (e->key() == Qt::Key_Space) {
        if (midi::CMidDoc* doc = midi::CurrentMidiDoc()) doc->TogglePlay(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

void CPlaybackConsoleDlg::closeEvent(QCloseEvent* e) {
    // The window system's close request is refused and turned into a call of
    // ShowPlaybackConsole(), which takes the window down in its own order. The m_closing test
    // keeps a close already under way from starting another.
    e->ignore();
    if (!m_closing) ShowPlaybackConsole(nullptr, false, true);
}

// Null while no console is open.
CPlaybackConsoleDlg* PlaybackConsole() { return g_console.data(); }

CPlaybackConsoleDlg* ShowPlaybackConsole(QWidget* mainWindow, bool show, bool convert) {
    if (show) {
        // An open console is reused, and `mainWindow` matters only when one is created.
        if (!g_console) {
            g_console = new CPlaybackConsoleDlg(mainWindow);
        }
        g_console->show();
        return g_console;
    }
    if (g_console) {
        CPlaybackConsoleDlg* console = g_console;
        // Marked as closing before the model is closed, so that a close event arriving meanwhile
        // does not start over.
        console->SetClosing();
        console->hide();
        console->Model().Close(convert);
        // Cleared ahead of the actual deletion, so a request to show the console in between makes
        // a new one. The local pointer still reaches the old window.
        g_console = nullptr;
        // Deferred because the call may come from one of the console's own widgets, such as the
        // Close button, whose signal is still being handled.
        console->deleteLater();
    }
    return nullptr;
}

void ToggleConsole(QWidget* mainWindow) { ShowPlaybackConsole(mainWindow, !g_console, true); }

}  // namespace playback_ui
