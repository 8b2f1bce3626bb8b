// CTextCursor: the cursor of "text" records, whose string lives in the staff's string area
// (key at offset 16). Its copied form carries the string and its style index:
//
//   0   the 20-byte record (its key means nothing outside its staff)
//   20  u16 little-endian text-style index (0 without a string or when out of range)
//   22  the string, NUL-terminated (a single 0 without one)
#pragma once

#include <string>

#include "model/record_cursor.h"
#include "model/record_text.h"
#include "store/byte_fields.h"

namespace model {

class CTextCursor : public CRecordCursor {
public:
    static constexpr int kSize = 20;

    CTextCursor() = default;
    CTextCursor(ScoreModel* model, int row, int offset) : CRecordCursor(model, row, offset) {}
    CTextCursor(const CTextCursor& other) : CRecordCursor(other) {}
    CTextCursor& operator=(const CTextCursor& other) {
        CRecordCursor::operator=(other);
        return *this;
    }

    store::TagWord GetTag() const override { return store::tagWord("text"); }
    int GetSize() const override { return kSize; }
    CRecordCursor* CreateNew() const override { return new CTextCursor(); }
    // Keeps this record's key, takes the copied record, stores the copied string under it and
    // re-fits the box; the copied bytes used (20 + 2 + string length + 1).
    int Paste(CRecordCursor& source, CopiedData copied) override;
    int Copy(std::uint8_t* buffer) override;
    int GetCopySize(CopiedData copied) const override;
    // The text-style index word of a copied form.
    static std::uint16_t CopiedStyle(const std::uint8_t* copied) { return store::loadU16(copied + kSize); }
    static void SetCopiedStyle(std::uint8_t* copied, std::uint16_t style) { store::storeU16(copied + kSize, style); }

    // A "text" record with the text at the page rectangle. A box starting left of the staff
    // keeps its place while its anchor moves to block x 1. The offset, or -1.
    int Insert(const platform::Rect& scoreRect, const char* text);
    int SetText(const char* text);
    const char* GetText() const;
    std::uint8_t* GetTextEntry() const;
    int GetTextStyleIndex(bool check) const;
    const TextStyle* GetTextStyle() const;
    int SetTextStyle(int style);
    // Removes the string, then the record; Remove's answer, 0 when the record is no "text".
    bool DeleteText();
    bool DeleteTextAt(platform::Point scorePoint);

private:
    static std::uint8_t* findText(const CRecordCursor& c);
    RecordTextKey key() const { return RecordTextKey(const_cast<CTextCursor&>(*this), &findText, 16); }
};

}  // namespace model
