/*
 * Builds the main window with its menus, bars, status panes and document area, and keeps them in
 * step with the active document. Commands from menus, toolbars, keys and panes meet in
 * routeCommand, which sends them along the chain of active view, document, frame, window and
 * program; updateCommand asks the same chain for their state. updateIdle applies those answers to
 * the toolbars and panes, on a timer, after commands and on activation. The constructor sets up
 * menus and handlers, and create() must follow it to make the bars and start the timer. Closing
 * saves layouts first, then modified documents, and only then closes anything.
 */
#include "app/main_frame.h"

#include <QCoreApplication>
#include <QAction>
#include <QCloseEvent>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "app/app_commands.h"
#include "app/console_commands.h"
#include "app/control_bars.h"
#include "app/first_paint.h"
#include "app/midi_settings_commands.h"
#include "app/score_app.h"
#include "app/shell_resources.h"
#include "app/subsystem_services.h"
#include "app/window_rect.h"
#include "document/score_document.h"
#include "document/ui/score_frame.h"
#include "framework/doc_template.h"
#include "framework/ui/child_frame.h"
#include "framework/ui/mdi_fit.h"
#include "framework/ui/command_actions.h"
#include "framework/ui/menu_helpers.h"
#include "framework/ui/view.h"
#include "platform/app_settings.h"
#include "platform/ui/desktop.h"
#include "platform/settings.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "platform/window_messages.h"
#include "playback_ui/console/mini_console.h"

namespace app {
namespace {

constexpr std::uint32_t kWindowRectId = 4;
constexpr std::uint32_t kDefaultBarStateId = 184;
constexpr int kLeftMargin = 58;  // the window leaves room left of it for the palettes
constexpr int kIdleIntervalMs = 200;
const QString kDockStateEntry = QStringLiteral("DockState");
constexpr std::uint32_t kReadyStringId = 57345;
using playback_ui::kMiniConsoleEnabledProperty;

// The empty work area behind the document windows.
class Workspace : public QMdiArea {
public:
    explicit Workspace(QWidget* parent) : QMdiArea(parent) {
        QLinearGradient g(0, 0, 0, 900);
        g.setColorAt(0, QColor(92, 100, 114));
        g.setColorAt(1, QColor(62, 68, 80));
        setBackground(g);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QMdiArea::paintEvent(e);
        // The title and staff are a backdrop for the empty area only; onChildFrameDestroyed asks
        // for a repaint when the last window goes, so that they come back.
        if (!subWindowList().isEmpty()) return;
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const QRect r = viewport()->rect();
        QFont f = font();
        // The title grows with the area: 1120 pixels across give a 40 pixel font, and anything
        // narrower than 504 stays at 18.
        f.setPixelSize(std::max(18, r.width() / 28));
        f.setWeight(QFont::Light);
        p.setFont(f);
        p.setPen(QColor(255, 255, 255, 60));
        p.drawText(r, Qt::AlignCenter, platform::loadQString(platform::kAppTitleStringId));
        // Five faint staff lines under the title.
        const int w = std::min(r.width() / 2, 520);
        // The staff starts one font height below the middle, so it moves down as the title grows;
        // its lines are 7 pixels apart, 28 from first to last.
        const int y0 = r.center().y() + f.pixelSize();
        p.setPen(QPen(QColor(255, 255, 255, 28), 1.2));
        for (int i = 0; i < 5; ++i)
            p.drawLine(r.center().x() - w / 2, y0 + i * 7, r.center().x() + w / 2, y0 + i * 7);
    }
};

struct BarInfo {
    int id;
    // Zero for the status bar, which is not made by makeToolBar and so needs no title string.
    std::uint32_t titleId;
};
// In the order of Bar.
constexpr BarInfo kBars[kBarCount] = {
    {bar::kNavigator, 64},     {bar::kMainToolBar, 65},  {bar::kScoreToolBar, 66},
    {bar::kTextToolBar, 95},   {bar::kImageToolBar, 67}, {bar::kMiniConsole, 110},
    {bar::kStatusBar, 0},      {bar::kPrintPreviewToolBar, 63029},
};

}  // namespace

MainFrame::MainFrame(ScoreApp& app, SubsystemServices& services) : m_app(app), m_services(services) {
    setObjectName(QStringLiteral("MainFrame"));
    // The framework calls this to put a new view into a window. A view that is not a widget cannot
    // be framed, and false reports that nothing was made. The callback holds `this`, so the
    // destructor has to take it back.
    framework::setViewFrameMaker([this](framework::Document& doc, framework::DocumentView* view) {
        auto* widget = dynamic_cast<framework::View*>(view);
        if (!widget) return false;
        createChildFrame(doc, widget);
        return true;
    });
    setWindowTitle(platform::loadQString(platform::kAppTitleStringId));
    setAcceptDrops(true);
    setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);
    m_mdi = new Workspace(this);
    m_mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &MainFrame::onSubWindowActivated);

    // The actions know only command ids: running one and asking for its state both come back to
    // this window, which looks up the chain at that moment. The same action therefore serves
    // whichever document is active.
    m_actions = new framework::CommandActions(
        this, [this](int id) { return routeCommand(id); }, [this](int id) { return updateCommand(id); },
        commandTexts, commandIcon);
    m_actions->setAccelerators(mainAccelerators());
    showMenusFor(0);
    registerCommands();
    // A first placement for a window with no stored position; create() restores the stored
    // rectangle after it.
    placeOnWorkArea();

    // Only prepared here. create() starts it once the bars and panes that updateIdle refreshes
    // exist.
    m_idle = new QTimer(this);
    m_idle->setInterval(kIdleIntervalMs);
    connect(m_idle, &QTimer::timeout, this, &MainFrame::updateIdle);
}

