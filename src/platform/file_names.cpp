/*
 * Turns file-name bytes into a QString and back without losing any. Decoding takes whole UTF-8
 * sequences where it can and otherwise escapes a single byte as a lone low surrogate, then tries
 * again at the next byte. Encoding turns those surrogates back into bytes and writes the rest as
 * UTF-8.
 */
#include "platform/file_names.h"

namespace platform {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + a byte of 0x80..0xFF

// The length of the UTF-8 sequence at b[i] when it is whole and shortest-form and names no
// surrogate; 0 otherwise.
int utf8SequenceLength(std::string_view b, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char lead = byte(i);
    int length;
    char32_t min;
    if (lead < 0x80) return code = lead, 1;
    if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F, min = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F, min = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07, min = 0x10000;
    else return 0;
    if (i + std::size_t(length) > b.size()) return 0;
    for (int k = 1; k < length; ++k) {
        if ((byte(i + std::size_t(k)) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + std::size_t(k)) & 0x3F);
    }
    // Encoded surrogates must fail here: ED B2 80 would decode to U+DC80 and be written back as
    // the single byte 80. Refused, its three bytes are escaped one by one and survive.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

QString fileNameFromBytes(std::string_view bytes) {
    QString name;
    name.reserve(qsizetype(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t code = 0;
        if (const int n = utf8SequenceLength(bytes, i, code)) {
            name.append(QString::fromUcs4(&code, 1));
            i += std::size_t(n);
        } else {
            name.append(QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
        }
    }
    return name;
}

std::string fileNameBytes(const QString& name) {
    std::string bytes;
    bytes.reserve(std::size_t(name.size()));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes += char(unit - kEscapeBase);
            continue;
        }
        // A surrogate pair is taken whole. U+1F480 is D83D DC80, and its second half, met alone,
        // would pass for the escaped byte 80.
        qsizetype n = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) n = 2;
        bytes += name.mid(i, n).toStdString();
        i += n - 1;
    }
    return bytes;
}

}  // namespace platform
