/*
 * Overwrites one arpeggio record with another while keeping its place, and reads an arpeggio's
 * staff range and link id straight from its record.
 */
#include "model/sign_cursors.h"

#include <cstring>

#include "store/column_records.h"

namespace model {

int CArpeggioCursor::Paste(CRecordCursor& source, CopiedData copied) {
    if (!m_pModel || m_nRow < 0 || copied.empty()) return kSize;
    std::uint8_t* to = GetDataSized(kSize);
    const std::uint8_t* from = source.GetDataSized(kSize);
    if (!to || !from) return kSize;
    // Both boxes are read before the copy, because the memmove replaces the box too. With own
    // corner (10, 20) and a source 12 by 30, the new box is (10, 20, 22, 50).
    platform::Rect own, src;
    GetRect(own);
    source.GetRect(src);
    std::memmove(to, from, kSize);
    SetRect({own.left, own.top, own.left + src.width(), own.top + src.height()}, 0);
    return kSize;
}

bool CArpeggioCursor::IsSingleStaff() const {
    std::uint8_t* p = GetDataIf(GetTag(), kSize);
    return p && store::ArpeggioRec(p).firstStaff() == store::ArpeggioRec(p).lastStaff();
}

bool CArpeggioCursor::IsCrossStaff() const {
    std::uint8_t* p = GetDataIf(GetTag(), kSize);
    return p && store::ArpeggioRec(p).firstStaff() != store::ArpeggioRec(p).lastStaff();
}

std::uint16_t CArpeggioCursor::GetId() const {
    std::uint8_t* p = GetDataIf(GetTag(), kSize);
    return p ? store::ArpeggioRec(p).linkId() : 0;
}

}  // namespace model
