/*
 * Brings the text styles and lyrics of scores from older files into their present form.
 * mapFileTextStyles builds a new style table, while the two staff conversions edit a StaffImage in
 * place. The table and the index shift belong together: both move styles from 2 on by
 * kStylesAddedIn298, so one without the other leaves texts on the wrong style, and a second shift
 * would move them again. Only the table mapping looks at the version; the caller picks the staves
 * the other two are run on.
 */
#include "document/enf/old_file_fixups.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/strings.h"
#include "platform/text_encoding.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/sign_records.h"

namespace document::enf {
namespace {

// Loaded strings are UTF-8, while the style takes its name in code page 1252.
void setStyleName(model::TextStyle& style, std::uint32_t nameId) {
    style.setName(platform::utf8ToCp1252(platform::loadString(nameId)));
}

// The lines of a lyric as far as the old-file conversion needs them. A text is a run of lines,
// each the byte 4, a style byte (low nibble the syllable's end code) and its characters; texts
// of the oldest files separate lines by single bytes 1, 2 or 3 instead.
class LyricLines {
public:
    static constexpr char kLineCode = 4;
    static constexpr int kEndsWord = 13, kHyphen = 14;
    static constexpr int kMaxLines = 8;

    explicit LyricLines(std::string text) : m_text(std::move(text)) {
        // The first byte tells the two forms apart. Separators 1, 2 and 3 become the line code
        // with style 13, 14 or 15, so 2 turns into the hyphen code. The text grows by a byte for
        // each.
        if (!m_text.empty() && m_text[0] >= 1 && m_text[0] <= 3) {
            std::string converted;
            for (char c : m_text) {
                if (c >= 1 && c <= 3) {
                    converted += kLineCode;
                    converted += char(12 + c);
                } else {
                    converted += c;
                }
            }
            m_text = std::move(converted);
        }
    }
    const std::string& text() const { return m_text; }

    int lineCount() const {
        if (m_text.size() < 2) return 0;
        // A lone line code with an ends-word style and no characters counts as no lyric.
        if (m_text.size() == 2 && (m_text[1] & 15) == kEndsWord) return 0;
        // The first line is taken as given and the search starts behind its two bytes: 4, 13, 'a',
        // 4, 14, 'b' has two lines.
        return 1 + int(std::count(m_text.begin() + 2, m_text.end(), kLineCode));
    }
    int style(int n) const {
        // A line that isn't there ends its word, so callers need no test of their own.
        if (n >= kMaxLines || !exists(n)) return kEndsWord;
        return std::uint8_t(m_text[std::size_t(start(n)) + 1]);
    }
    void setStyle(int n, int style) {
        if (n >= kMaxLines) return;
        // Taken before the text changes; for a line that doesn't exist yet it is empty.
        const std::string chars = line(n);
        std::string replacement{kLineCode, char(style)};
        replacement += chars;
        if (exists(n)) {
            m_text.replace(std::size_t(start(n)), std::size_t(end(n) - start(n)), replacement);
            return;
        }
        while (n > 0 && !exists(n - 1)) m_text += std::string{kLineCode, char(kEndsWord)};
        // Blank ends-word lines have filled the gap up to n - 1, so the new line really becomes
        // line n.
        m_text += replacement;
    }

private:
    int start(int n) const {
        if (n < 1) return 0;
        std::size_t at = 2;
        for (int found = 0;; ++at) {
            at = m_text.find(kLineCode, at);
            // The text's size stands for "no such line", which exists tests for.
            if (at == std::string::npos) return int(m_text.size());
            if (++found == n) return int(at);
        }
    }
    int end(int n) const {
        const std::size_t next = m_text.find(kLineCode, std::size_t(start(n)) + 2);
        return next == std::string::npos ? int(m_text.size()) : int(next);
    }
    bool exists(int n) const { return n == 0 ? m_text.size() >= 2 : start(n) < int(m_text.size()); }
    std::string line(int n) const {
        if (!exists(n)) return {};
        const int from = std::min<int>(start(n) + 2, int(m_text.size()));
        return m_text.substr(std::size_t(from), std::size_t(std::max(0, end(n) - from)));
    }

