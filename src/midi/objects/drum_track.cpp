#include "midi/objects/drum_track.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <vector>

#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/edit_list.h"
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

    // Where every hit falls is worked out first, measure by measure. A measure's notes lie inside
    // it, so sorting each measure's own run puts the whole track in time order.
    struct Placed {
        std::int32_t tick, duration;
        std::uint8_t key, velocity;
    };
    std::vector<Placed> placed;
    std::vector<std::size_t> runEnds;  // where each measure's notes end in `placed`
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
        const std::size_t run = placed.size();
        for (auto it = from; it != to; ++it) {
            const DrumHit& h = **it;
            if (h.beat >= B) continue;
            const std::int64_t t = S + q * h.beat + q * h.offset / 1000;
            std::int64_t d = std::max<std::int64_t>(q * h.duration / 1000, 1);
            if (t + d >= S + L) d = S + L - t - 1;
            if (d <= 0 || t + d >= S + L) continue;
            placed.push_back({std::int32_t(std::max<std::int64_t>(t, 0)), std::int32_t(d), h.key, h.velocity});
        }
        std::stable_sort(placed.begin() + std::ptrdiff_t(run), placed.end(),
                         [](const Placed& a, const Placed& b) { return a.tick < b.tick; });
        if (placed.size() > run) runEnds.push_back(placed.size());
    }

    // A hit still sounding when the next of its key starts is settled note by note, as any
    // inserted note would be; otherwise the notes are chained on in one run.
    bool overlapping = false;
    if (!sequence.GetDocument().AllowsOverlappingNotes()) {
        std::array<std::int32_t, 128> sounding;
        sounding.fill(INT32_MIN);
        for (const Placed& p : placed) {
            std::int32_t& until = sounding[p.key & 0x7F];
            if (p.tick < until) overlapping = true;
            until = std::max(until, p.tick + p.duration);
        }
    }
    CMidiNote note(true);
    note.SetChannel(kDrumTrackSlot);
    if (overlapping) {
        for (const Placed& p : placed) {
            note.SetKey(p.key);
            note.SetTime(p.tick);
            note.SetVelocity(p.velocity);
            note.InsertWithNoteOff(*track, false, false, track->GetEvents().GetLastKey(), p.duration, false, false);
        }
        return true;
    }

    // Each note-on with its note-off, ordered by tick as one-by-one insertion in time order would
    // leave them (at one tick, in the order they were made: note i's on as 2i, its off as 2i + 1).
    // A measure's events stay in its own run.
    std::vector<CMidiEvent*> images;
    images.reserve(2 * placed.size());
    auto freeAll = [&images] {
        for (CMidiEvent* e : images) CMidiObject::FreeMemory(e);
    };
    struct Slot {
        std::int32_t tick;
        std::uint32_t made;
        bool operator<(const Slot& o) const { return tick != o.tick ? tick < o.tick : made < o.made; }
    };
    std::vector<Slot> order;
    std::vector<CMidiNote*> ons;
    std::size_t from = 0;
    for (const std::size_t to : runEnds) {
        order.clear();
        for (std::size_t i = from; i < to; ++i) {
            const auto made = std::uint32_t(2 * (i - from));
            order.push_back({placed[i].tick, made});
            order.push_back({placed[i].tick + placed[i].duration, made + 1});
        }
        std::sort(order.begin(), order.end());
        ons.assign(to - from, nullptr);
        for (const Slot& slot : order) {
            const std::size_t i = from + slot.made / 2;
            const Placed& p = placed[i];
            CMidiNote* image = nullptr;
            if (slot.made % 2 == 0) {
                note.SetKey(p.key);
                note.SetTime(p.tick);
                note.SetVelocity(p.velocity);
                image = static_cast<CMidiNote*>(note.CopyToBuffer());
                ons[i - from] = image;
            } else if (CMidiNote* on = ons[i - from]) {  // a note-off comes after its note-on
                image = static_cast<CMidiNote*>(on->CopyToBuffer());
                if (image) {
                    image->SetNoteOn(false);
                    image->SetAbsoluteTime(slot.tick);
                    image->SetPartnerLink(on);
                    on->SetPartnerLink(image);
                }
            }
            if (!image) {
                freeAll();
                track->NoteLostEvent();
                return true;
            }
            images.push_back(image);
        }
        from = to;
    }
    MidiEditGroup group;
    if (!track->AppendInTimeOrder(images)) {
        freeAll();
        return true;
    }
    const CMidDoc* current = CurrentMidiDoc();
    const bool recording = current && current->IsUndoRecording();
    for (CMidiEvent* e : images) {
        e->AddChannelUse(*track);
        if (recording) e->RecordInsertion();
    }
    if (!images.empty()) sequence.GetDocument().SetModifiedFlag();
    return true;
}

}  // namespace midi
