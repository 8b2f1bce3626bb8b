/*
 * Builds and maintains the window around one or two score panes. A pane view comes from
 * createPaneView, which also attaches it to the document; the splitter then tells each pane its
 * row, and the frame sets the pane heights whenever it is resized. The document counts its panes
 * over all its windows, and both splitting and opening another window stop at two. In each path a
 * view gets its pane number before its onInitialUpdate call.
 */
#include "document/ui/score_frame.h"

#include <QApplication>
#include <QMdiArea>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "document/ui/auto_save_dialog.h"
#include "document/ui/score_placeholder_view.h"
#include "model/score_model.h"
#include "platform/app_settings.h"

namespace document {
namespace {

constexpr int kMinimumUpperPane = 20;  // pixels
constexpr int kSplitterGap = 10;        // pixels left to the splitter bar
constexpr std::uint16_t kOpenMaximised = 0x20;
constexpr int kMinimumFrameWidth = 480;   // pixels
constexpr int kMinimumFrameHeight = 360;

// The static is built on first use, so a factory can be installed at any point of start-up,
// whatever the order of initialisation between source files.
CEMFSplitter::ViewFactory& viewFactory() {
    static CEMFSplitter::ViewFactory factory;
    return factory;
}

}  // namespace

// Takes the scroll bar and the splitter gap off before halving: a frame of 600 with a scroll bar
// of 16 gives (600 - 16 - 10) / 2 = 287. A frame of 50 would give 12, so the minimum of 20
// applies.
int UpperPaneHeight(int frameHeight, int scrollBarHeight) {
    return std::max(kMinimumUpperPane, (frameHeight - scrollBarHeight - kSplitterGap) / 2);
}

void CEMFSplitter::setViewFactory(ViewFactory factory) { viewFactory() = std::move(factory); }

framework::View* CEMFSplitter::createPaneView(CEMFDoc& doc) {
    // An installed factory may return null, which is passed on without attaching anything; both
    // callers test for it.
    framework::View* v = viewFactory() ? viewFactory()(doc) : new ScorePlaceholderView;
    if (v) doc.addView(v);
    return v;
}

// Panes come and go: edits waiting in controller windows over the staves go into the score first.
void CEMFSplitter::commitControllerEdits() {
    if (ControllersOverStaves() && m_doc.scoreModel() && m_doc.scoreModel()->CommitControllerEdits(1))
        m_doc.setModifiedFlag(true);
}

CEMFSplitter::CEMFSplitter(CEMFDoc& doc, framework::View* first, QWidget* parent, int firstPane)
    : QSplitter(Qt::Vertical, parent), m_doc(doc), m_firstPane(firstPane) {
    setChildrenCollapsible(false);
    addWidget(first);
    numberPanes();
}

framework::View* CEMFSplitter::paneView(int row) const {
    return row >= 0 && row < count() ? qobject_cast<framework::View*>(widget(row)) : nullptr;
}

void CEMFSplitter::numberPanes() {
    for (int row = 0; row < count(); ++row)
        if (auto* pane = dynamic_cast<SplitterPane*>(widget(row))) {
            // The order matters: a pane may derive its cursor row from the splitter row here, as
            // the placeholder does with row + 1, and setCursorRow then overrides it. In a second
            // window with m_firstPane 2, row 0 first becomes 1 and then 2.
            pane->setSplitterRow(row, count());
            if (m_firstPane != 1) pane->setCursorRow(m_firstPane + row);
        }
}

bool CEMFSplitter::SplitRow(int heightAbove) {
    if (count() != 1) return false;
    // Paired mode shows the page image: without one there is nothing to pair, and the panes must
    // not change while the score's MIDI plays.
    auto* active = dynamic_cast<SplitterPane*>(widget(0));
    const int row = active ? active->cursorRow() : 1;
    // True here means the request was dealt with, not that a split took place; callers that need
    // to know must look at rowCount().
    if (!scoreDocumentHooks().PageImageFound(m_doc, row) || !scoreDocumentHooks().IsLinkedMidiIdle(m_doc)) return true;
    // Both cursor rows of views may be taken by another window of the document.
    if (m_doc.CountPaneViews(nullptr) >= 2) return true;
    framework::View* view = createPaneView(m_doc);
    if (!view) return false;
    insertWidget(0, view);
    // The new pane goes in at row 0 and pushes the old one to row 1. A split window holds both
    // cursor rows, so numbering restarts at 1 even if this window began with row 2.
    m_firstPane = 1;
    commitControllerEdits();
    const int total = height();
    setSizes({heightAbove, std::max(0, total - heightAbove)});
    numberPanes();
    view->onInitialUpdate();
    return true;
}

void CEMFSplitter::requestSplit(int heightAbove) {
    if (count() < 2) SplitRow(heightAbove);
}

void CEMFSplitter::DeleteView(int row) {
    if (count() != 2 || row < 0 || row > 1) return;
    QWidget* gone = widget(row);
    gone->hide();
    // Unparenting takes the pane out of the splitter at once, so numberPanes() already sees a
    // count of 1. The deletion itself waits for the event loop, which lets a pane ask for its own
    // removal.
    gone->setParent(nullptr);
    gone->deleteLater();
    numberPanes();
    commitControllerEdits();
}

CEMFFrame::CEMFFrame(QMdiArea* area, CEMFDoc& doc, framework::View* view, int firstPane)
    : framework::ChildFrame(area, view, new CEMFSplitter(doc, view, nullptr, firstPane)),
      m_splitter(static_cast<CEMFSplitter*>(widget())), m_autoSave(new QTimer(this)) {
    // A first size that shows a page or two; the window is the user's to change.
    resize(std::max(kMinimumFrameWidth, area->width() * 2 / 3), std::max(kMinimumFrameHeight, area->height() * 2 / 3));
    const bool maximise = platform::programSettings().enfView.u16(0) & kOpenMaximised;
    // Only the first window follows the setting; with another one active, the new frame keeps the
    // size set above.
    if (maximise && !area->activeSubWindow()) setWindowState(windowState() | Qt::WindowMaximized);
    m_autoSave->setInterval(kAutoSaveIntervalMs);
    connect(m_autoSave, &QTimer::timeout, this, [this] {
        // The document is looked up through the view at each tick, so a frame without a view or
        // document just skips the backup.
        if (auto* d = dynamic_cast<CEMFDoc*>(this->view() ? this->view()->document() : nullptr)) d->AutoSave();
    });
    m_autoSave->start();
    commands().on(kOptionsAutoSave, [this] { runAutoSaveDialog(this); });
}

void CEMFFrame::resizeEvent(QResizeEvent* e) {
    framework::ChildFrame::resizeEvent(e);
    // Runs on every resize, so a splitter position the user dragged lasts only until the next one.
    if (m_splitter->rowCount() == 2 && !isMinimized()) {
        const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int upper = UpperPaneHeight(e->size().height(), scrollBar);
        m_splitter->setSizes({upper, std::max(0, m_splitter->height() - upper)});
    }
}

bool CanOpenScoreWindow(CEMFDoc& doc) { return doc.CountPaneViews(nullptr) < 2; }

CEMFFrame* OpenScoreWindow(QMdiArea* area, CEMFDoc& doc) {
    if (!area || !CanOpenScoreWindow(doc)) return nullptr;
    // The slot is sought before createPaneView attaches the new view to the document; afterwards
    // that view would take part in the search with its default pane number.
    const int pane = doc.FindPaneSlot(nullptr);
    if (pane <= 0) return nullptr;
    framework::View* view = CEMFSplitter::createPaneView(doc);
    if (!view) return nullptr;
    auto* frame = new CEMFFrame(area, doc, view, pane);
    // Called once the frame exists, because the view may want its frame, for example to set the
    // window title.
    view->onInitialUpdate();
    return frame;
}

}  // namespace document
