/*
 * Converts between Windows-1252 bytes and Unicode one character at a time. Both directions share
 * the table kHigh: decodeByte indexes it and encodeCodePoint searches it, which keeps them inverse
 * to each other. Decoding appends each code point as UTF-8 or as one UTF-16 unit. Encoding first
 * gathers a code point from a UTF-8 sequence or a surrogate pair, then asks for its byte; the
 * lenient path puts '?' where there is none, while the checked one gives up at the first.
 */
#include "platform/text_encoding.h"

#include <QString>
#include <cstdint>

namespace platform {
namespace {

// Code points of bytes 0x80..0x9F; the rest of the range equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t decodeByte(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b; }

// Answers the byte as 0..255, or -1 when there is none. Code points 0x80..0x9F must go through the
// table too: U+0081 is found at index 1 and gives 0x81, but U+0080 is not in it and gives -1.
// U+20AC at index 0 gives 0x80.
int encodeCodePoint(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

// Three bytes are enough because decodeByte yields nothing above 0xFFFF: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) appendUtf8(out, decodeByte(b));
    return out;
}

QString cp1252ToQString(std::string_view bytes) {
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (unsigned char b : bytes) out += QChar(char16_t(decodeByte(b)));
    return out;
}

std::string utf8ToCp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t c;
        std::size_t len;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            len = 4;
        } else {
            out += '?';
            ++i;
            continue;
        }
        // Checked before the loop, so that a sequence cut off by the end of the text is not read
        // past it.
        bool ok = i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (cb & 0x3F);
        }
        // Only the lead byte is consumed, so the bytes after it are read afresh: C3 followed by
        // 'A' gives "?A".
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        int e = encodeCodePoint(c);
        out += e < 0 ? '?' : char(e);
        i += len;
    }
    return out;
}

std::string qStringToCp1252(const QString& text) { return utf8ToCp1252(text.toStdString()); }

std::optional<std::string> qStringToCp1252Checked(const QString& text, char32_t* refused) {
    std::string out;
    out.reserve(std::size_t(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        char32_t c = u;
        // Joining the pair and skipping its low half lets `refused` name the whole character.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(u, text[++i].unicode());
        }
        // A lone surrogate stays a surrogate code point, which has no byte.
        const int e = QChar::isSurrogate(c) ? -1 : encodeCodePoint(c);
        if (e < 0) {
            if (refused) *refused = c;
            return std::nullopt;
        }
        out += char(e);
    }
    return out;
}

QString describeCharacter(char32_t c) {
    const QString code =
        QStringLiteral("U+") + QString::number(qulonglong(c), 16).rightJustified(4, QLatin1Char('0')).toUpper();
    // A surrogate or control character cannot be shown; its code alone names it.
    if (QChar::isSurrogate(c) || c < 0x20 || (c >= 0x7F && c < 0xA0)) return code;
    return QStringLiteral("\u201C%1\u201D (%2)").arg(QString::fromUcs4(&c, 1), code);
}

}  // namespace platform
