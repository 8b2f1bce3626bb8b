/*
 * Keeps the lines of a text in one byte string and finds them by scanning for the line code, with
 * no index beside it. GetLineStart answers the string's size for a missing line, and lineExists
 * and the methods using it rest on that. Edits splice the bytes, so an offset taken earlier may be
 * stale afterwards. Appending, deleting and inserting trim trailing empty lines first, which can
 * lower the line count the caller saw.
 */
#include "model/score_text.h"

#include <algorithm>

namespace model {

namespace {
bool g_alignLeft = false;
}

int CScoreText::DefaultStyle() { return g_alignLeft ? (kEndsWord | kAlignLeft) : kEndsWord; }
void CScoreText::SetAlignLyricsLeft(bool on) { g_alignLeft = on; }

int CScoreText::SetText(const char* bytes) {
    if (!bytes) {
        m_text.assign({kLineCode, char(DefaultStyle())});
        return 1;
    }
    return SetText(std::string_view(bytes));
}

// The first byte alone decides on conversion: a text that opens with 1, 2 or 3 has all its
// separators replaced, any other is kept as it came. The bytes 1 l a 2 l e become 4 13 l a 4 14 l
// e.
int CScoreText::SetText(std::string_view bytes) {
    m_text.assign(bytes);
    if (m_text.empty() || m_text[0] < 1 || m_text[0] > 3) return 1;
    // Old texts: every separator 1, 2, 3 becomes a line with the syllable code 13, 14, 15.
    std::string converted;
    for (char c : m_text) {
        if (c >= 1 && c <= 3) {
            converted += kLineCode;
            converted += char(kEndsWord + (c - 1));
        } else {
            converted += c;
        }
    }
    m_text = std::move(converted);
    return 1;
}

// A lone line without characters and with syllable code 13 counts as no line, so the bytes 4 13
// give 0 while 4 14 give 1.
int CScoreText::GetLineCount() const {
    if (m_text.size() < 2) return 0;
    if (m_text.size() == 2 && m_text[0] == kLineCode && (m_text[1] & 0x0F) == kEndsWord) return 0;
    int count = 1;
    for (std::size_t i = 2; i < m_text.size(); ++i)
        if (m_text[i] == kLineCode) ++count;
    return count;
}

int CScoreText::GetLineStart(int n) const {
    if (n < 1) return 0;
    int seen = 0;
    for (std::size_t i = 2; i < m_text.size(); ++i)
        if (m_text[i] == kLineCode && ++seen == n) return int(i);
    return int(m_text.size());
}

// The length includes the two code bytes, so a line holding only the letter a has length 3. A
// missing line answers 2, like an empty one.
int CScoreText::GetLineLength(int n) const {
    if (n < 0) return 0;
    if (!lineExists(n)) return 2;
    const int start = GetLineStart(n);
    std::size_t end = start + 2;
    while (end < m_text.size() && m_text[end] != kLineCode) ++end;
    return int(std::min(end, m_text.size())) - start;
}

std::string CScoreText::GetLine(int n) const {
    if (!lineExists(n)) return {};
    const int start = GetLineStart(n);
    const int length = GetLineLength(n);
    if (start + 2 > int(m_text.size())) return {};
    return m_text.substr(start + 2, std::max(0, length - 2));
}

int CScoreText::GetLineStyle(int n) const {
    if (n >= kMaxLines || !lineExists(n)) return DefaultStyle();
    const int start = GetLineStart(n);
    return start + 1 < int(m_text.size()) ? static_cast<unsigned char>(m_text[start + 1]) : DefaultStyle();
}

int CScoreText::GetCodeStyle(int index) const {
    return index >= 0 && index + 1 < int(m_text.size()) ? static_cast<unsigned char>(m_text[index + 1]) : 0;
}

// Moves *position past the style byte it found, so passing the same variable again walks the
// codes. When none is left, both outputs keep their values.
int CScoreText::FindLineCode(int* style, int* position) const {
    std::size_t from = position && *position > 0 ? std::size_t(*position) : 0;
    for (std::size_t i = from; i < m_text.size(); ++i) {
        if (m_text[i] != kLineCode) continue;
        if (style) *style = GetCodeStyle(int(i));
        if (position) *position = int(i) + 2;
        return int(i);
    }
    return -1;
}

std::string CScoreText::GetPlainText() const {
    std::string out;
    const int lines = GetLineCount();
    for (int n = 0; n < lines; ++n) {
        if (!out.empty()) out += kPlainSeparator;
        out += GetLine(n);
        const int code = GetLineStyle(n) & 0x0F;
        if (code == kContinued || code == kExtender) out += '_';
        else if (code == kEndsWord) out += ' ';
    }
    return out;
}

int CScoreText::SetLineCode(int index, int style) {
    // Both bytes lie inside the string; an index outside it writes nothing.
    if (index < 0 || index + 1 >= int(m_text.size())) return index + 2;
    m_text[index] = kLineCode;
    m_text[index + 1] = char(style);
    return index + 2;
}

// Answers the string's new length, which is the place after the code only when the code goes at
// the end.
int CScoreText::InsertLineCode(std::string& s, int index, const int* style) {
    index = std::clamp(index, 0, int(s.size()));
    const char code[2] = {kLineCode, char(style ? *style : DefaultStyle())};
    s.insert(std::size_t(index), code, 2);
    return int(s.size());
}

// Replaces an existing line with its style, so a null style means the default and not the old
// style. A null text removes the line, and the lines after it move up by one.
int CScoreText::SetLine(int n, const char* text, const int* style) {
    if (n > kMaxLines - 1 || n < 0) return 0;
    if (lineExists(n)) {
        const int start = GetLineStart(n);
        m_text.erase(std::size_t(start), std::size_t(GetLineLength(n)));
        if (text) {
            std::string line;
            InsertLineCode(line, 0, style);
            line += text;
            m_text.insert(std::size_t(start), line);
        }
        return 1;
    }
    // Empty lines with the default style up to line n - 1, then line n itself.
    while (n > 0 && !lineExists(n - 1)) InsertLineCode(m_text, int(m_text.size()), nullptr);
    if (text) {
        InsertLineCode(m_text, int(m_text.size()), style);
        m_text += text;
    }
    return 1;
}

int CScoreText::SetLineStyle(int n, int style) {
    if (n > kMaxLines - 1) return 0;
    // The copy is needed because SetLine erases the old line before it inserts the text.
    const std::string line = GetLine(n);
    return SetLine(n, line.c_str(), &style);
}

void CScoreText::TrimEmptyLines() {
    for (int n = GetLineCount() - 1; n >= 1; --n) {
        if (!GetLine(n).empty() || (GetLineStyle(n) & 0x0F) != kEndsWord) break;
        m_text.erase(std::size_t(GetLineStart(n)), 2);
    }
    if (m_text.empty()) SetText(nullptr);
}

int CScoreText::AppendLine(const char* text, int style) {
    TrimEmptyLines();
    const int count = GetLineCount();
    if (count < kMaxLines && SetLine(count, text, &style)) return count;
    return -1;
}

int CScoreText::DeleteLine(int n) {
    TrimEmptyLines();
    if (n < 0 || n >= GetLineCount()) return 0;
    SetLine(n, nullptr, nullptr);
    // The deletion can expose empty lines at the end or leave no bytes at all; trimming again
    // removes them or puts one empty line back.
    TrimEmptyLines();
    return 1;
}

int CScoreText::InsertLine(int n, bool dropLast, int style) {
    TrimEmptyLines();
    if (n < 0 || n >= kMaxLines) return 0;
    if (GetLineCount() >= kMaxLines) {
        if (!dropLast) return 0;
        SetLine(kMaxLines - 1, nullptr, nullptr);
    }
    while (!lineExists(n)) InsertLineCode(m_text, int(m_text.size()), nullptr);
    InsertLineCode(m_text, GetLineStart(n), &style);
    return 1;
}

}  // namespace model
