// The lines of a score text or a lyric string as they are stored in a staff's string area: each
// line is the line code 4, a style byte and its characters, at most eight lines. The bytes are the
// stored Windows-1252 bytes; this class gives them their structure and never changes an encoding.
#pragma once

#include <string>
#include <string_view>

namespace model {

class CScoreText {
public:
    static constexpr char kLineCode = 4;
    static constexpr int kMaxLines = 8;
    static constexpr char kPlainSeparator = 25;
    // Syllable end codes (the style byte's low nibble).
    static constexpr int kEndsWord = 13, kHyphen = 14, kExtender = 15, kContinued = 12, kUnderscore = 11;
    static constexpr int kAlignLeft = 0x10;

    // The style of new lines: 13, with 0x10 while lyrics are aligned to the left.
    static int DefaultStyle();
    static void SetAlignLyricsLeft(bool on);

    CScoreText() = default;
    explicit CScoreText(const char* bytes) { SetText(bytes); }
    explicit CScoreText(std::string_view bytes) { SetText(bytes); }

    // Null gives one empty line; old texts separated by the bytes 1, 2 and 3 are converted.
    int SetText(const char* bytes);
    int SetText(std::string_view bytes);
    const std::string& Bytes() const { return m_text; }
    // The editor changes the bytes in place.
    std::string& MutableBytes() { return m_text; }

    int GetLineCount() const;
    int GetLineStart(int n) const;
    int GetLineLength(int n) const;
    std::string GetLine(int n) const;
    int GetLineStyle(int n) const;
    int GetCodeStyle(int index) const;
    // The next line code at or after `*position` (0 when null or not positive): its index, or -1.
    int FindLineCode(int* style, int* position) const;
    // The lines joined by byte 25, each with "_" for codes 12 and 15 or a space for 13.
    std::string GetPlainText() const;

    int SetLineCode(int index, int style);
    static int InsertLineCode(std::string& s, int index, const int* style);
    int SetLine(int n, const char* text, const int* style);
    int SetLineStyle(int n, int style);
    void TrimEmptyLines();
    int AppendLine(const char* text, int style);
    int DeleteLine(int n);
    int InsertLine(int n, bool dropLast, int style);

private:
    bool lineExists(int n) const { return n >= 0 && GetLineStart(n) < int(m_text.size()); }
    std::string m_text;
};

}  // namespace model
