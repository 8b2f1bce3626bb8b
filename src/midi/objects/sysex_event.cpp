/*
 * Builds and copies system-exclusive events, whose bytes need memory of their own. Running out of
 * memory while copying never leaves as an exception: a clone comes back null and an assignment
 * false, so callers have to check both results.
 */
#include "midi/objects/sysex_event.h"

#include <new>

namespace midi {

CMidiSysEx::CMidiSysEx(std::span<const std::uint8_t> bytes) : CMidiEvent(0xF0) { m_data.assign(bytes); }

CMidiObject* CMidiSysEx::CloneObject() const {
    try {
        return cloneAs(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;  // no image without its own copy of the data
    }
}

bool CMidiSysEx::AssignObject(const CMidiObject& from) {
    try {
        return assignAs(*this, from);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

CMidiSystemEvent::CMidiSystemEvent(std::uint8_t status, int byte1, int byte2)
    : CMidiEvent(status), m_byte1(static_cast<std::uint8_t>(byte1)), m_byte2(static_cast<std::uint8_t>(byte2)) {}

}  // namespace midi
