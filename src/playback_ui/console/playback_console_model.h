// The Playback Console without its widgets: transport faces, general volume of the output ports
// (with the left and right sides of a stereo port), general transposition, Default, closing, the
// strip pane's rows and the tempo and position. It keeps no document: every action and notice
// works on the current MIDI document, and a switch of documents reloads everything.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "midi/document/mid_doc.h"
#include "playback_ui/console/console_timing.h"
#include "playback_ui/console/strip_pane_model.h"

namespace playback_ui {

inline constexpr int kAllPorts = 255;

struct PortItem {
    std::string name;
    int port = 0;  // kAllPorts for "All devices"
};

class PlaybackConsoleModel : public midi::MidiDocListener {
public:
    PlaybackConsoleModel();
    ~PlaybackConsoleModel() override;
    PlaybackConsoleModel(const PlaybackConsoleModel&) = delete;
    PlaybackConsoleModel& operator=(const PlaybackConsoleModel&) = delete;

    // Reloads every value from the current document and rebuilds the strips.
    void InitControls();
    // Listens to the current document (after a switch of documents).
    void FollowCurrentDocument();
    midi::CMidDoc* ListenedDocument() const { return m_doc; }

    // ---- transport ----
    void Rewind();
    void Stop();
    void Play();
    int StopFace() const { return m_stopFace; }
    int PlayFace() const { return m_playFace; }
    bool Playing() const { return m_playing; }

    // ---- general transposition (-24..24) ----
    void SetGeneralTransposition(int semitones);
    int GeneralTransposition() const { return m_transposition; }

    // ---- general volume ----
    void RefillPortList();
    const std::vector<PortItem>& PortItems() const { return m_ports; }
    void SelectPort(int port);
    int SelectedPort() const { return m_port; }
    void ClickLeft();
    void ClickRight();
    void LeftOnly();
    void RightOnly();
    void OnVolumeScroll(int code, int position);
    void SetGeneralVolume(int level);
    int GeneralVolume() const { return m_volume; }
    std::string VolumeText() const { return std::to_string(m_volume) + "%"; }
    bool LeftChecked() const { return m_left; }
    bool RightChecked() const { return m_right; }
    bool SidesEnabled() const { return m_sidesEnabled; }

    // ---- the rest ----
    // Set Instrument: the Instrument Settings dialog for every port and bank.
    bool EditInstrumentSettings();
    void Default();
    // Closing: an unlinked document is converted into a score when `convert` (the Close button,
    // Esc in the console, the console command); Esc in the strip pane does not convert.
    void Close(bool convert);
    ConsoleTiming& Timing() { return m_timing; }
    StripPaneModel& Pane() { return m_pane; }

    // Told when the shown values other than the strips' changed; the pane has its own.
    std::function<void()> onChanged;
    // Told when another document became current: the widgets reload once the current action is over.
    std::function<void()> onDocumentSwitched;
    // Told after Close.
    std::function<void()> onClosed;
    // Told when the current document is emptied (its window closed, its score closed).
    std::function<void()> onDocumentEmptied;

    void OnConsoleNotice(int kind, int hint, std::int64_t value) override;

private:
    void showTransport();
    void showGeneralVolume();
    void changed() {
        if (onChanged) onChanged();
    }

    midi::CMidDoc* m_doc = nullptr;
    int m_docObserver = 0;
    StripPaneModel m_pane;
    ConsoleTiming m_timing;
    std::vector<PortItem> m_ports;
    int m_port = kAllPorts;
    int m_volume = 100;
    bool m_left = true;
    bool m_right = true;
    bool m_sidesEnabled = false;
    int m_transposition = 0;
    int m_stopFace = 0;
    int m_playFace = 0;
    bool m_playing = false;
    bool m_paused = false;
};

// The spring-loaded tempo of the Mini Console: the speed word for a slider at `aim` (0..100, rest
// 50), or 0 when the slider is already there.
std::uint32_t SpringTempoWord(int aim);

class MiniConsoleModel {
public:
    // SB_THUMBTRACK aims at the position, SB_THUMBPOSITION (the release) at 50.
    void OnSliderScroll(int code, int position);
    int SliderPosition() const { return m_position; }
    // Faces from the current document's transport.
    void OnPlayState();
    int StopFace() const { return m_stopFace; }
    int PlayFace() const { return m_playFace; }

private:
    int m_position = 50;
    int m_stopFace = 0;
    int m_playFace = 0;
};

}  // namespace playback_ui
