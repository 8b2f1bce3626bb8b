// The lyric lines of a MIDI document: each track's lyric events as lines of text with a start and
// an end, in the order the music plays (repeats unfolded, each pass showing its verse).
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_cursor.h"

namespace midi {
namespace {

std::atomic<std::uint16_t> g_lyricSetting{0};

// A line is at most this long.
constexpr std::size_t kMaxLineChars = 253;
const std::string kClosingText = "     ";

}  // namespace

std::uint16_t GetLyricSetting() { return g_lyricSetting; }
void SetLyricSetting(std::uint16_t setting) { g_lyricSetting = setting; }

void CMidDoc::CloseLyricLines(std::vector<LyricLine>& lines) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].end == 0) lines[i].end = lines[i + 1].start;
}

void CMidDoc::BuildLyricLines() {
    SetCurrentMidiDoc(this);
    const CMeasureMap& map = m_measureMap;

    // The measures in the order the notes play them: a note-on outside the current measure, or
    // after a repeat or jump, starts the next entry.
    std::vector<int> playOrder;
    {
        CMidiCursor cursor(m_sequence, 0, kTrackCount - 1, CMidiCursor::kAllSlots, 0, 0, kNoTime);
        std::int32_t windowStart = 0;
        std::int32_t windowEnd = -1;
        std::int32_t previous = 0;
        bool jumped = false;
        for (;;) {
            if (cursor.GetPendingMarkerTick() != kNoTime) {
                jumped = true;
                cursor.ClearPendingMarker();
            }
            if (const CMidiEvent* e = cursor.CurrentForward()) {
                const std::int32_t t = e->GetOwnTime();
                if (e->IsNoteOn() && (t < windowStart || t >= windowEnd || t < previous || jumped)) {
                    jumped = false;
                    const int m = map.FindMeasure(t, 0);
                    if (m >= 0) {
                        playOrder.push_back(m);
                        windowStart = map.GetMeasureStart(m);
                        windowEnd = map.GetMeasureEnd(m);
                    }
                }
                previous = t;
            }
            if (!cursor.StepForward()) break;
        }
    }

    m_lyricLines.clear();
    const bool hyphenate = (g_lyricSetting >> 8) != 0;
    for (int i = m_sequence.FirstTrackIndex(); i != kNoTrack; i = m_sequence.NextTrackIndex(i)) {
        if (!m_sequence.GetTrack(i)->HasLyrics()) continue;
        std::vector<LyricLine> lines;
        CMidiCursor cursor(m_sequence, i, i, CMidiCursor::kEventsWithoutChannel, 0, 0, kNoTime);
        std::int64_t jumps = 0;  // lines stand at play time: ticks shifted by the jumps so far
        std::size_t next = 0;
        int window = -1;
        std::int64_t windowEnd = 0;  // in play time
        std::int32_t previous = 0;
        bool jumped = false;
        for (;;) {
            if (cursor.GetPendingMarkerTick() != kNoTime) {
                jumps += cursor.GetTimeOffset();
                jumped = true;
                cursor.ClearPendingMarker();
            }
            if (const CMidiEvent* e = cursor.CurrentForward()) {
                const std::int32_t t = e->GetOwnTime();
                const bool outside = window < 0 || t < map.GetMeasureStart(window) || t >= map.GetMeasureEnd(window);
                if (outside || t < previous || jumped) {
                    jumped = false;
                    const int m = map.FindMeasure(t, 0);
                    if (m >= 0) {
                        const bool contiguous = window >= 0 && map.GetMeasureStart(m) == map.GetMeasureEnd(window);
                        if (!contiguous && window >= 0 && !lines.empty() && lines.back().end == 0)
                            lines.back().end = static_cast<std::int32_t>(windowEnd);
                        while (next < playOrder.size() && playOrder[next] != m) {
                            lines.push_back({static_cast<std::int32_t>(map.GetMeasureStart(playOrder[next]) - jumps), 0, {}});
                            ++next;
                        }
                        if (next < playOrder.size()) ++next;
                        window = m;
                        windowEnd = map.GetMeasureEnd(m) - jumps;
                    }
                }
                previous = t;
                if (const CMidiMetaEvent* lyric = e->AsMetaEvent(); lyric && lyric->IsMetaType(CMidiMetaEvent::kLyric)) {
                    const auto verse = lyric->SelectLyricVerse(cursor.PassAt(t));
                    std::string text(verse.begin(), verse.begin() + static_cast<std::ptrdiff_t>(std::min(verse.size(), kMaxLineChars)));
                    const bool drop = text.empty() || (!hyphenate && text == "_");
                    if (!drop) {
                        if (hyphenate && text.back() != ' ' && text.back() != '_') text += '-';
                        lines.push_back({static_cast<std::int32_t>(t - jumps), 0, std::move(text)});
                    }
                }
            }
            if (!cursor.StepForward()) break;
        }
        if (!lines.empty()) {
            // The closing lines stand at twice the last start, held inside the tick range: a lyric
            // past half of it would otherwise put them before the lines they close.
            for (int k = 0; k < 2; ++k) {
                const std::int64_t start = std::min<std::int64_t>(std::int64_t{lines.back().start} * 2, INT32_MAX);
                lines.push_back({static_cast<std::int32_t>(start), 0, kClosingText});
            }
            CloseLyricLines(lines);
        }
        m_lyricLines.push_back(std::move(lines));
    }
    m_lyricsBuilt = true;
    if (!m_suppress) {
        CMidiHint hint;
        hint.track = kNoTrack;
        NotifyViews(nullptr, kHintLyricLines, &hint);
    }
}

}  // namespace midi
