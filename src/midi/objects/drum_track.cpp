#include "midi/objects/drum_track.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "midi/objects/channel_events.h"
#include "midi/objects/measure_map.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"
#include "platform/strings.h"

namespace midi {
namespace {

constexpr int kPanController = 10;
constexpr int kPanCentre = 64;

// A section's hits ordered by cycle measure, so that each measure finds its own at once.
struct IndexedHits {
    std::vector<const DrumHit*> byMeasure;
    std::pair<std::vector<const DrumHit*>::const_iterator, std::vector<const DrumHit*>::const_iterator>
    of(std::uint32_t measure) const {
        return std::equal_range(byMeasure.begin(), byMeasure.end(), measure, Less{});
    }
    struct Less {
        bool operator()(const DrumHit* h, std::uint32_t m) const { return h->measure < m; }
        bool operator()(std::uint32_t m, const DrumHit* h) const { return m < h->measure; }
    };
};

}  // namespace

bool BuildDrumTrack(CMidiSequence& sequence, DrumSectionList& sections) {
    if (!sections.loadAllStyles()) return false;
    const std::int32_t end = sequence.GetEndTime();
    CMeasureMap measures;
    sequence.BuildMeasureMap(measures);

    const int number = sequence.AddTrack(true, kNoTrack, false, false);
    if (number == kNoTrack) return false;
    CMidiTrack* track = sequence.GetTrack(number);
    if (!track) return false;
    sequence.SetChannelUseBit(kDrumTrackSlot);
    track->InsertControlChange(kDrumTrackSlot, 0, kPanController, kPanCentre);
    track->SetTrackName(platform::loadString(kDrumTrackNameId), false);

    std::map<const DrumStyle*, IndexedHits> index;
    for (const DrumStyle& s : sections.sections()) {
        IndexedHits& hits = index[&s];
        for (const DrumHit& h : s.hits) hits.byMeasure.push_back(&h);
        std::stable_sort(hits.byMeasure.begin(), hits.byMeasure.end(),
                         [](const DrumHit* a, const DrumHit* b) { return a->measure < b->measure; });
    }

    // Where every hit falls is worked out first, so the track's list is sized once instead of
    // growing (and copying) while tens of thousands of notes go in.
    struct Placed {
        std::int32_t tick, duration;
        std::uint8_t key, velocity;
    };
    std::vector<Placed> placed;
    int k = measures.FindMeasure(end);
    if (k < 0) k = end > 0 ? measures.GetCount() : 0;
    for (int i = 0; i < k; ++i) {
        const DrumStyle* section = sections.findSection(std::uint32_t(i));
        if (!section || !section->hasHits()) continue;
        const CMeasureRecord& m = measures.GetMeasure(i);
        const std::int64_t S = m.start, L = m.length, B = m.numerator;
        if (B <= 0 || L <= 0) continue;  // a measure without beats has nothing to place hits on
        const std::int64_t q = L / B;
        const std::uint32_t cycle = (std::uint32_t(i) - section->first) % std::max<std::uint32_t>(section->measuresPerCycle, 1);
        const auto [from, to] = index[section].of(cycle);
        for (auto it = from; it != to; ++it) {
            const DrumHit& h = **it;
            if (h.beat >= B) continue;
            const std::int64_t t = S + q * h.beat + q * h.offset / 1000;
            std::int64_t d = std::max<std::int64_t>(q * h.duration / 1000, 1);
            if (t + d >= S + L) d = S + L - t - 1;
            if (d <= 0 || t + d >= S + L) continue;
            placed.push_back({std::int32_t(std::max<std::int64_t>(t, 0)), std::int32_t(d), h.key, h.velocity});
        }
    }
    // In time order each note goes in just before the track's end, found without a search.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.tick < b.tick; });
    const std::size_t wanted = std::size_t(track->CountEvents()) + 2 * placed.size() + 1;
    if (wanted <= UINT32_MAX) track->GetEvents().Reserve(std::uint32_t(wanted));
    for (const Placed& p : placed) {
        CMidiNote note(true);
        note.SetChannel(kDrumTrackSlot);
        note.SetKey(p.key);
        note.SetTime(p.tick);
        note.SetVelocity(p.velocity);
        note.InsertWithNoteOff(*track, false, false, track->GetEvents().GetLastKey(), p.duration, false, false);
    }
    return true;
}

}  // namespace midi
