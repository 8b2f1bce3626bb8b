// One point of the graphical tempo controller: a tempo tied to a musical time (measure and time
// offset inside it), so that it survives re-layout. The score keeps the user's points in its
// tempo block, 10 bytes each, little-endian, exactly as the ENF file stores them.
#pragma once

#include <cstdint>
#include <span>

#include "store/block_layouts.h"

namespace playback_ui {

struct TempoPoint {
    std::int16_t measure = 0;   // as the staff's bar lines number their measures
    std::uint32_t dX = 0;       // time offset inside the measure, in column time units
    std::int16_t value = 0;     // quarter beats per minute
    std::uint16_t flags = 0;    // low byte only, see below
};

inline constexpr int kTempoPointBytes = store::TempoPointRef::kSize;

// Kinds (flag bits 0-1). Only user points are stored in the score.
inline constexpr std::uint16_t kTempoUserPoint = 0;
inline constexpr std::uint16_t kTempoRampPoint = 1;     // inside a ritardando or accelerando
inline constexpr std::uint16_t kTempoDerivedPoint = 2;  // from a tempo word, a metronome mark, or a ramp's end
inline constexpr std::uint16_t kTempoKindMask = 3;
inline constexpr std::uint16_t kTempoPointChanged = 4;  // a curve point edited and not committed yet
inline constexpr int kTempoStaffRefShift = 3;           // bits 3-6: part-staff reference of a derived point
inline constexpr std::uint16_t kTempoStaffRefMask = 0x78;
inline constexpr std::uint16_t kTempoCallerFlag = 0x80;

inline int TempoKind(const TempoPoint& p) { return p.flags & kTempoKindMask; }
inline int TempoStaffRef(const TempoPoint& p) { return (p.flags & kTempoStaffRefMask) >> kTempoStaffRefShift; }
inline std::uint16_t DerivedFlags(int kind, int staffRef, bool callerFlag) {
    return static_cast<std::uint16_t>((kind & kTempoKindMask) | (staffRef & 15) << kTempoStaffRefShift |
                                      (callerFlag ? kTempoCallerFlag : 0));
}

// The point's 10 bytes; `out` holds at least kTempoPointBytes.
void StoreTempoPoint(const TempoPoint& p, std::span<std::uint8_t> out);

}  // namespace playback_ui
