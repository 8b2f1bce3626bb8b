// The channel messages (status 0xA0-0xE0) and their common base.
//
// A channel event carries a channel slot (0-15) instead of a MIDI channel: the slot indexes the
// 16 channel keys of its track, which map it to an output port and MIDI channel. Outside any
// track the slot is the MIDI channel itself. Notes (status 0x80/0x90) share this base.
#pragma once

#include "midi/objects/midi_event.h"

namespace midi {

class CMidiChannelEvent : public CMidiEvent {
public:
    CMidiChannelEvent(std::uint8_t status, int slot, int data1, int data2);

    int GetChannelSlot() const override { return m_slot; }
    std::uint16_t GetChannelKey() const override;
    void SetChannel(int slot) override;
    // status | MIDI channel, data bytes, port in the top byte.
    std::uint32_t GetShortMessage(int which = 0) const override;
    // Slot from bits 0-3, data from bits 8-15 (and 16-23 for two-byte kinds); true when bits
    // 4-7 are the event's status nibble.
    bool SetFromShortMessage(std::uint32_t word) override;
    int GetSize() const override { return 30; }
    bool ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) override;
    bool WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int pass) const override;
    std::string GetKindText() const override;
    std::string GetChannelText() const override;
    std::string GetParam1Text() const override;
    std::string GetParam2Text() const override;
    std::string GetColumnLabel(int column) const override;
    std::int32_t GetColumnValue(int column) const override;
    bool IsValidColumnText(int column, std::string_view text) const override;
    bool IsValidColumnValue(int column, std::int32_t value) const override;
    // Column 1 is entered as 1-16.
    int SetColumnText(int column, std::string_view text) override;
    int SetColumnValue(int column, std::int32_t value) override;
    // The MIDI channel the event is written and played on (from its track's channel key).
    int GetMidiChannel() const { return GetChannelKey() & 0x0F; }

    std::uint8_t GetData1() const { return m_data1; }
    std::uint8_t GetData2() const { return m_data2; }
    void SetData1(int v) { m_data1 = static_cast<std::uint8_t>(v & 0x7F); }
    void SetData2(int v) { m_data2 = static_cast<std::uint8_t>(v & 0x7F); }
    // Program change and channel pressure carry one data byte, the others two.
    bool HasTwoDataBytes() const { return (m_status & 0xF0) != 0xC0 && (m_status & 0xF0) != 0xD0; }

protected:
    CMidiChannelEvent(std::uint8_t status, int slot, int data1, int data2, std::int32_t time, int track, ListKey key) noexcept
        : CMidiEvent(status, time, track, key), m_slot(static_cast<std::uint8_t>(slot & 0x0F)),
          m_data1(static_cast<std::uint8_t>(data1 & 0x7F)), m_data2(static_cast<std::uint8_t>(data2 & 0x7F)) {}

    // status | channel, port << 24 of the event's channel key.
    std::uint32_t channelWordBase() const;

    std::uint8_t m_slot;
    std::uint8_t m_data1;
    std::uint8_t m_data2;
};

class CMidiPolyPressure : public MidiImage<CMidiPolyPressure, CMidiChannelEvent> {
public:
    explicit CMidiPolyPressure(int slot = 0, int key = 60, int pressure = 0)
        : MidiImage(0xA0, slot, key, pressure) {}
    int GetPressureKey() const { return m_data1; }
    int GetPressure() const { return m_data2; }
    bool MatchesKindMask(std::uint32_t mask) const override { return (mask & kKindPolyPressure) != 0; }
};

class CMidiControlChange : public MidiImage<CMidiControlChange, CMidiChannelEvent> {
public:
    explicit CMidiControlChange(int slot = 0, int controller = 0, int value = 0)
        : MidiImage(0xB0, slot, controller, value) {}
    int GetController() const { return m_data1; }
    int GetValue() const { return m_data2; }
    void SetValue(int value) { SetData2(value); }
    bool IsController(int controller) const override { return m_data1 == controller; }
    bool MatchesKindMask(std::uint32_t mask) const override { return (mask & kKindControlChange) != 0; }
    // Another control change of the same controller and channel slot.
    bool IsSameKind(const CMidiEvent& other) const override;
};

class CMidiProgramChange : public MidiImage<CMidiProgramChange, CMidiChannelEvent> {
public:
    explicit CMidiProgramChange(int slot = 0, int program = 0) : MidiImage(0xC0, slot, program, 0) {}
    int GetProgram() const { return m_data1; }
    void SetProgram(int program) { SetData1(program); }
    bool IsProgramChange() const override { return true; }
    bool MatchesKindMask(std::uint32_t mask) const override { return (mask & kKindProgramChange) != 0; }
    // Another program change of the same channel slot.
    bool IsSameKind(const CMidiEvent& other) const override;
};

class CMidiChannelPressure : public MidiImage<CMidiChannelPressure, CMidiChannelEvent> {
public:
    explicit CMidiChannelPressure(int slot = 0, int pressure = 0) : MidiImage(0xD0, slot, pressure, 0) {}
    int GetPressure() const { return m_data1; }
    bool MatchesKindMask(std::uint32_t mask) const override { return (mask & kKindChannelPressure) != 0; }
};

class CMidiPitchBend : public MidiImage<CMidiPitchBend, CMidiChannelEvent> {
public:
    explicit CMidiPitchBend(int slot = 0, int lsb = 0, int msb = 0) : MidiImage(0xE0, slot, lsb, msb) {}
    int GetValue() const { return m_data1 + 128 * m_data2; }  // 0..16383
    void SetValue(int value) {
        SetData1(value & 0x7F);
        SetData2((value >> 7) & 0x7F);
    }
    bool MatchesKindMask(std::uint32_t mask) const override { return (mask & kKindPitchBend) != 0; }
};

}  // namespace midi