// Frames still open (the program ends without its window closing) are hidden while the window
// goes: their activation signals must not reach the half-destroyed window.
MainFrame::~MainFrame() {
    // The maker captured `this`; left in place, a view created later would call into a destroyed
    // window.
    framework::setViewFrameMaker({});
    if (m_mdi) m_mdi->disconnect(this);
}

void MainFrame::placeOnWorkArea() {
    const platform::Rect work = platform::GetDesktopWorkRect();
    // The left margin comes off the width too, so the right edge stays on the work area's: a work
    // area from 0 to 1920 gives x = 58 and a width of 1862.
    PlaceWindowFrame(this, QRect(work.left + kLeftMargin, work.top, work.right - (work.left + kLeftMargin), work.bottom - work.top));
}

QToolBar* MainFrame::makeToolBar(int id, std::uint32_t titleId, Qt::ToolBarArea area) {
    auto* bar = new QToolBar(platform::loadQString(titleId), this);
    // saveState and restoreState recognise a bar by its object name. Changing this pattern or a
    // bar's id makes layouts already stored lose track of that bar.
    bar->setObjectName(QStringLiteral("ToolBar%1").arg(id));
    bar->setIconSize(QSize(20, 20));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    m_actions->fillToolBar(bar, toolbarButtons(id));
    // Without the flat option the buttons keep a raised frame all the time. Separators and other
    // widgets are not QToolButtons and are passed over by the cast.
    if (!platform::programSettings().application.option(platform::option_bits::kFlatToolbars))
        for (QAction* a : bar->actions())
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) button->setAutoRaise(false);
    addToolBar(area, bar);
    // Bars start hidden; create(), the view commands or a restored layout decide which ones
    // appear.
    bar->hide();
    m_toolBars[id] = bar;
    return bar;
}

