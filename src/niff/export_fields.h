// The record's box (bytes 8-15), as the export reads it for every full record.
#pragma once

#include <cstdint>

#include "store/record_view.h"

namespace niff::export_fields {

inline store::ShortRect boxOf(const store::RecordView& r) { return r.box(); }
// The cast only satisfies RecordView's writable pointer; nothing is written here.
inline store::ShortRect boxOf(const std::uint8_t* r) { return store::RecordView(const_cast<std::uint8_t*>(r)).box(); }
// R may be a raw record pointer or a typed record, since boxOf accepts both.
template <class R> int boxLeft(const R& r) { return boxOf(r).left; }
template <class R> int boxTop(const R& r) { return boxOf(r).top; }
template <class R> int boxRight(const R& r) { return boxOf(r).right; }
template <class R> int boxBottom(const R& r) { return boxOf(r).bottom; }
// Integer division drops the half: edges 10 and 15 give 12.
template <class R> int centreX(const R& r) { return (boxLeft(r) + boxRight(r)) / 2; }
template <class R> int centreY(const R& r) { return (boxTop(r) + boxBottom(r)) / 2; }

}  // namespace niff::export_fields
