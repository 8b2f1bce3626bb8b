// The record header shared by every kind, and the typed access to a record.
//
//   0  tag (4 characters)       6  anchor dx (i16): anchor x = box left + dx (full records)
//   4  length (u8), header      8  box (ShortRect), full records only: dots relative to the
//      included: the step to      staff's rectangle, 0 = top line level, staff height = bottom
//      the next record
//   5  flags (u8)
//
// The kind views (column_records.h, sign_records.h, line_records.h) add the type data of one
// kind each. A view never checks its kind by itself: recordAs<View>(p) answers a null view when
// the record at p is of another kind or of another length.
#pragma once

#include <cstdint>

#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/short_rect.h"

namespace store {

class RecordView : public ByteView {
public:
    // Bits of flags().
    static constexpr std::uint8_t kSelected = 0x01;      // cleared when the score is saved
    static constexpr std::uint8_t kHidden = 0x02;        // drawn only on screen, in the hidden colour
    static constexpr std::uint8_t kNewlyEntered = 0x08;  // stems: set by note entry, cleared by MIDI creation
    static constexpr std::uint8_t kMidiQueued = 0x10;    // stems: waiting for a MIDI update

    using ByteView::ByteView;
    TagWord tag() const { return loadTag(m_p); }
    void setTag(TagWord t) const { storeU32(m_p, t); }
    int type() const { return RecordTypeIndex(m_p); }
    RecordShape shape() const { return recordShape(tag()); }
    QV_FIELD_U8(length, setLength, 4)
    QV_FIELD_U8(flags, setFlags, 5)
    bool isSelected() const { return flags() & kSelected; }
    void setSelected(bool on) const { setFlag(kSelected, on); }
    bool isHidden() const { return flags() & kHidden; }
    void setHidden(bool on) const { setFlag(kHidden, on); }
    void setFlag(std::uint8_t bit, bool on) const { setFlags(std::uint8_t(on ? flags() | bit : flags() & ~bit)); }
    QV_FIELD_I16(anchorDx, setAnchorDx, 6)

    // Full records only.
    ShortRect box() const { return loadShortRect(m_p + 8); }
    void setBox(const ShortRect& r) const { storeShortRect(m_p + 8, r); }
    int anchorX() const { return box().left + anchorDx(); }
};

// Where a record keeps the link id that ties it to the other records of its spanner or group, for
// searches that take any of several kinds: the full records of spanners, stem groups ("beam",
// "tupl") and arpeggios at 16, a stem group's further records ("bea~", "tup~") at 8, the end
// records of a form-2 line (line_records.h) at 10. The kind views name the same words linkId().
enum class LinkField : int { FullRecord = 16, StemGroupCont = 8, LineEnd = 10 };

inline std::uint16_t linkIdAt(const std::uint8_t* record, LinkField field) { return loadU16(record + int(field)); }

// A view over a record held through a pointer to const (drawing and measuring code holds records
// so); the views carry no const-ness of their own.
template <class View>
View viewOf(const std::uint8_t* p) {
    return View(const_cast<std::uint8_t*>(p));
}

// The view of the record at p when it is of the view's kind and length, else a null view.
template <class View>
View recordAs(std::uint8_t* p) {
    return p && View::accepts(loadTag(p)) && p[4] == View::kLength ? View(p) : View();
}

}  // namespace store
