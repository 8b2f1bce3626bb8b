// The main window: a multiple-document area with the program's menus, its eight control bars in
// the layout of the active kind of document, the status bar, and the receiver of the MIDI clock's
// messages. Commands of menus, toolbars and accelerators go along the chain active view, its
// document, its frame, this window, the application.
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <map>
#include <vector>

class QMenu;

#include "app/bar_contexts.h"
#include "app/frame_window.h"
#include "app/playback_router.h"
#include "framework/command_target.h"

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;
class QToolBar;

namespace framework {
class ChildFrame;
class CommandActions;
class Document;
class View;
}  // namespace framework

namespace app {

class ControlBars;
class ScoreApp;
class SubsystemServices;

class MainFrame : public QMainWindow, public FrameWindow, public BarHost, public framework::CommandTarget {
    Q_OBJECT
public:
    MainFrame(ScoreApp& app, SubsystemServices& services);
    ~MainFrame() override;

    // Creates the bars and applies the saved layout; false when a bar cannot be made.
    bool create();

    // Puts a view of the document into a new (hidden) child frame: the templates' frame factories
    // call this.
    framework::ChildFrame* createChildFrame(framework::Document& doc, framework::View* view);
    // Takes a frame of a document's own class, made on mdiArea().
    framework::ChildFrame* adoptChildFrame(framework::ChildFrame* frame);
    QMdiArea* mdiArea() const { return m_mdi; }
    framework::ChildFrame* activeChildFrame() const;

    std::vector<framework::CommandTarget*> commandChain() const;
    bool routeCommand(int id);
    framework::CommandUpdate updateCommand(int id);
    // The idle pass: toolbar buttons and status panes take their commands' states.
    void updateIdle();

    BarContexts& barContexts() { return m_contexts; }
    QToolBar* toolBar(int id) const;
    void SaveBarStateById(std::uint32_t sectionId);
    void LoadBarStateById(std::uint32_t sectionId);

    // FrameWindow
    QObject* windowObject() override { return this; }
    framework::DocumentView* activeView() const override;
    QObject* controlBar(int id) const override;
    void switchBarContext(int context, bool force) override { m_contexts.SwitchBarContext(context, force); }
    void setDocType(unsigned kind) override {
        m_contexts.SetDocType(kind);
        showMenusFor(kind);
    }
    // The menu bar of a window kind (1 score, 2 MIDI, 4 image; anything else the main menu).
    void showMenusFor(unsigned kind);
    void setStatusText(int paneId, const QString& text) override;
    void showWindow() override;
    void bringToFront() override;
    void recentFilesChanged() override {}
    void closeWindow() override { close(); }
    bool translateAccelerator(QKeyEvent* e) override;
    bool sendKeyToActiveView(QKeyEvent* e) override;
    framework::DocumentView* openScoreWindow(framework::Document& doc) override;

    // BarHost
    QByteArray saveDockState() override;
    void restoreDockState(const QByteArray& state) override;
    void showBar(Bar bar, bool visible) override;
    void dockTextRightOfScore() override;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QToolBar* makeToolBar(int id, std::uint32_t titleId, Qt::ToolBarArea area);
    QWidget* barWidget(Bar bar) const;
    void createStatusBar();
    void registerCommands();
    void toggleBar(Bar bar);
    void onSubWindowActivated(QMdiSubWindow* w);
    void onChildFrameDestroyed();
    void resetWindowAndPalettes();
    void resetToolsAndPalettes();
    void placeOnWorkArea();
    void updateTitle();
    // Keeps the window, frame included, and its document windows on the work area.
    void fitIntoWorkArea();
    // The Window menu ends with the open windows, the active one checked.
    void listWindowsIn(QMenu* menu);

    ScoreApp& m_app;
    SubsystemServices& m_services;
    QMdiArea* m_mdi = nullptr;
    framework::CommandActions* m_actions = nullptr;
    std::map<unsigned, std::vector<QMenu*>> m_menus;  // built on first use, by window kind
    unsigned m_menuKind = 0;
    std::map<int, QToolBar*> m_toolBars;
    QLabel* m_message = nullptr;
    std::map<int, QLabel*> m_panes;
    std::map<int, QString> m_paneTexts;
    QTimer* m_idle = nullptr;
    bool m_firstShown = false;
    ControlBars* m_controlBars = nullptr;  // the voice, pen and width faces, the pane clicks
    bool m_placedByFrame = false;  // checked once the window is first shown
    // Moves and resizes after the first show that may bring the window manager's frame.
    static constexpr int kFrameChecks = 8;
    int m_frameChecks = 0;
    BarContexts m_contexts{*this};
    PlaybackRouter m_playback;
};

}  // namespace app
