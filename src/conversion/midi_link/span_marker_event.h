// The two ends of a hairpin in a score's MIDI: pseudo-events that rewrite the velocities of the
// notes of their voice between them, from the level at the start to the level at the end. A level
// of VelocityNeutral leaves a velocity as it is.
#pragma once

#include <cstdint>

#include "conversion/midi_link/score_link_event.h"

namespace conversion {

inline constexpr int kVelocityNeutral = 85;

class CSpanMarkerEvent final : public midi::MidiImage<CSpanMarkerEvent, midi::CMidiEvent> {
public:
    CSpanMarkerEvent(bool start, int voice, std::uint16_t spanId, int value)
        : MidiImage(start ? kSpanStartType : kSpanEndType), m_value(static_cast<std::uint8_t>(value)),
          m_start(start), m_spanId(spanId), m_voice(static_cast<std::uint8_t>(voice)) {}

    int GetSize() const override { return static_cast<int>(sizeof(*this)); }
    bool IsPlayable() const override { return false; }
    std::uint8_t GetVoice() const override { return m_voice; }

    bool IsStart() const { return m_start; }
    bool IsEnd() const { return !m_start; }
    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = static_cast<std::uint8_t>(value); }
    std::uint16_t GetSpanId() const { return m_spanId; }
    CSpanMarkerEvent* GetSpanPartner() const { return m_partner; }
    void SetSpanPartner(CSpanMarkerEvent* partner) { m_partner = partner; }
    // Ticks to the partner; INT_MAX without one.
    std::int32_t PartnerDistance() const;

    // Rewrites the velocities of the voice's note-ons from this marker to its partner (both in
    // the track): the level runs from this end's value to the partner's, measured from the first
    // note to the last one before the partner; velocity = base + level - 85 within 0..127, the
    // base being the note's release velocity. With reset every level is 85. Each link event
    // passed gets `flagBit` in its hairpin mask (cleared on reset). Nothing when both ends lie on
    // one tick.
    void ApplySpan(std::uint8_t flagBit, bool reset);

private:
    CSpanMarkerEvent* m_partner = nullptr;
    std::uint8_t m_value;
    bool m_start;
    std::uint16_t m_spanId;
    std::uint8_t m_voice;
};

CSpanMarkerEvent* AsSpanMarkerEvent(midi::CMidiEvent* event);

}  // namespace conversion
