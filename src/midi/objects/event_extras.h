// The fields of an event that most events leave at their defaults: the parent (the score-link
// event it was made from), its entry in the selection list, its score-record offset and the note
// fields a score sets (voice, accent, release velocity).
//
// A file read makes millions of events and none of them has a parent, a selection or a voice, so
// an event holds only a 24-bit index into this table, 0 while all of these are at their defaults:
// a note read from a file takes 32 bytes. Records live in fixed chunks that never move, so reading
// one takes no lock (and no call: every parent and time lookup reads one). Free records are
// marked in a map and handed out 64 at a time in index order, so that a thread locks only every
// 64th time and a rebuilt sequence's records lie together however the old ones were freed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "midi/objects/midi_types.h"

namespace midi {

class CMidiEvent;

struct EventExtras {
    CMidiEvent* parent = nullptr;
    ListKey selectionKey = kNoKey;
    std::int16_t scoreOffset = 0;
    std::uint8_t releaseVelocity = 120;
    std::uint8_t voice = kNoVoice;
    std::uint8_t accentPercentage = 0;
};

namespace event_extras {

// Indexes fit in 24 bits; index 0 means "no record".
inline constexpr std::uint32_t kChunkBits = 12;
inline constexpr std::uint32_t kChunkRecords = 1u << kChunkBits;
inline constexpr std::uint32_t kMaxChunks = 1u << 12;

// Defaults, for events without a record.
inline constexpr EventExtras kDefaults{};

// A new record holding `value`; throws std::bad_alloc when memory or indexes run out.
std::uint32_t allocate(const EventExtras& value);
void release(std::uint32_t index) noexcept;

namespace detail {
// The chunks by number, each published before any index into it is handed out; constant-
// initialised, so reading them needs no guard.
extern constinit std::array<std::atomic<EventExtras*>, kMaxChunks> chunks;
}  // namespace detail

// The record of a live index.
inline EventExtras& at(std::uint32_t index) noexcept {
    return detail::chunks[index >> kChunkBits].load(std::memory_order_acquire)[index & (kChunkRecords - 1)];
}

// Records handed out and not given back (diagnostics and tests).
std::uint32_t liveCount() noexcept;

}  // namespace event_extras
}  // namespace midi