// The order of the steps matters: bars are placed in the order they are made, the control bars
// need the toolbars and panes, the default layout is saved before any stored one is loaded, and
// the timer starts last.
bool MainFrame::create() {
    RestoreWindowRect(kWindowRectId, this);

    // Row 1: main toolbar and mini console (and print preview); row 2: the score's bars.
    QToolBar* mainBar = makeToolBar(bar::kMainToolBar, kBars[int(Bar::Main)].titleId, Qt::TopToolBarArea);
    // The button is hidden, not removed, so its action stays in the bar. A hidden action can leave
    // two separators side by side, which the next call tidies up.
    for (QAction* a : mainBar->actions())
        if (framework::commandIdOf(a) == 32855) a->setVisible(false);
    framework::RemoveRedundantSeparators(mainBar);
    QToolBar* console = makeToolBar(bar::kMiniConsole, kBars[int(Bar::MiniConsole)].titleId, Qt::TopToolBarArea);
    playback_ui::FillMiniConsoleBar(console, this);
    // The preview hides every other bar: its few buttons say in words how to get back.
    makeToolBar(bar::kPrintPreviewToolBar, kBars[int(Bar::PrintPreview)].titleId, Qt::TopToolBarArea)
        ->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Bars added to the top area after this break go to the second row, so moving a makeToolBar
    // call across it changes that bar's row.
    addToolBarBreak(Qt::TopToolBarArea);
    makeToolBar(bar::kScoreToolBar, kBars[int(Bar::Score)].titleId, Qt::TopToolBarArea);
    QToolBar* text = makeToolBar(bar::kTextToolBar, kBars[int(Bar::TextControllers)].titleId, Qt::TopToolBarArea);
    for (QAction* a : text->actions())
        if (int id = framework::commandIdOf(a); id >= 16529 && id <= 16531) a->setVisible(false);
    framework::RemoveRedundantSeparators(text);
    makeToolBar(bar::kImageToolBar, kBars[int(Bar::Image)].titleId, Qt::TopToolBarArea);
    QToolBar* navigator = makeToolBar(bar::kNavigator, kBars[int(Bar::Navigator)].titleId, Qt::LeftToolBarArea);
    for (QAction* a : navigator->actions())
        if (int id = framework::commandIdOf(a); id == cmd::kMidiInput || id == 22411 || id == 33134)
            a->setVisible(false);
    navigator->setToolButtonStyle(Qt::ToolButtonIconOnly);
    navigator->setIconSize(QSize(28, 28));
    // This comes before the default layout is saved below, so on a launch count of zero that
    // layout has the navigator visible.
    if (platform::programSettings().application.launchCounter() == 0) navigator->show();
    createStatusBar();
    StatusPaneRoutes routes;
    // send runs the command at once and returns whether it was handled. post queues it, so the
    // click that caused it is finished before the command runs, and a window destroyed in between
    // cancels it.
    routes.send = [this](int id) { return routeCommand(id); };
    routes.post = [this](int id) { QTimer::singleShot(0, this, [this, id] { routeCommand(id); }); };
    routes.popZoomMenu = [this](QPoint at) { return PopUpSubmenuHolding(menuBar(), bar_cmd::kZoomFirst, at); };
    // Takes the score and image bars and the filled pane map, so it cannot be made before those
    // bars and createStatusBar(). The view is passed as a callback because the active one changes.
    m_controlBars = new ControlBars(this, toolBar(bar::kScoreToolBar), toolBar(bar::kImageToolBar), m_panes,
                                    std::move(routes), [this] { return activeView(); });

    // Records the bars as just built, before the contexts load and start; resetToolsAndPalettes
    // returns to this record. Saved any later, it could hold a rearranged layout instead of the
    // default.
    SaveBarStateById(kDefaultBarStateId);
    m_contexts.load();
    m_contexts.start();
    m_services.CreatePaletteBars(this);
    m_services.PersistPaletteLayout(0);
    m_idle->start();
    // The first refresh is made at once, so the buttons do not wait 200 ms for the timer to get
    // their proper state.
    updateIdle();
    return true;
}

