#include "model/sign_cursors.h"

#include <cstring>

namespace model {

int CArpeggioCursor::Paste(CRecordCursor& source, CopiedData copied) {
    if (!m_pModel || m_nRow < 0 || copied.empty()) return kSize;
    std::uint8_t* to = GetDataSized(kSize);
    const std::uint8_t* from = source.GetDataSized(kSize);
    if (!to || !from) return kSize;
    platform::Rect own, src;
    GetRect(own);
    source.GetRect(src);
    std::memmove(to, from, kSize);
    SetRect({own.left, own.top, own.left + src.width(), own.top + src.height()}, 0);
    return kSize;
}

}  // namespace model
