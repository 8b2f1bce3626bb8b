/*
 * Turns ticks and velocities into text and back, in the forms chosen by two process-wide settings.
 * The measure forms look up the current document's measure map at each call, so the same text can
 * mean another tick once the document or its map changes. The parsers scan with a position that
 * the small helpers advance, and refuse leftover text. Two further helpers serve messages: one
 * fills in a placeholder, the other shows an error box.
 */
#include "midi/objects/midi_texts.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "midi/document/mid_doc.h"
#include "platform/services.h"

namespace midi {
namespace {

std::atomic<int> g_timeFormat{kTimeMeasureBeatTick};
std::atomic<int> g_velocityFormat{kVelocityPlain};

// Reads an unsigned decimal number at `pos`; false when there is no digit. Values beyond the
// range saturate, so the caller's range checks see them.
bool readNumber(std::string_view text, std::size_t& pos, std::int64_t& value) {
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = std::min<std::int64_t>(value * 10 + (text[pos] - '0'), INT32_MAX);
        ++pos;
    }
    return pos > start;
}

void skipSpaces(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
}

// Null without a current document. The pointer leads into that document, so callers use it at once
// and don't keep it.
const CMeasureMap* currentMap() {
    const CMidDoc* doc = CurrentMidiDoc();
    return doc ? &doc->GetMeasureMap() : nullptr;
}

}  // namespace

int GetMidiTimeFormat() { return g_timeFormat; }
void SetMidiTimeFormat(int format) { g_timeFormat = format; }
int GetVelocityFormat() { return g_velocityFormat; }
void SetVelocityFormat(int format) { g_velocityFormat = format; }

std::string FormatMidiTime(std::int32_t tick, int mode, bool zeroBased) {
    if (mode == 0) mode = g_timeFormat;
    char text[48];
    if (mode == kTimeInTicks) {
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(tick));
        return text;
    }
    if (mode != kTimeMeasureBeatTick && mode != kTimeMeasureBeat) return {};
    const CMeasureMap* map = currentMap();
    const int m = map ? map->FindMeasure(tick, 0) : -1;
    if (m < 0) return {};
    const CMeasureRecord& r = map->GetMeasure(m);
    // Both guards keep the divisions defined: a numerator of 0 counts as 1, and a measure shorter
    // than its numerator still gets beats of one tick. With length 288 and numerator 3 a beat is
    // 96 ticks, so 232 ticks into map index 2 reads "3:3:040".
    const std::int32_t beatLength = std::max(1, r.length / std::max<int>(1, r.numerator));
    const std::int32_t into = tick - r.start;
    const int first = zeroBased ? 0 : 1;
    if (mode == kTimeMeasureBeatTick)
        std::snprintf(text, sizeof text, "%d:%ld:%03ld", m + first, static_cast<long>(into / beatLength + first),
                      static_cast<long>(into % beatLength));
    else
        std::snprintf(text, sizeof text, "%d : %ld", m + first, static_cast<long>(into / beatLength + first));
    return text;
}

std::int32_t ParseMidiTime(std::string_view text, bool zeroBased) {
    // Read once, so that a setting changed meanwhile can't mix two forms within one call.
    const int format = g_timeFormat;
    std::size_t pos = 0;
    if (format == kTimeInTicks) {
        std::int64_t value = 0;
        if (!readNumber(text, pos, value) || pos != text.size()) return kNoTime;
        return static_cast<std::int32_t>(value);
    }
    if (format != kTimeMeasureBeatTick) return 0;
    // measure [: beat [: tick]]
    std::int64_t parts[3] = {0, 0, 0};
    skipSpaces(text, pos);
    // The loop below accepts missing numbers, so without this check blank text would pass as the
    // first measure.
    if (pos == text.size() || (!std::isdigit(static_cast<unsigned char>(text[pos])) && text[pos] != ':')) return kNoTime;
    for (int i = 0; i < 3; ++i) {
        skipSpaces(text, pos);
        readNumber(text, pos, parts[i]);
        skipSpaces(text, pos);
        if (pos == text.size()) break;
        // Another number needs a colon before it, and a third colon is refused. "3:" passes, its
        // beat and tick staying 0.
        if (text[pos] != ':' || i == 2) return kNoTime;
        ++pos;
    }
    if (!zeroBased) {
        parts[0] = std::max<std::int64_t>(0, parts[0] - 1);
        parts[1] = std::max<std::int64_t>(0, parts[1] - 1);
    }
    const CMeasureMap* map = currentMap();
    if (!map || parts[0] >= map->GetCount()) return kNoTime;
    const CMeasureRecord& r = map->GetMeasure(static_cast<int>(parts[0]));
    // 64-bit, since saturated parts would overflow 32 bits. The beat isn't checked against the
    // numerator: a larger one runs on past the measure.
    const std::int64_t tick =
        std::int64_t{r.start} + std::int64_t{r.length / std::max<int>(1, r.numerator)} * parts[1] + parts[2];
    return tick >= kNoTime ? kNoTime : static_cast<std::int32_t>(tick);
}

std::string FormatVelocity(int velocity) {
    char text[16];
    const unsigned v = static_cast<unsigned>(velocity) & 0xFF;
    // 64 gives 6463 / 127 = 50.
    if (g_velocityFormat == kVelocityPercent) std::snprintf(text, sizeof text, "%u %%", (v * 100 + 63) / 127);
    else std::snprintf(text, sizeof text, "%u", v);
    return text;
}

// The whole number is range-checked: "300" is refused, not taken as its low byte.
int ParseVelocity(std::string_view text) {
    std::size_t pos = 0;
    skipSpaces(text, pos);
    std::int64_t n = 0;
    if (!readNumber(text, pos, n)) return kInvalidVelocity;
    skipSpaces(text, pos);
    if (g_velocityFormat == kVelocityPercent) {
        if (pos < text.size() && text[pos] == '%') ++pos;
        skipSpaces(text, pos);
        if (pos != text.size()) return kInvalidVelocity;
        // Rounds to nearest: 50 gives 6400 / 100 = 64. Percent steps are coarser than velocities,
        // so 2 is shown as "2 %" but reads back as 3.
        n = (n * 127 + 50) / 100;
    } else if (pos != text.size()) {
        return kInvalidVelocity;
    }
    return n >= 1 && n <= 127 ? static_cast<int>(n) : kInvalidVelocity;
}

// Replaces the first "%s" alone; other percent signs, also those in the argument, stay as they
// are.
QString formatPercentS(const QString& text, const QString& argument) {
    QString out = text;
    const qsizetype at = out.indexOf(QLatin1String("%s"));
    if (at >= 0) out.replace(at, 2, argument);
    return out;
}

void ShowFileError(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 32) clean += c;
    platform::MessageBoxText(clean, platform::MessageIcon::Error, platform::MessageButtons::Ok, 0);
}

}  // namespace midi
