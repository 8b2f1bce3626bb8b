// The data bytes of system-exclusive and meta events: up to 4 bytes inline in the event, longer
// data in a block the event owns. Copies duplicate the block, so every image owns its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "midi/objects/midi_event.h"

namespace midi {

class EventData {
public:
    static constexpr int kInlineBytes = 4;

    EventData() = default;
    EventData(const EventData& other);  // throws std::bad_alloc when the block cannot be copied
    EventData& operator=(const EventData& other);
    EventData(EventData&&) noexcept = default;
    EventData& operator=(EventData&&) noexcept = default;

    // Replaces the data with `length` zero bytes; false (data unchanged) when the block cannot be
    // allocated or the length is negative.
    bool allocate(int length);
    bool assign(std::span<const std::uint8_t> bytes);
    void clear();

    int length() const { return m_length; }
    bool isOutside() const { return m_outside != nullptr; }
    const std::uint8_t* data() const;  // null when empty
    std::uint8_t* data();
    std::span<const std::uint8_t> bytes() const { return {data(), static_cast<std::size_t>(m_length)}; }

private:
    std::int32_t m_length = 0;
    std::unique_ptr<std::uint8_t[]> m_outside;
    std::array<std::uint8_t, kInlineBytes> m_inline{};
};

// The base of the events that carry data bytes.
class CMidiDataEvent : public CMidiEvent {
public:
    using CMidiEvent::CMidiEvent;

    bool AllocateData(int length) override { return m_data.allocate(length); }
    int GetDataLength() const override { return m_data.length(); }
    int GetAllocatedLength() const override { return m_data.isOutside() ? m_data.length() : 0; }
    const std::uint8_t* GetAllocatedData() const override { return m_data.isOutside() ? m_data.data() : nullptr; }
    void FreeData() override { m_data.clear(); }
    const std::uint8_t* GetData() const override { return m_data.data(); }
    std::uint8_t* GetWritableData() { return m_data.data(); }
    bool SetData(std::span<const std::uint8_t> bytes) { return m_data.assign(bytes); }

protected:
    EventData m_data;
};

}  // namespace midi