void MainFrame::createStatusBar() {
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar"));
    sb->setSizeGripEnabled(true);
    // The message pane: a widget of its own, so that a command's prompt shown while the pointer
    // rests on it gives way to the message again.
    m_message = new QLabel(platform::loadQString(kReadyStringId), sb);
    m_message->setContentsMargins(4, 0, 4, 0);
    // The stretch of 1 gives the message all the spare width, while the permanent panes keep to
    // the right edge.
    sb->addWidget(m_message, 1);
    for (int id : {cmd::kPanePage, cmd::kPanePosition, cmd::kPaneSize, cmd::kPaneZoom}) {  // places 1-4
        auto* pane = new QLabel(sb);
        pane->setFrameShape(QFrame::StyledPanel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        // The pane's string sets its width.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(platform::loadQString(std::uint32_t(id))) + 12);
        sb->addPermanentWidget(pane);
        // A pane's id serves as a command id as well: updateIdle asks the command chain whether it
        // is enabled and shows the pane's text only then.
        m_panes[id] = pane;
    }
}

void MainFrame::registerCommands() {
    using framework::CommandUpdate;
    auto barToggle = [this](int id, Bar bar) {
        // The check mark uses isVisibleTo(this) rather than isVisible(), so a bar still counts as
        // shown while the main window itself is hidden. A bar that has not been made reads as
        // unchecked.
        commands().on(id, [this, bar] { toggleBar(bar); },
                      [this, bar](CommandUpdate& u) { u.setCheck(barWidget(bar) && barWidget(bar)->isVisibleTo(this)); });
    };
    barToggle(cmd::kViewNavigator, Bar::Navigator);
    barToggle(cmd::kViewImageToolbar, Bar::Image);
    barToggle(cmd::kViewScoreToolbar, Bar::Score);
    barToggle(cmd::kViewTextToolbar, Bar::TextControllers);
    barToggle(cmd::kViewMiniConsole, Bar::MiniConsole);
    barToggle(cmd::kViewStatusBar, Bar::Status);
    commands().on(cmd::kViewPrintPreviewToolbar, [this] { toggleBar(Bar::PrintPreview); },
                  [this](CommandUpdate& u) {
                      u.setCheck(barWidget(Bar::PrintPreview)->isVisibleTo(this));
                      // The preview bar can be switched only while the preview context is current;
                      // elsewhere the item is greyed but still shows the bar's state.
                      u.enable(m_contexts.current() == kPrintPreviewContext);
                  });

    // One pair of handlers serves the whole id range. TogglePaletteBar receives the command id
    // itself, IsPaletteBarVisible the place counted from kPaletteFirst, so the third palette's id
    // asks about place 2.
    commands().onRange(
        cmd::kPaletteFirst, cmd::kPaletteLast, [this](int id) { m_services.TogglePaletteBar(id); },
        [this](CommandUpdate& u) {
            u.enable(m_services.hasPalettes());
            u.setCheck(m_services.IsPaletteBarVisible(u.id - cmd::kPaletteFirst));
        });
    auto palettesOnly = [this](CommandUpdate& u) { u.enable(m_services.hasPalettes()); };
    commands().on(cmd::kPalettesShowAll, [this] {
        m_services.ForgetRecyclePaletteBar();
        m_services.ShowAllPaletteBars(true);
    }, palettesOnly);
    commands().on(cmd::kPalettesHideAll, [this] {
        m_services.ForgetRecyclePaletteBar();
        m_services.ShowAllPaletteBars(false);
    }, palettesOnly);
    commands().on(cmd::kPalettesRecycle, [this] {
        platform::EnfViewSettings& view = platform::programSettings().enfView;
        // Flips one bit and leaves the other settings in the byte alone; the check mark below
        // reads the same bit. The remembered palette is dropped because it belongs to the mode
        // just left.
        view.setU8(0, view.u8(0) ^ 0x10);
        m_services.ForgetRecyclePaletteBar();
    }, [](CommandUpdate& u) { u.setCheck(platform::programSettings().enfView.u8(0) & 0x10); });
    commands().on(cmd::kPalettesReset, [this] { resetWindowAndPalettes(); });
    commands().on(cmd::kResetToolsAndPalettes, [this] { resetToolsAndPalettes(); });
    commands().on(cmd::kPalettesOpenAtStartup,
                  [this] { m_services.SetPalettesOpenAtStartup(!m_services.PalettesOpenAtStartup()); },
                  [this](CommandUpdate& u) {
                      u.enable(m_services.hasPalettes());
                      u.setCheck(m_services.PalettesOpenAtStartup());
                  });

    // The document is fetched by a callback at each use, so these commands follow the active
    // document. The conversion runs straight from this window's own command table, not through the
    // whole chain.
    InstallConsoleCommands(commands(), this, [this] { return m_app.activeDocument(); },
                           [this] { commands().execute(cmd::kConvertMidiToEnf); });
    InstallMidiSettingsCommands(commands(), this, [this] { return m_app.activeDocument(); });

    // The mini console's transport acts on the current MIDI document (a MIDI view handles its own
    // first); the buttons are enabled while the bar's enable flag is set.
    commands().onRange(cmd::kMiniConsoleFirst, cmd::kMiniConsoleLast, [](int id) { playback_ui::RunMiniConsoleCommand(id); }, [this](CommandUpdate& u) {
        const QToolBar* console = toolBar(bar::kMiniConsole);
        // A bar not yet made, or a property never set, gives false, so the transport buttons are
        // disabled until something sets the flag.
        u.enable(console && console->property(kMiniConsoleEnabledProperty).toBool());
    });

    auto viewKindPane = [this](int mask) {
        return [this, mask](CommandUpdate& u) { u.enable(m_app.isActiveViewOfKind(mask) != 0); };
    };
    // The panes get an update handler only, since these ids have a state but nothing to run. The
    // call covers an id range whose ends are kPaneZoom and kPaneSize; the calls below give the
    // same id twice for a range of one.
    commands().onUpdate(cmd::kPaneZoom, cmd::kPaneSize, viewKindPane(framework::kScoreView | framework::kImageView));
    commands().onUpdate(cmd::kPanePart, cmd::kPanePart, viewKindPane(framework::kScoreView | framework::kMidiView));
    commands().onUpdate(cmd::kPanePage, cmd::kPanePage,
                        [this](CommandUpdate& u) { u.enable(activeView() != nullptr); });

    auto hasWindows = [this](CommandUpdate& u) { u.enable(!m_mdi->subWindowList().isEmpty()); };
    commands().on(cmd::kWindowCascade, [this] { framework::ArrangeWindows(*m_mdi, false); }, hasWindows);
    commands().on(cmd::kWindowTile, [this] { framework::ArrangeWindows(*m_mdi, true); }, hasWindows);
    commands().on(cmd::kWindowArrange, [this] { framework::ArrangeWindows(*m_mdi, true); }, hasWindows);
    // Looked up anew at each use. It is null with no window open and also when the active document
    // is not a score, so both cases disable the command.
    const auto activeScore = [this] { return dynamic_cast<document::CEMFDoc*>(activeView() ? activeView()->document() : nullptr); };
    commands().on(
        cmd::kWindowNew,
        [this, activeScore] {
            if (document::CEMFDoc* doc = activeScore()) openScoreWindow(*doc);
        },
        [activeScore](CommandUpdate& u) {
            document::CEMFDoc* doc = activeScore();
            u.enable(doc && document::CanOpenScoreWindow(*doc));
        });
}

QWidget* MainFrame::barWidget(Bar b) const {
    // The status bar is not in m_toolBars and has to be answered separately. For the other bars
    // the result is null until create() has made them, which callers test for.
    if (b == Bar::Status) return const_cast<MainFrame*>(this)->statusBar();
    return toolBar(kBars[int(b)].id);
}

QToolBar* MainFrame::toolBar(int id) const {
    auto it = m_toolBars.find(id);
    return it == m_toolBars.end() ? nullptr : it->second;
}

QObject* MainFrame::controlBar(int id) const {
    if (id == bar::kStatusBar) return const_cast<MainFrame*>(this)->statusBar();
    return toolBar(id);
}

void MainFrame::toggleBar(Bar b) {
    // isVisibleTo(this) gives the bar's own setting even while the window is hidden; isVisible()
    // would then be false for each bar, and toggling would always show it.
    if (QWidget* w = barWidget(b)) w->setVisible(!w->isVisibleTo(this));
}

void MainFrame::showBar(Bar b, bool visible) {
    if (QWidget* w = barWidget(b)) w->setVisible(visible);
}

void MainFrame::dockTextRightOfScore() {
    QToolBar* score = toolBar(bar::kScoreToolBar);
    QToolBar* text = toolBar(bar::kTextToolBar);
    if (!score || !text) return;
    const Qt::ToolBarArea area = toolBarArea(score);
    // Adding the text bar to the area also docks it again if it was floating. If it is already
    // docked in the score bar's area it is left there, and only its order against the image bar is
    // settled below.
    if (toolBarArea(text) != area || text->isFloating()) addToolBar(area, text);
    // insertToolBar puts its second argument in front of the first: score, image, text becomes
    // score, text, image. An image bar docked in another area is left alone, as the text bar would
    // follow it there.
    if (QToolBar* image = toolBar(bar::kImageToolBar); image && toolBarArea(image) == area) insertToolBar(image, text);
}

// The layout blob: a format byte, the status bar's visibility, then the window's own toolbar state.
QByteArray MainFrame::saveDockState() {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // restoreDockState reads these three in the same order and accepts format 1 only, so a change
    // to the contents needs a new number there and here.
    s << quint8(1) << bool(statusBar()->isVisibleTo(this)) << saveState();
    return out;
}

void MainFrame::restoreDockState(const QByteArray& state) {
    QDataStream s(state);
    quint8 format = 0;
    bool statusVisible = true;
    QByteArray bars;
    s >> format >> statusVisible >> bars;
    // Everything is read before anything is applied: a truncated blob or another format number
    // leaves the present layout untouched.
    if (s.status() != QDataStream::Ok || format != 1) return;
    // Works by object name on bars that already exist, so it has an effect only after create() has
    // made them.
    restoreState(bars);
    statusBar()->setVisible(statusVisible);
}

void MainFrame::SaveBarStateById(std::uint32_t sectionId) {
    platform::SetSectionValue(sectionId, kDockStateEntry, saveDockState());
}

void MainFrame::LoadBarStateById(std::uint32_t sectionId) {
    const QByteArray state = platform::GetSectionValue(sectionId, kDockStateEntry).toByteArray();
    // A section never written gives an empty array, and the bars then stay as they are.
    if (!state.isEmpty()) restoreDockState(state);
}

framework::ChildFrame* MainFrame::createChildFrame(framework::Document& doc, framework::View* view) {
    // The view is attached before its frame is built, so that when the frame is activated
    // onSubWindowActivated can reach the document through the view and learn its kind.
    doc.addView(view);
    return adoptChildFrame(new framework::ChildFrame(m_mdi, view));
}

framework::ChildFrame* MainFrame::adoptChildFrame(framework::ChildFrame* frame) {
    // destroyed is sent while the frame is still being torn down. The handler is queued so that it
    // runs afterwards, when the area's window list no longer holds the frame and an empty list
    // really means the last one has gone.
    connect(frame, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &MainFrame::onChildFrameDestroyed); });
    // A document renamed by Save As renames its frames; the main window's title follows.
    connect(frame, &QWidget::windowTitleChanged, this, &MainFrame::updateTitle);
    return frame;
}

