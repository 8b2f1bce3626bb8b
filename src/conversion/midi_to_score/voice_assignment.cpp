#include <algorithm>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {
namespace {

struct SubChord {
    std::size_t first;
    std::size_t last;  // one past
};

// Where to cut a single chord of notes [first, last) (highest key first) into an upper and a
// lower part: below the largest key step, the highest of equal steps.
std::size_t upperPartEnd(const SpanList& spans, std::size_t first, std::size_t last) {
    int bestStep = 0;
    std::size_t cut = first;
    for (std::size_t k = first + 1; k < last; ++k) {
        const int step = spans[k - 1].key - spans[k].key;
        if (step > bestStep) {
            bestStep = step;
            cut = k;
        }
    }
    if (bestStep == 0) {
        const auto n = static_cast<long>(last - first);
        cut = first + static_cast<std::size_t>(std::max((n + 1) / 2 - 1, 1L));
    }
    return cut;
}

}  // namespace

VoiceAssignment assignVoices(const SpanList& spans, Voices& voices, const ConversionTiming& timing) {
    VoiceAssignment result;
    const int v = std::clamp(timing.singleVoice ? 1 : timing.voiceCount, 1, kMaxVoices);
    for (int i = 0; i < kMaxVoices; ++i) voices[i].index = i;

    std::size_t i = 0;
    while (i < spans.size()) {
        if (!spans[i].isNote()) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < spans.size() && spans[j].isNote() && spans[j].start == spans[i].start) ++j;
        const std::int32_t t = spans[i].start;

        std::vector<SubChord> subs;
        for (std::size_t k = i; k < j;) {
            std::size_t e = k + 1;
            while (e < j && spans[e].end == spans[k].end) ++e;
            if (static_cast<int>(subs.size()) < v) {
                subs.push_back({k, e});
            } else {
                result.overflow = true;
            }
            k = e;
        }
        std::vector<int> free;
        for (int k = 0; k < v; ++k)
            if (voices[k].busyUntil <= t) free.push_back(k);

        if (!free.empty() && free.size() >= subs.size()) {
            if (timing.splitOverlappingChords && v > 1 && subs.size() == 1 && j - i >= 2 &&
                static_cast<int>(free.size()) == v) {
                const std::size_t cut = upperPartEnd(spans, i, j);
                subs = {{i, cut}, {cut, j}};
            }
            for (std::size_t s = 0; s < subs.size(); ++s) {
                ConversionVoice& voice = voices[free[s]];
                voice.chordStart = t;
                voice.busyUntil = spans[subs[s].first].end;
                for (std::size_t k = subs[s].first; k < subs[s].last; ++k) {
                    NoteSpan copy = spans[k];
                    copy.voice = free[s];
                    voice.highestKey = std::max<int>(voice.highestKey, copy.key);
                    voice.lowestKey = std::min<int>(voice.lowestKey, copy.key);
                    voice.lastEnd = copy.end;
                    voice.spans.push_back(std::move(copy));
                }
                result.highestVoice = std::max(result.highestVoice, free[s]);
            }
        } else {
            result.overflow = true;
        }
        i = j;
    }
    // A chord note cut in two is tied to its piece; where the piece went to another voice (or to
    // none) the tie would have no note to end on, and the piece is struck again instead.
    for (int k = 0; k < v; ++k) {
        SpanList& list = voices[k].spans;
        if (std::none_of(list.begin(), list.end(), [](const NoteSpan& s) { return (s.tieFlags & kTiedToNext) != 0; }))
            continue;
        std::vector<std::pair<std::int32_t, int>> starts;
        starts.reserve(list.size());
        for (const NoteSpan& s : list) starts.emplace_back(s.start, s.key);
        std::sort(starts.begin(), starts.end());
        for (NoteSpan& s : list)
            if ((s.tieFlags & kTiedToNext) && !std::binary_search(starts.begin(), starts.end(), std::make_pair(s.end, int(s.key))))
                s.tieFlags &= ~kTiedToNext;
    }
    return result;
}

}  // namespace conversion::midi_to_score
