/*
 * Builds and refreshes the toolbar faces, puts the line-width list into the image toolbar and
 * turns clicks on status panes into commands. ControlBars ties it together: its constructor
 * registers the panes, creates the list and draws once, and refresh() then compares the active
 * view's state with what it drew last and redraws only the differences. A width chosen in the list
 * goes to the active image document, and refresh() brings the document's width back into the list.
 * Pane clicks arrive through the event filter and leave through the StatusPaneRoutes callbacks, so
 * the code here needs no knowledge of the main window.
 */
#include "app/control_bars.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QToolBar>

#include "app/app_commands.h"
#include "app/control_bar_faces.h"
#include "framework/shell.h"
#include "framework/ui/command_actions.h"
#include "imaging/ui/image_view.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "view/score_view.h"

namespace app {
namespace {

constexpr std::uint32_t kNoMenuStringId = 114;
constexpr std::uint32_t kLineWidthTipId = 33194;
constexpr std::uint16_t kColourModeBits = 0x03;
// Leaves room for the tallest bar (10 pixels) and for the number, whose top is 7 pixels above the
// item's middle: 8 - 7 = 1 pixel below the item's upper edge.
constexpr int kItemHeight = 16;

// Gives null for a missing bar as well as for a missing button, so callers test only the result.
QAction* findButton(QToolBar* bar, int id) {
    if (!bar) return nullptr;
    for (QAction* a : bar->actions())
        if (framework::commandIdOf(a) == id) return a;
    return nullptr;
}

QIcon iconOf(const QImage& face) { return QIcon(QPixmap::fromImage(face)); }

class LineWidthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The width comes from the item's user data, because the items are added with empty text.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        LineWidthItemState state;
        state.selected = option.state & QStyle::State_Selected;
        state.focused = option.state & QStyle::State_HasFocus;
        DrawLineWidthItem(*p, option.rect, index.data(Qt::UserRole).toInt(), state, option.palette, option.font);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(bar_cmd::kLineWidthComboWidth, kItemHeight);
    }
};

// Searches depth first. A submenu's own commands are tested before its nested menus, so the result
// is the menu that holds the command directly and not one of its parents.
QMenu* submenuHolding(const QList<QAction*>& actions, int commandId) {
    for (QAction* a : actions) {
        QMenu* sub = a->menu();
        if (!sub) continue;
        // Filling comes before the actions are read, so the search does not depend on the user
        // having opened the menu.
        framework::FillMenu(sub);
        for (QAction* item : sub->actions())
            if (!item->menu() && framework::commandIdOf(item) == commandId) return sub;
        if (QMenu* deeper = submenuHolding(sub->actions(), commandId)) return deeper;
    }
    return nullptr;
}

}  // namespace

// Both buttons must be present before either is touched, so the pair never shows two different
// states.
void DrawVoiceButtons(QToolBar* scoreBar, int voice, bool colourMode) {
    QAction* colour = findButton(scoreBar, bar_cmd::kVoiceColour);
    QAction* visibility = findButton(scoreBar, bar_cmd::kVoiceVisibility);
    if (!colour || !visibility) return;
    colour->setIcon(iconOf(DrawVoiceColourFace(voice, scoreBar->font())));
    visibility->setIcon(iconOf(DrawVoiceVisibilityFace(colourMode)));
}

bool DrawPenColorButton(QToolBar* imageBar, const QColor& colour) {
    QAction* pen = findButton(imageBar, bar_cmd::kPenColour);
    if (!pen) return false;
    pen->setIcon(iconOf(DrawPenColourFace(colour)));
    return true;
}

LineWidthCombo::LineWidthCombo(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("LineWidthCombo"));
    setItemDelegate(new LineWidthDelegate(this));
    // addItem stores the width under Qt::UserRole, where the delegate, findData() and
    // currentData() look for it.
    for (int w : kLineWidths) addItem(QString(), w);
    setFixedWidth(bar_cmd::kLineWidthComboWidth);
    setMaxVisibleItems(int(kLineWidths.size()));
    setFocusPolicy(Qt::NoFocus);  // choosing a width leaves the keys with the image
    // Only the first line of the string becomes the tip: "A\nB" would give "A".
    setToolTip(platform::loadQString(kLineWidthTipId).section('\n', 0, 0));
}

// findData() answers -1 for a width outside the list. That clears the selection, and paintEvent()
// then draws the field without a bar or number.
void LineWidthCombo::showWidth(int w) { setCurrentIndex(findData(w)); }

void LineWidthCombo::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // width() here is the class's own method, the chosen line width, which hides QWidget::width().
    // The closed field goes through the same routine as the list items, so both look alike.
    DrawLineWidthItem(p, field, currentIndex() >= 0 ? width() : 0, {}, palette(), font());
}

LineWidthCombo* CreateLineWidthCombo(QToolBar* imageBar) {
    if (!imageBar) return nullptr;
    const QList<QAction*> items = imageBar->actions();
    // kLineWidthButton is a position counted from 0 and not a command id, so the bar needs at
    // least 13 items.
    if (items.size() <= bar_cmd::kLineWidthButton) return nullptr;
    QAction* button = items[bar_cmd::kLineWidthButton];
    auto* combo = new LineWidthCombo(imageBar);
    // The list goes in before the old button is removed, because the button marks the place to
    // insert at.
    QAction* place = imageBar->insertWidget(button, combo);
    framework::setCommandIdOf(place, bar_cmd::kLineWidthCombo);
    place->setToolTip(combo->toolTip());
    imageBar->removeAction(button);
    return combo;
}