framework::ChildFrame* MainFrame::activeChildFrame() const {
    // Null when no window is active or the active one is not a ChildFrame; activeView and
    // commandChain pass that on as null.
    return qobject_cast<framework::ChildFrame*>(m_mdi->activeSubWindow());
}

framework::DocumentView* MainFrame::activeView() const {
    framework::ChildFrame* f = activeChildFrame();
    return f ? f->view() : nullptr;
}

std::vector<framework::CommandTarget*> MainFrame::commandChain() const {
    framework::ChildFrame* frame = activeChildFrame();
    framework::View* view = frame ? frame->view() : nullptr;
    framework::Document* doc = view ? view->document() : nullptr;
    // The order runs from the most specific target to the most general, so a view can answer a
    // command before the window or the program does. With no document window open the first three
    // entries are null.
    return {view, doc, frame, const_cast<MainFrame*>(this), &m_app};
}

bool MainFrame::routeCommand(int id) {
    const bool handled = framework::routeCommand(commandChain(), id);
    // Queued, so the buttons are refreshed after the event that carried the command is finished,
    // whether or not the command was handled, and not at the next timer tick.
    QTimer::singleShot(0, this, &MainFrame::updateIdle);
    return handled;
}

framework::CommandUpdate MainFrame::updateCommand(int id) { return framework::routeUpdate(commandChain(), id); }

