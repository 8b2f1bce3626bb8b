// The main window's own control bars: the score toolbar's voice buttons, the image toolbar's
// line-width list and pen-colour button, and the status bar's panes that open dialogs and menus
// when clicked.
#pragma once

#include <QComboBox>
#include <QObject>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <map>

class QLabel;
class QMenuBar;
class QToolBar;

namespace framework {
class DocumentView;
}

namespace app {

// Command and control ids of the bars.
namespace bar_cmd {
inline constexpr int kVoiceColour = 32839;
inline constexpr int kVoiceVisibility = 33189;
inline constexpr int kPenColour = 33173;
inline constexpr int kLineWidthCombo = 19;
inline constexpr int kLineWidthButton = 12;  // the image toolbar's item the list replaces
inline constexpr int kLineWidthComboWidth = 80;
inline constexpr int kGoTo = 32876;
inline constexpr int kPageSetup = 32818;
inline constexpr int kImageInformation = 32815;
inline constexpr int kZoomFirst = 270;  // a command of the Zoom submenu
}  // namespace bar_cmd

// The Go To dialog's starting field, set by a click in the page or the position pane.
inline constexpr std::uint32_t kGoToFromPagePane = 0x200;
inline constexpr std::uint32_t kGoToFromPositionPane = 0x300;

// Redraws the faces of Voice Color and Voice Visibility; nothing when either button is missing.
void DrawVoiceButtons(QToolBar* scoreBar, int voice, bool colourMode);
// Redraws the face of the pen-colour button; false when the button is missing.
bool DrawPenColorButton(QToolBar* imageBar, const QColor& colour);

// The image editor's brush and line width: an owner-drawn list of the widths, each shown as a bar.
class LineWidthCombo : public QComboBox {
public:
    explicit LineWidthCombo(QWidget* parent = nullptr);
    int width() const { return currentData().toInt(); }
    // Selects the item of `width`; none when the list does not hold it.
    void showWidth(int width);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Puts the list in place of the image toolbar's line-width button; null when the bar has no such
// item.
LineWidthCombo* CreateLineWidthCombo(QToolBar* imageBar);

// What a click in a status pane does; `send` answers whether a window handled the command.
struct StatusPaneRoutes {
    std::function<bool(int)> send;
    std::function<void(int)> post;
    // Pops the Zoom submenu up at a screen point; false when the menu cannot be found or shown.
    std::function<bool(QPoint)> popZoomMenu;
};
// Acts on a left click in pane `paneId`; false when the pane does nothing of its own.
bool ClickStatusPane(int paneId, const StatusPaneRoutes& routes, QPoint global);

// Finds the submenu of the menu bar that holds `commandId`, and shows it at `global` after its
// items took their states; false when there is none.
bool PopUpSubmenuHolding(QMenuBar* menuBar, int commandId, QPoint global);

// Keeps the bars' faces in step with the active view (called on the idle pass and after commands)
// and routes the clicks of the status panes.
class ControlBars : public QObject {
public:
    using ActiveView = std::function<framework::DocumentView*()>;
    ControlBars(QObject* parent, QToolBar* scoreBar, QToolBar* imageBar, const std::map<int, QLabel*>& panes,
                StatusPaneRoutes routes, ActiveView activeView);

    // Redraws what changed: the voice faces (voice of the active score, colour mode, voice
    // colours), the pen face and the list's width (the active image view's document).
    void refresh();
    LineWidthCombo* lineWidthCombo() const { return m_combo; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void widthChosen(int index);

    QToolBar* m_scoreBar;
    QToolBar* m_imageBar;
    std::map<QObject*, int> m_paneIds;
    StatusPaneRoutes m_routes;
    ActiveView m_activeView;
    LineWidthCombo* m_combo = nullptr;
    int m_voice = 1;
    std::uint64_t m_voiceKey = ~std::uint64_t(0);
    std::int64_t m_penColour = -1;
};

}  // namespace app
