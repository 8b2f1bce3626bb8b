/*
 * Holds the dialog's starting values and keeps each numeric choice within its range. The voice
 * count is the one choice that outlives a dialog: the constructor reads it from a process-wide
 * variable, and accepting writes it back.
 */
#include "conversion/midi_to_score/options_dialog_state.h"

#include <algorithm>

#include "platform/strings.h"

namespace conversion::midi_to_score {
namespace {

constexpr int kDefaultVoices = 2;
constexpr std::uint32_t kNoteOffLabel = 24617;
constexpr std::uint32_t kNoteDurationLabel = 24618;

// Process-wide, as the choice outlives one conversion; only the UI thread converts.
int g_maxVoices = kDefaultVoices;

}  // namespace

int rememberedMaxVoices() { return g_maxVoices >= 1 && g_maxVoices <= kMaxVoices ? g_maxVoices : kDefaultVoices; }

// An out-of-range count falls back to 2 here, whereas setMaxVoices takes the nearest limit: 9 is
// remembered as 2 but set as 4.
void rememberMaxVoices(int voices) { g_maxVoices = voices >= 1 && voices <= kMaxVoices ? voices : kDefaultVoices; }

// The "nothing to offer" value of -1 becomes 0 systems, leaving only the automatic choice and
// keeping the bounds in setSystemsPerPage in order.
OptionsDialogState::OptionsDialogState(bool singleTrack, int maxSystemsPerPage, bool smoothVoices, bool divideByBeats)
    : m_singleTrack(singleTrack), m_maxSystems(std::max(0, maxSystemsPerPage)) {
    m_o.noteOnGrid = m_o.durationGrid = kGridDefault;
    m_o.tuplets = false;
    m_o.none = false;
    m_o.endMode = NoteEndMode::NoteOffs;
    m_o.lengthAdjust = LengthAdjust::Justify;
    m_o.smoothVoices = smoothVoices;
    m_o.divideByBeats = divideByBeats;
    m_o.byChannel = singleTrack;
    m_o.maxVoices = rememberedMaxVoices();
    m_o.measuresPerSystem = 0;
    m_o.systemsPerPage = 0;
}

std::string OptionsDialogState::durationLabel() const {
    return platform::loadString(m_o.endMode == NoteEndMode::Lengths ? kNoteDurationLabel : kNoteOffLabel);
}

void OptionsDialogState::setMaxVoices(int voices) { m_o.maxVoices = std::clamp(voices, 1, kMaxVoices); }

void OptionsDialogState::setMeasuresPerSystem(int m) { m_o.measuresPerSystem = std::clamp(m, 0, kMaxMeasuresPerSystemChoice); }

void OptionsDialogState::setSystemsPerPage(int s) { m_o.systemsPerPage = std::clamp(s, 0, m_maxSystems); }

}  // namespace conversion::midi_to_score