void MainFrame::updateIdle() {
    m_actions->updateToolBars();
    // Null until create() has run; an activation may call this earlier.
    if (m_controlBars) m_controlBars->refresh();
    for (auto& [id, pane] : m_panes) {
        const bool enabled = updateCommand(id).enabled;
        pane->setEnabled(enabled);
        // A disabled pane is blanked, but its text stays in m_paneTexts and returns when the pane
        // is enabled again.
        pane->setText(enabled ? m_paneTexts[id] : QString());
    }
}

void MainFrame::setStatusText(int paneId, const QString& text) {
    if (paneId == 0) {
        m_message->setText(text);
        // Painted at once instead of at the next pass of the event loop, so a message set before
        // lengthy work is visible while the work runs.
        m_message->repaint();
        return;
    }
    // Views name the panes by their place in the bar (1 page ... 4 zoom), others by their id.
    constexpr int kPaneByPlace[] = {cmd::kPanePage, cmd::kPanePosition, cmd::kPaneSize, cmd::kPaneZoom};
    // Place 4, for example, becomes kPaneZoom. Any other number is taken as a pane id already.
    if (paneId >= 1 && paneId <= 4) paneId = kPaneByPlace[paneId - 1];
    // Remembered even if the pane is disabled or does not exist; updateIdle shows it once the pane
    // is enabled.
    m_paneTexts[paneId] = text;
    if (auto it = m_panes.find(paneId); it != m_panes.end() && it->second->isEnabled()) it->second->setText(text);
}

bool MainFrame::translateAccelerator(QKeyEvent* e) {
    const QKeySequence pressed(e->keyCombination());
    for (const framework::Accelerator& acc : mainAccelerators()) {
        if (acc.keys != pressed) continue;
        // A known key is used up even when its command is disabled: true is returned either way,
        // so the caller does not go on to treat it as ordinary typing.
        if (updateCommand(acc.commandId).enabled) routeCommand(acc.commandId);
        return true;
    }
    return false;
}

