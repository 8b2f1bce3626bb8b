// A velocity ramp in a score's MIDI: a pseudo-event laid by a Crescendo or Decrescendo word. From
// its tick over its length it moves the velocities of every voice's notes from its start level to
// its end level (VelocityNeutral leaves a velocity as it is).
#pragma once

#include <cstdint>

#include "conversion/midi_link/score_link_event.h"

namespace conversion {

class CDynamicRampEvent final : public midi::MidiImage<CDynamicRampEvent, midi::CMidiEvent> {
public:
    CDynamicRampEvent(int startLevel, int endLevel, std::int32_t length)
        : MidiImage(kDynamicRampType), m_startLevel(static_cast<std::uint8_t>(startLevel)),
          m_endLevel(static_cast<std::uint8_t>(endLevel)), m_length(length) {}

    int GetSize() const override { return static_cast<int>(sizeof(*this)); }
    bool IsPlayable() const override { return false; }

    int GetStartLevel() const { return m_startLevel; }
    int GetEndLevel() const { return m_endLevel; }
    std::int32_t GetLength() const { return m_length; }
    void SetLength(std::int32_t length) { m_length = length; }

    // Rewrites the velocities of the note-ons from the ramp's tick to its end: the level reaches
    // the end level at the last note that starts within the ramp; velocity = current velocity +
    // level - 85 within 0..127, copied to the note-off. Each link event passed has its hairpin
    // mask's four voice bits set; reset only clears them (every level is then 85). Nothing without
    // a track or with a length of 0 or less.
    void ApplyRamp(bool reset);

private:
    std::uint8_t m_startLevel;
    std::uint8_t m_endLevel;
    std::int32_t m_length;
};

CDynamicRampEvent* AsDynamicRampEvent(midi::CMidiEvent* event);

}  // namespace conversion
