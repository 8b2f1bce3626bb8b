// The eleven symbol palettes as floating tool windows of the main window: grids of buttons whose
// faces are drawn from the music font at the screen's scale. A press selects the button's command
// in the palette state; the state's rules check, enable and release the buttons. The windows are
// the palette state's bar host.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>

#include "view/palette_manager.h"

class QToolButton;
class QGridLayout;

namespace view {

class CSymbolPaletteBar : public QWidget {
    Q_OBJECT
public:
    CSymbolPaletteBar(int index, QWidget* mainWindow);

    int Index() const { return m_index; }
    int Columns() const { return m_columns; }
    // Lays the shown buttons out in rows of `columns` (at least 1).
    void SetColumns(int columns);
    QToolButton* Button(int command) const;
    void SetButtonVisible(int command, bool visible);

Q_SIGNALS:
    // A button that is no palette command (Edit Shape) was pressed.
    void otherCommand(int id);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    // The faces are drawn when the bar first shows: most bars stay hidden, and drawing all eleven
    // bars' faces was a large part of a start-up.
    void showEvent(QShowEvent* e) override;

private:
    void relayoutButtons();
    void setFaces();
    void showFaces(const QImage& faces);
    std::vector<int> commands() const;

    int m_index;
    qreal m_dpr;
    bool m_facesDrawn = false;
    int m_columns = 2;
    QGridLayout* m_grid;
    std::vector<std::pair<int, QToolButton*>> m_buttons;
    std::vector<char> m_hidden;  // by the palette state, in the buttons' order
    bool m_laidOut = false;
};

class PaletteBarWindows : public PaletteBarHost {
public:
    // Makes the eleven bars over the main window (hidden) and becomes the palette state's host.
    explicit PaletteBarWindows(QWidget* mainWindow, PaletteManager& manager = paletteManager());
    ~PaletteBarWindows() override;

    CSymbolPaletteBar* Bar(int index) const { return m_bars[std::size_t(index)]; }
    // The active view gets the keys back after every palette click.
    void SetFocusTarget(std::function<void()> focus) { m_focus = std::move(focus); }
    void SetOtherCommandHandler(std::function<void(int)> handler) { m_other = std::move(handler); }

    bool IsBarVisible(int bar) override;
    void ShowBar(int bar, bool show) override;
    platform::Rect BarFrameRect(int bar) override;
    void FloatBar(int bar, platform::Point topLeft) override;
    void SetBarColumns(int bar, int columns) override;
    void SetButtonVisible(int bar, int command, bool visible) override;
    void SetButtonStyle(int bar, int command, bool checked, bool enabled) override;
    platform::Rect WorkArea() override;
    bool ShiftCtrlBeep() override;

    void ButtonPressed(int command);
    void ShowContextMenu(int bar, QPoint globalPos);

private:
    PaletteManager& m_manager;
    // The main window owns the bars and may delete them first, at exit.
    std::array<QPointer<CSymbolPaletteBar>, kPaletteBarCount> m_bars{};
    std::function<void()> m_focus;
    std::function<void(int)> m_other;
    int m_menuDepth = 0;
};

// The bars are placed from their stored layout when the first score view opens, and their layout
// is kept and the bars hidden when the last one closes.
void ScoreViewOpened();
void ScoreViewClosed();

// Where the bars keep the pictures of their faces between runs (the program's cache folder), and
// how they put off the check of a kept picture until the main window has been painted: the faces
// are drawn again then, shown if they differ and kept. Without a folder every face is drawn.
void KeepPaletteFaces(const QString& folder, std::function<void(std::function<void()>)> later);

// The bars of the program, when the main window made them.
PaletteBarWindows* paletteBars();
void setPaletteBars(PaletteBarWindows* bars);

}  // namespace view
