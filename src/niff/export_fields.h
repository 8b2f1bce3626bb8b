// Fields every score record holds at the same place, as the export reads them: two-byte values
// by offset and the record's box (bytes 8-15).
#pragma once

#include <cstdint>

#include "store/byte_fields.h"

namespace niff::export_fields {

inline std::int16_t i16at(const std::uint8_t* r, int off) { return store::loadI16(r + off); }
inline std::uint16_t u16at(const std::uint8_t* r, int off) { return store::loadU16(r + off); }
inline int boxLeft(const std::uint8_t* r) { return i16at(r, 8); }
inline int boxTop(const std::uint8_t* r) { return i16at(r, 10); }
inline int boxRight(const std::uint8_t* r) { return i16at(r, 12); }
inline int boxBottom(const std::uint8_t* r) { return i16at(r, 14); }
inline int centreX(const std::uint8_t* r) { return (boxLeft(r) + boxRight(r)) / 2; }
inline int centreY(const std::uint8_t* r) { return (boxTop(r) + boxBottom(r)) / 2; }

}  // namespace niff::export_fields