    std::string m_text;
};

// The least lengths of a column and of a text record that hold their text key: an old file's
// record may be shorter than its kind is now.
constexpr int kColumnWithTextKey = 24;
// The key is the word at 16, so it ends at 18; a column's is at 22 and ends at 24.
constexpr int kTextWithTextKey = 18;
constexpr int kLyricStyle = 1;

}  // namespace

model::CTextStyleTable mapFileTextStyles(int version, std::span<const model::TextStyle> fileStyles,
                                         const model::CTextStyleTable& current) {
    model::CTextStyleTable styles = current;
    if (version >= 298) {
        styles.RemoveAll();
        for (const model::TextStyle& s : fileStyles) styles.Add(s);
        return styles;
    }
    if (version < 267) return styles;
    const int n = int(fileStyles.size());
    // Every writer of these versions stored at least the default and the lyric style; a table
    // never ends before the three styles that stay.
    styles.SetSize(std::max(n, 2) + kStylesAddedIn298);
    // A file with four styles gets a table of 4 + 3 = 7: entries 0 and 1 stay, 2 and 3 land at 5
    // and 6.
    for (int i = 0; i < n; ++i) styles.ElementAt(i < 2 ? i : i + kStylesAddedIn298) = fileStyles[std::size_t(i)];
    setStyleName(styles.ElementAt(0), kDefaultStyleName);
    setStyleName(styles.ElementAt(1), kLyricStyleName);
    return styles;
}

void ShiftOldTextStyles(StaffImage& staff) {
    for (int off : staff.recordOffsets()) {
        const store::TextRec r(staff.block().record(off));
        if (r.tag() != store::tagWord("text") || r.length() < kTextWithTextKey) continue;
        const int key = r.textKey();
        // The style belongs to the string's key, not to the record.
        const int style = staff.styleAt(key);
        if (style > 1) staff.setStyleAt(key, style + kStylesAddedIn298);
    }
}

void ConvertOldLyricCodes(StaffImage& staff) {
    std::vector<int> columns;
    for (int off : staff.recordOffsets()) {
        const store::ColumnRec r(staff.block().record(off));
        if (r.tag() == store::tagWord("vrte") && r.length() >= kColumnWithTextKey) columns.push_back(off);
    }
    if (columns.empty()) return;
    // Looked up anew each time, because a replaced string may have got another key.
    auto keyOf = [&](int column) { return int(store::ColumnRec(staff.block().record(column)).textKey()); };
    auto textOf = [&](int column) { return LyricLines(staff.stringAt(keyOf(column)).value_or(std::string())); };

    // For each lyric line, the last column that had a syllable in it. A column without that line
    // is passed over, so a hyphen reaches back across it.
    std::array<int, LyricLines::kMaxLines> remembered;
    remembered.fill(columns.front());
    // Runs forward so that a syllable's old code is read as current before it is overwritten as
    // before: codes 13, 14, 13 become 14, 13, 13.
    for (std::size_t c = 1; c < columns.size(); ++c) {
        const LyricLines current = textOf(columns[c]);
        for (int i = 0; i < std::min(current.lineCount(), LyricLines::kMaxLines); ++i) {
            LyricLines before = textOf(remembered[std::size_t(i)]);
            int code = before.style(i);
            if ((current.style(i) & 15) == LyricLines::kHyphen) code = (code & 0xF0) | LyricLines::kHyphen;
            else if ((code & 15) == LyricLines::kHyphen) code = (code & 0xF0) | LyricLines::kEndsWord;
            if ((code & 15) != (before.style(i) & 15)) {
                before.setStyle(i, code);
                const int column = remembered[std::size_t(i)];
                const int oldKey = keyOf(column);
                const std::optional<std::string> old = staff.stringAt(oldKey);
                // With the size unchanged the key is taken to stay. The size also differs when
                // LyricLines has turned single-byte separators into pairs.
                if (old && old->size() == before.text().size()) {
                    staff.replaceString(oldKey, before.text());
                } else if (const int key = staff.replaceString(old ? oldKey : 0, before.text())) {
                    // The record must point at the new key, and the style is set again because it
                    // goes with the key. A key of 0 leaves the column as it was.
                    store::ColumnRec(staff.block().record(column)).setTextKey(std::int16_t(key));
                    staff.setStyleAt(key, kLyricStyle);
                }
            }
            remembered[std::size_t(i)] = columns[c];
        }
    }
}

}  // namespace document::enf
