/*
 * Gives a record its string through a 16-bit key kept in the record itself, while the text and its
 * style live in the staff's string area. Calls that only read pass the raw stored key on to a
 * store object built for that call; calls that change something first confirm the key with Key().
 * A detached record has no staff to look in, so its key counts as 0 and its text as null.
 */
#include "model/record_text.h"

#include <cstring>

#include "model/score_model.h"
#include "model/staff_text_store.h"

namespace model {

namespace {

// The key a record holds (0 for none), not yet checked against the area: the store's getters
// check it themselves, and each check walks the area's chain of entries.
int storedKey(const std::uint8_t* record, bool detached, int keyOffset) {
    if (!record || detached) return 0;
    const int k = store::loadI16(record + keyOffset);
    return k > 0 ? k : 0;
}

}  // namespace

int RecordTextKey::Key() const {
    const int k = storedKey(record(), m_cursor.IsDetached(), m_keyOffset);
    if (!k) return 0;
    StaffTextStore texts(m_cursor.GetModel(), m_cursor.GetRow());
    return texts.GetEntry(k) ? k : 0;
}

int RecordTextKey::Set(const char* text) {
    if (m_cursor.IsDetached() || !record()) return 0;
    StaffTextStore texts(m_cursor.GetModel(), m_cursor.GetRow());
    const int old = Key();
    int key = 0;
    if (!text) {
        // The new key stays 0 here, so a null text also clears a stored key that names no entry,
        // without asking the store to remove anything.
        if (old) texts.RemoveString(old);
    } else {
        key = old ? texts.ReplaceString(old, text) : texts.AddString(text);
    }
    // The block may have moved (growth) and keys may have shifted (removal): find the record again.
    if (std::uint8_t* r = record()) store::storeI16(r + m_keyOffset, std::int16_t(key));
    return key;
}

const char* RecordTextKey::Text() const {
    const int k = storedKey(record(), m_cursor.IsDetached(), m_keyOffset);
    return k ? StaffTextStore(m_cursor.GetModel(), m_cursor.GetRow()).GetString(k) : nullptr;
}

const char* RecordTextKey::Text(TextChainMark& mark) const {
    const int k = storedKey(record(), m_cursor.IsDetached(), m_keyOffset);
    return k ? StaffTextStore(m_cursor.GetModel(), m_cursor.GetRow()).GetString(k, mark) : nullptr;
}

std::uint8_t* RecordTextKey::Entry() const {
    const int k = storedKey(record(), m_cursor.IsDetached(), m_keyOffset);
    return k ? StaffTextStore(m_cursor.GetModel(), m_cursor.GetRow()).GetEntry(k) : nullptr;
}

int RecordTextKey::StyleIndex(bool check) const {
    const int k = storedKey(record(), m_cursor.IsDetached(), m_keyOffset);
    return k ? StaffTextStore(m_cursor.GetModel(), m_cursor.GetRow()).GetStyle(k, check) : 0;
}

int RecordTextKey::StyleIndex(bool check, TextChainMark& mark) const {
    const int k = storedKey(record(), m_cursor.IsDetached(), m_keyOffset);
    return k ? StaffTextStore(m_cursor.GetModel(), m_cursor.GetRow()).GetStyle(k, check, mark) : 0;
}

const TextStyle* RecordTextKey::Style() const {
    const int k = storedKey(record(), m_cursor.IsDetached(), m_keyOffset);
    return k ? StaffTextStore(m_cursor.GetModel(), m_cursor.GetRow()).GetStyleEntry(k) : nullptr;
}

int RecordTextKey::SetStyle(int style) {
    const int k = Key();
    return k ? StaffTextStore(m_cursor.GetModel(), m_cursor.GetRow()).SetStyle(k, style) : style;
}

// Goes by the confirmed key, so a record whose stored key names no entry answers false and keeps
// that key, unlike Set(nullptr).
bool RecordTextKey::RemoveString() {
    const int k = Key();
    if (!k) return false;
    Set(nullptr);
    return true;
}

std::string RecordTextKey::CopiedText() const {
    const char* t = Text();
    std::string out = t ? t : "";
    // The NUL is pushed as a real character so that size() counts it: "abc" gives 4 bytes, and no
    // string gives 1.
    out.push_back('\0');
    return out;
}

int TerminatedLength(CopiedData bytes) {
    // The search stops at the end of the span, so unterminated data answers -1 instead of being
    // read past; the bytes 'a', 'b', 'c', 0, 'x' answer 4.
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    return nul ? int(static_cast<const std::uint8_t*>(nul) - bytes.data()) + 1 : -1;
}

}  // namespace model