framework::DocumentView* MainFrame::openScoreWindow(framework::Document& doc) {
    auto* score = dynamic_cast<document::CEMFDoc*>(&doc);
    // Null for a document that is not a score, and possibly for a score too, so both cases end at
    // the test below with no window opened.
    document::CEMFFrame* f = score ? document::OpenScoreWindow(m_mdi, *score) : nullptr;
    if (!f) return nullptr;
    // Adopted before it is activated, so the title and closing signals are already connected when
    // the frame starts to change.
    adoptChildFrame(f);
    f->activate();
    return f->view();
}

bool MainFrame::sendKeyToActiveView(QKeyEvent* e) {
    framework::ChildFrame* f = activeChildFrame();
    if (!f || !f->view()) return false;
    // The view gets a copy, so whether it accepts or ignores the key leaves the caller's event
    // unchanged. The result says that a view was there to receive the key, not that it used it.
    QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
    QCoreApplication::sendEvent(f->view(), &copy);
    return true;
}

void MainFrame::showWindow() {
    // Answers held back until the first paint (first_paint.h) are given by the update after it.
    if (!m_firstShown) AwaitFirstPaint(this, [this] { updateIdle(); });
    m_firstShown = true;
    show();
    raise();
    activateWindow();
}

void MainFrame::bringToFront() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void MainFrame::onSubWindowActivated(QMdiSubWindow* w) {
    updateTitle();
    auto* frame = qobject_cast<framework::ChildFrame*>(w);
    // w is null when no window is active. The document type is then left as it was, and the return
    // to the plain menus is left to onChildFrameDestroyed.
    if (frame && frame->view() && frame->view()->document()) setDocType(frame->view()->document()->kind());
    updateIdle();
}

void MainFrame::showMenusFor(unsigned kind) {
    // Any other kind shares the menus of kind 0, those of the program without a document.
    if (kind != framework::kScoreKind && kind != framework::kMidiKind && kind != framework::kImageKind) kind = 0;
    auto it = m_menus.find(kind);
    if (it == m_menus.end()) {
        const framework::MenuNode& root = kind == framework::kScoreKind ? scoreMenu()
                                          : kind == framework::kMidiKind ? midiMenu()
                                          : kind == framework::kImageKind ? imageMenu()
                                                                          : mainMenu();
        // Each kind's menus are built on first use and kept in m_menus; later switches only show
        // them again.
        it = m_menus.emplace(kind, m_actions->buildMenus(root, menuBar())).first;
        // Pop-ups and menus pair up in order; the menus' items are not made yet.
        for (std::size_t i = 0; i < it->second.size() && i < root.children.size(); ++i) {
            const std::vector<framework::MenuNode>& items = root.children[i].children;
            if (std::any_of(items.begin(), items.end(),
                            [](const framework::MenuNode& n) { return n.commandId == cmd::kWindowCascade; }))
                connect(it->second[i], &QMenu::aboutToShow, this, [this, menu = it->second[i]] { listWindowsIn(menu); });
        }
    } else if (kind == m_menuKind && !menuBar()->actions().isEmpty()) {
        // These menus are on display already, so rebuilding the bar is skipped; an empty bar is
        // filled even when the kind has not changed.
        return;
    }
    m_menuKind = kind;
    framework::CommandActions::showMenus(menuBar(), it->second);
}

void MainFrame::listWindowsIn(QMenu* menu) {
    constexpr const char* kWindowItem = "qvWindowItem";
    constexpr int kListed = 9;  // the numbers 1 to 9 are the items' access keys
    // The window items of the last opening are removed by their mark, leaving the menu's fixed
    // items. actions() returns a list of its own, so deleting an action, which also takes it out
    // of the menu, does not disturb the loop.
    for (QAction* a : menu->actions())
        if (a->property(kWindowItem).toBool()) delete a;
    // Creation order keeps a window's number the same while the user switches between windows;
    // activation order would reshuffle the list each time.
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    menu->addSeparator()->setProperty(kWindowItem, true);
    for (int i = 0; i < std::min<int>(kListed, windows.size()); ++i) {
        QMdiSubWindow* w = windows[i];
        QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(w->windowTitle()));
        a->setProperty(kWindowItem, true);
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        // The item outlives the opening of the menu, and its window may be closed before it is
        // chosen. The guarded pointer is then null and the click does nothing.
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target) return;
            if (auto* f = qobject_cast<framework::ChildFrame*>(target.data())) f->activate();
            else m_mdi->setActiveSubWindow(target);
        });
    }
}

