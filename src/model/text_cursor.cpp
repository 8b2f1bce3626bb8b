/*
 * Keeps a text record and its string together while it is copied, pasted, inserted or deleted. The
 * record holds just a key, so text and style calls go through key(), which is given findText and
 * the key's offset 16 to reach the record under the cursor. The cursor must therefore stand on the
 * right record before a text call is made.
 */
#include "model/text_cursor.h"

#include <cstring>

#include "model/score_model.h"
#include "model/staff_text_store.h"
#include "model/view_services.h"
#include "store/record_view.h"
#include "store/sign_records.h"
#include "store/score_cursor.h"

namespace model {

std::uint8_t* CTextCursor::findText(const CRecordCursor& c) { return c.GetDataIf(store::tagWord("text"), kSize); }

int CTextCursor::GetCopySize(CopiedData copied) const {
    // The string follows the 22 bytes of record and style index; "abc" with its NUL makes 26 in
    // all.
    if (copied.size() < std::size_t(kSize + 2)) return -1;
    const int text = TerminatedLength(copied.subspan(kSize + 2));
    return text < 0 ? -1 : kSize + 2 + text;
}

int CTextCursor::Copy(std::uint8_t* buffer) {
    const std::uint8_t* r = findText(*this);
    if (!r) return 0;
    const std::string text = key().CopiedText();
    const int length = kSize + 2 + int(text.size());
    // A null buffer only asks for the length.
    if (buffer) {
        std::memcpy(buffer, r, kSize);
        SetCopiedStyle(buffer, std::uint16_t(GetTextStyleIndex(true)));
        std::memcpy(buffer + kSize + 2, text.data(), text.size());
    }
    return length;
}

int CTextCursor::Paste(CRecordCursor& source, CopiedData copied) {
    if (!m_pModel || m_nRow < 0 || copied.empty()) return kSize;
    // The copied form is measured before the record is touched, so a malformed one changes
    // nothing.
    const int used = GetCopySize(copied);
    if (used < 0) return -1;
    std::uint8_t* r = findText(*this);
    const std::uint8_t* from = source.GetDataSized(kSize);
    if (!r || !from) return used;
    const store::TextRec text(r);
    // The copy below overwrites the key with the source's, which means nothing in this staff; it
    // is saved here and put back afterwards.
    const std::int16_t ownKey = text.textKey();
    platform::Rect sourceBox;
    source.GetRect(sourceBox);
    std::memmove(r, from, kSize);
    text.setTextKey(ownKey);
    SetTextStyle(CopiedStyle(copied.data()));
    SetText(reinterpret_cast<const char*>(copied.data() + kSize + 2));
    // When the fit fails, the box takes the source's width and height at its own top left corner.
    if (recordViewServices().FitTextBox(*m_pModel, m_nRow, m_nOffset) < 0) {
        platform::Rect box;
        GetRect(box);
        SetRect({box.left, box.top, box.left + sourceBox.width(), box.top + sourceBox.height()}, 0);
    }
    return used;
}

int CTextCursor::Insert(const platform::Rect& scoreRect, const char* text) {
    const int a = ToBlockPoint(scoreRect.left, scoreRect.top).x;
    if (1 - a > 32767) return -1;
    platform::Rect rect = scoreRect;
    // A left edge at block x -30 gives a shift of 31: the record is inserted at x 1, then its box
    // moves back by 31 and its anchor distance becomes 31.
    const int shift = a < 0 ? 1 - a : 0;
    rect.offset(shift, 0);
    if (InsertAt(rect, GetTag(), kSize) <= 0) return m_nOffset;
    const int b = recordViewServices().SortRecordIntoPlace(*m_pModel, m_nRow, m_nOffset, false);
    // A target behind the record still counts the record's own 20 bytes: from 100 to 160 it ends
    // at 140, while from 100 to 60 it ends at 60.
    if (b > 0) m_nOffset = m_nOffset < b ? b - kSize : b;
    SetText(text);
    if (std::uint8_t* r = findText(*this)) store::TextRec(r).setFitFlags(0);
    if (shift) {
        platform::Rect box;
        GetRect(box);
        box.offset(-shift, 0);
        SetRect(box, shift);
    }
    return m_nOffset;
}

int CTextCursor::SetText(const char* text) { return key().Set(text); }
const char* CTextCursor::GetText() const { return key().Text(); }
std::uint8_t* CTextCursor::GetTextEntry() const { return key().Entry(); }
int CTextCursor::GetTextStyleIndex(bool check) const { return key().StyleIndex(check); }
const TextStyle* CTextCursor::GetTextStyle() const { return key().Style(); }
int CTextCursor::SetTextStyle(int style) { return key().SetStyle(style); }

bool CTextCursor::DeleteText() {
    if (!findText(*this)) return false;
    // The string goes first, since its key is lost with the record.
    key().RemoveString();
    return Remove();
}

bool CTextCursor::DeleteTextAt(platform::Point scorePoint) {
    const platform::Point p = ToBlockPoint(scorePoint.x, scorePoint.y);
    return FindAt(p.x, p.y, GetTag()) >= 0 && DeleteText();
}

}  // namespace model
