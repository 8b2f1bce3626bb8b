// CPlaybackConsoleDlg: the Playback Console window, a frameless tool window dragged by its body
// whose height alone can change. Transport, play position, tempo, general volume of the output
// ports, general transposition and the strip pane, all over PlaybackConsoleModel, which acts on the
// current MIDI document. There is at most one; ShowPlaybackConsole creates and closes it.
#pragma once

#include <QWidget>
#include <memory>

#include "playback_ui/console/playback_console_model.h"

class QLabel;
class QPushButton;

namespace playback_ui {

class CBitmapPushButton;
class CConsoleScrollBar;
class CConsoleTrackStripDlg;
class CVLComboBox;
class CVLScrollBar;

// Control ids of the console.
enum ConsoleControl : int {
    kIdVolumeBar = 20888,
    kIdTempoBar = 20889,
    kIdPositionBar = 21103,
    kIdRewind = 20983,
    kIdStop = 20984,
    kIdPlay = 20985,
    kIdClose = 20991,
    kIdDefault = 20994,
    kIdLeft = 20992,
    kIdRight = 20993,
    kIdTransposition = 21129,
    kIdPortList = 21131,
    kIdSetInstrument = 21032,
    kIdVolumeText = 1118,
    kIdTempoText = 1125,
    kIdPositionText = 1128,
};

class CPlaybackConsoleDlg : public QWidget {
public:
    explicit CPlaybackConsoleDlg(QWidget* mainWindow);
    ~CPlaybackConsoleDlg() override;

    PlaybackConsoleModel& Model() { return m_model; }
    CConsoleTrackStripDlg* Pane() const { return m_pane; }
    // Reloads every control from the current document and rebuilds the strips.
    void InitControls();
    // Closing is under way: a further close request is ignored.
    void SetClosing() { m_closing = true; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void build();
    void showValues();
    void fitHeight();
    int consoleWidth() const;
    void savePosition();
    void moveToSavedPosition();

    PlaybackConsoleModel m_model;
    QWidget* m_main;
    CConsoleTrackStripDlg* m_pane = nullptr;
    CVLScrollBar* m_volumeBar = nullptr;
    CVLScrollBar* m_tempoBar = nullptr;
    CConsoleScrollBar* m_positionBar = nullptr;
    CVLComboBox* m_transposition = nullptr;
    CVLComboBox* m_ports = nullptr;
    QPushButton* m_left = nullptr;
    QPushButton* m_right = nullptr;
    QLabel* m_volumeText = nullptr;
    QLabel* m_tempoText = nullptr;
    QLabel* m_positionText = nullptr;
    CBitmapPushButton* m_rewind = nullptr;
    CBitmapPushButton* m_stop = nullptr;
    CBitmapPushButton* m_play = nullptr;
    std::vector<QWidget*> m_headers;
    int m_headerBottom = 0;
    // Pixels the port list is widened by to show the built-in synthesiser's name; the panels right
    // of it move along and the console is as much wider.
    int m_portRoom = 0;
    bool m_initialised = false;
    bool m_closing = false;
    enum class Drag { None, Move, Height } m_drag = Drag::None;
    QPoint m_dragOrigin;
    int m_dragHeight = 0;
};

// Opens the console over the main window (show) or closes it; closing with `convert` turns an
// unlinked MIDI document into a score. Null when none is open.
CPlaybackConsoleDlg* ShowPlaybackConsole(QWidget* mainWindow, bool show, bool convert);
CPlaybackConsoleDlg* PlaybackConsole();
// The console command of a MIDI or score window: opens the console, or closes it with conversion.
void ToggleConsole(QWidget* mainWindow);

}  // namespace playback_ui
