// What the "MIDI To ENF" options dialog shows and allows, as plain data: the options, which
// controls are enabled, the duration label and the systems-per-page choices. The dialog widget
// only mirrors this state; every rule lives here so it runs without a display.
#pragma once

#include <string>

#include "conversion/midi_to_score/conversion_options.h"

namespace conversion::midi_to_score {

// The voice count the next dialog starts with: 2 until a dialog was accepted, then its choice.
int rememberedMaxVoices();
void rememberMaxVoices(int voices);

class OptionsDialogState {
public:
    // A dialog for a document with one track or several, offering `maxSystemsPerPage` systems
    // per page; smoothing and beat division preset by the caller.
    OptionsDialogState(bool singleTrack, int maxSystemsPerPage, bool smoothVoices = true, bool divideByBeats = true);

    const MidiToScoreOptions& options() const { return m_o; }

    // "By MIDI &Channel" applies to single-track files only.
    bool byChannelEnabled() const { return m_singleTrack; }
    // The grids and the end mode are chosen unless "&None" is checked.
    bool gridsEnabled() const { return !m_o.none; }
    // Shorten, lengthen and justify apply to lengths from the durations.
    bool lengthChoiceEnabled() const { return gridsEnabled() && m_o.endMode == NoteEndMode::Lengths; }
    // The duration grid's label: "NoteOff" or "NoteDuration".
    std::string durationLabel() const;
    int maxSystemsPerPage() const { return m_maxSystems; }

    void setSmoothVoices(bool on) { m_o.smoothVoices = on; }
    void setDivideByBeats(bool on) { m_o.divideByBeats = on; }
    void setByChannel(bool on) { m_o.byChannel = on && m_singleTrack; }
    void setNone(bool on) { chooseNone(m_o, on); }
    void setNoteOnGrid(int index) { chooseNoteOnGrid(m_o, index); }
    void setDurationGrid(int index) { chooseDurationGrid(m_o, index); }
    void setMaxVoices(int voices);
    void setEndMode(NoteEndMode mode) { m_o.endMode = mode; }
    void setLengthAdjust(LengthAdjust a) { m_o.lengthAdjust = a; }
    // 0 automatic; out-of-range values are clamped to the choices.
    void setMeasuresPerSystem(int m);
    void setSystemsPerPage(int s);

    // OK: the voice count becomes the next dialog's default.
    void accept() const { rememberMaxVoices(m_o.maxVoices); }

private:
    MidiToScoreOptions m_o;
    bool m_singleTrack = false;
    int m_maxSystems = 0;
};

constexpr int kMaxMeasuresPerSystemChoice = 6;

}  // namespace conversion::midi_to_score