bool ClickStatusPane(int paneId, const StatusPaneRoutes& routes, QPoint global) {
    switch (paneId) {
        case cmd::kPanePage:
        case cmd::kPanePosition:
            // The flag is set before the command is posted, so it is already there when the posted
            // command is handled.
            framework::AppStateFlags() |= paneId == cmd::kPanePage ? kGoToFromPagePane : kGoToFromPositionPane;
            routes.post(bar_cmd::kGoTo);
            return true;
        case cmd::kPaneSize:
            // A score sets up its pages; an image, which has no page setup, shows its information.
            if (!routes.send(bar_cmd::kPageSetup)) routes.post(bar_cmd::kImageInformation);
            return true;
        case cmd::kPaneZoom:
            if (!routes.popZoomMenu(global)) platform::MessageBoxById(kNoMenuStringId, platform::MessageIcon::Warning);
            return true;
        default:
            return false;
    }
}

bool PopUpSubmenuHolding(QMenuBar* menuBar, int commandId, QPoint global) {
    QMenu* zoom = menuBar ? submenuHolding(menuBar->actions(), commandId) : nullptr;
    // Also reached with a null menu bar.
    if (!zoom) return false;
    // Shown on its own it still updates its check marks first (aboutToShow).
    zoom->popup(global);
    // popup() returns at once without waiting for a choice, so visibility is what tells whether
    // the menu came up.
    return zoom->isVisible();
}

ControlBars::ControlBars(QObject* parent, QToolBar* scoreBar, QToolBar* imageBar, const std::map<int, QLabel*>& panes,
                         StatusPaneRoutes routes, ActiveView activeView)
    : QObject(parent), m_scoreBar(scoreBar), m_imageBar(imageBar), m_routes(std::move(routes)),
      m_activeView(std::move(activeView)) {
    for (const auto& [id, pane] : panes) {
        // The map is keyed by QObject because eventFilter() receives the watched pane as one.
        m_paneIds[pane] = id;
        pane->installEventFilter(this);
    }
    m_combo = CreateLineWidthCombo(imageBar);
    // Qt emits activated only for a choice by the user. Therefore showWidth(), called from
    // refresh(), does not write the width back into the document.
    if (m_combo) connect(m_combo, &QComboBox::activated, this, &ControlBars::widthChosen);
    refresh();
}

void ControlBars::refresh() {
    framework::DocumentView* active = m_activeView ? m_activeView() : nullptr;
    // With no score active, m_voice keeps the last score's voice, so the buttons do not jump when
    // an image window comes to the front.
    if (auto* score = dynamic_cast<view::CEMFView*>(active))
        if (const model::ScoreModel* m = score->Model()) m_voice = m->m_nVoice;
    const bool colourMode = (platform::programSettings().enfView.u16(0) & kColourModeBits) != 0;
    // Packs everything the two faces depend on into one number: voice from bit 32, colour mode in
    // bit 31, RGB in the low 24 bits. Voice 2 in red with colour mode on gives 0x280FF0000. The
    // starting value of all ones cannot occur, so the first call draws.
    const std::uint64_t voiceKey = std::uint64_t(m_voice & 0xFF) << 32 | std::uint64_t(colourMode) << 31 |
                                   (VoiceFaceColour(m_voice).rgb() & 0xFFFFFFu);
    if (voiceKey != m_voiceKey) {
        m_voiceKey = voiceKey;
        DrawVoiceButtons(m_scoreBar, m_voice, colourMode);
    }

    auto* image = dynamic_cast<imaging::ui::CImageView*>(active);
    imaging::ui::CImageDoc* doc = image ? image->doc() : nullptr;
    const std::uint32_t pen = doc ? doc->GetPenColor() : imaging::ui::kPenBlack;
    // The comparison is made in 64 bits so that the starting value -1 differs from every 32-bit
    // colour.
    if (std::int64_t(pen) != m_penColour) {
        m_penColour = pen;
        // The pen colour holds red in its lowest byte: 0x0000FF becomes QColor(255, 0, 0).
        DrawPenColorButton(m_imageBar, QColor(int(pen & 0xFF), int(pen >> 8 & 0xFF), int(pen >> 16 & 0xFF)));
    }
    if (m_combo) {
        m_combo->setEnabled(doc != nullptr);
        // While the list is dropped down its selection is left alone, or an idle pass would move
        // it under the user's pointer.
        if (doc && !m_combo->view()->isVisible()) m_combo->showWidth(doc->GetLineWidth());
    }
}

void ControlBars::widthChosen(int index) {
    auto* image = dynamic_cast<imaging::ui::CImageView*>(m_activeView ? m_activeView() : nullptr);
    if (!image || !image->doc() || index < 0) return;
    image->doc()->SetLineWidth(m_combo->itemData(index).toInt());
}

bool ControlBars::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::MouseButtonPress) return false;
    auto* press = static_cast<QMouseEvent*>(e);
    auto it = m_paneIds.find(watched);
    if (press->button() != Qt::LeftButton || it == m_paneIds.end()) return false;
    // A disabled pane (no view of its kind) is not clicked.
    if (auto* pane = qobject_cast<QWidget*>(watched); pane && !pane->isEnabled()) return false;
    // True consumes the press; false lets the pane handle it as usual.
    return ClickStatusPane(it->second, m_routes, press->globalPosition().toPoint());
}

}  // namespace app