void MainFrame::onChildFrameDestroyed() {
    updateTitle();
    // With other windows left, their activation takes care of the menus; only an empty area goes
    // back to the plain ones.
    if (!m_mdi->subWindowList().isEmpty()) return;
    showMenusFor(0);
    m_contexts.lastDocumentClosed();
    m_mdi->viewport()->update();
}

void MainFrame::updateTitle() {
    QString title = platform::loadQString(platform::kAppTitleStringId);
    if (framework::DocumentView* v = activeView(); v && v->document())
        title += QStringLiteral(" - ") + v->document()->title();
    setWindowTitle(title);
}

void MainFrame::resetWindowAndPalettes() {
    m_services.ForgetRecyclePaletteBar();
    // A maximised or minimised window has to be made normal first, or the place given next would
    // not show.
    showNormal();
    placeOnWorkArea();
    // Palette layouts are touched only with a score open; closeEvent applies the same condition
    // before it saves one.
    if (m_app.CountDocuments(framework::kScoreKind) > 0) {
        m_services.LoadDefaultPaletteLayout();
        m_services.SavePaletteBarLayout(0);
    }
}

void MainFrame::resetToolsAndPalettes() {
    resetWindowAndPalettes();
    // Brings back the bars as create() recorded them, after the window has its default place
    // again.
    LoadBarStateById(kDefaultBarStateId);
    m_contexts.forgetAll();
}

void MainFrame::fitIntoWorkArea() {
    KeepFrameInWorkArea(this);
    // Windows opened before the main window was shown (the command line's file).
    for (QMdiSubWindow* w : m_mdi->subWindowList()) framework::KeepInsideArea(*w);
}

bool MainFrame::event(QEvent* e) {
    if (e->type() == QEvent::Show && !m_placedByFrame) {
        // The frame's size is known once the window is shown; on X11 only when the window
        // manager has framed the window, which the moves and resizes that follow tell.
        m_placedByFrame = true;
        m_frameChecks = kFrameChecks;
        QTimer::singleShot(0, this, &MainFrame::fitIntoWorkArea);
    } else if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && m_frameChecks > 0) {
        // Fitting may itself move or resize the window and so cause more of these events. The
        // countdown ends that chain, and it also stops the window from being pulled back when the
        // user moves it later on.
        --m_frameChecks;
        QTimer::singleShot(0, this, &MainFrame::fitIntoWorkArea);
    }
    // Messages posted to the window arrive as events. A dispatched one ends here even if it is not
    // a playback message; the rest goes on to QMainWindow.
    if (platform::dispatchWindowMessage(e, [this](const platform::WindowMessage& m) {
            if (PlaybackRouter::isPlaybackMessage(m.id)) m_playback.handle(m);
        }))
        return true;
    return QMainWindow::event(e);
}

void MainFrame::closeEvent(QCloseEvent* e) {
    // Layouts are saved while the documents are still open, since the score count tested below
    // would be zero after closing. They stay saved even if the user then cancels the close.
    m_contexts.save();
    SaveWindowRect(kWindowRectId, this);
    if (m_app.CountDocuments(framework::kScoreKind) > 0) m_services.SavePaletteBarLayout(1);
    m_services.PersistPaletteLayout(1);
    // Saving and closing are separate passes. A refusal for any kind keeps the window and all
    // documents open; in a single pass, a refusal over an image would come after the scores had
    // been closed.
    for (unsigned kind : {framework::kScoreKind, framework::kMidiKind, framework::kImageKind}) {
        framework::DocTemplate* t = m_app.GetDocTemplate(kind);
        if (t && !t->saveAllModified()) {
            e->ignore();
            return;
        }
    }
    for (unsigned kind : {framework::kScoreKind, framework::kMidiKind, framework::kImageKind})
        if (framework::DocTemplate* t = m_app.GetDocTemplate(kind)) t->closeAllDocuments();
    // Stopped only once the close is certain, so a cancelled close leaves the refresh running.
    m_idle->stop();
    e->accept();
    // The program ends with its main window, whatever other top-level windows (the manual, tool
    // windows) are still open.
    QCoreApplication::exit(0);
}

void MainFrame::dragEnterEvent(QDragEnterEvent* e) {
    // Qt delivers the drop only if the drag was accepted on entering, so anything without
    // addresses is turned away here.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    e->acceptProposedAction();
    for (const QUrl& url : urls)
        if (url.isLocalFile()) m_app.OpenDocumentFile(url.toLocalFile());
}

}  // namespace app
