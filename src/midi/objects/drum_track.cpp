#include "midi/objects/drum_track.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <tuple>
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

using HitRange = std::pair<std::vector<const DrumHit*>::const_iterator, std::vector<const DrumHit*>::const_iterator>;

// A section's hits ordered by cycle measure, so that each measure finds its own at once.
struct IndexedHits {
    std::vector<const DrumHit*> byMeasure;
    HitRange of(std::uint32_t measure) const {
        return std::equal_range(byMeasure.begin(), byMeasure.end(), measure, Less{});
    }
    struct Less {
        bool operator()(const DrumHit* h, std::uint32_t m) const { return h->measure < m; }
        bool operator()(std::uint32_t m, const DrumHit* h) const { return m < h->measure; }
    };
};

// The notes of one cycle measure in a measure of one start, length and beat count, and the order
// their events take in the track.
struct MeasurePattern {
    struct Note {
        std::int32_t tick, duration;
        std::uint8_t key, velocity;
    };
    std::vector<Note> notes;  // by tick, hits of one tick in the style's order
    // Events in track order, as inserting them one by one in time order leaves them: by tick, and
    // at one tick in the order they were made (note i's on as 2i, its off as 2i + 1).
    std::vector<std::uint32_t> order;

    void place(std::int64_t S, std::int64_t L, std::int64_t B, HitRange hits) {
        const std::int64_t q = L / B;
        for (auto it = hits.first; it != hits.second; ++it) {
            const DrumHit& h = **it;
            if (h.beat >= B) continue;
            const std::int64_t t = S + q * h.beat + q * h.offset / 1000;
            std::int64_t d = std::max<std::int64_t>(q * h.duration / 1000, 1);
            if (t + d >= S + L) d = S + L - t - 1;
            if (d <= 0 || t + d >= S + L) continue;
            notes.push_back({std::int32_t(std::max<std::int64_t>(t, 0)), std::int32_t(d), h.key, h.velocity});
        }
        std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.tick < b.tick; });
        struct Slot {
            std::int32_t tick;
            std::uint32_t made;
            bool operator<(const Slot& o) const { return tick != o.tick ? tick < o.tick : made < o.made; }
        };
        std::vector<Slot> slots;
        slots.reserve(2 * notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            slots.push_back({notes[i].tick, std::uint32_t(2 * i)});
            slots.push_back({notes[i].tick + notes[i].duration, std::uint32_t(2 * i + 1)});
        }
        std::sort(slots.begin(), slots.end());
        order.reserve(slots.size());
        for (const Slot& s : slots) order.push_back(s.made);
    }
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

    // Where the hits fall is worked out once per cycle measure and measure shape; every measure
    // of that shape takes the pattern moved to its start. A measure's notes lie inside it, so
    // each measure's run in time order puts the whole track in time order.
    std::map<std::tuple<const DrumStyle*, std::uint32_t, std::int64_t, std::int64_t>, MeasurePattern> patterns;
    std::deque<MeasurePattern> unshared;  // measures before tick 0, whose ticks are clamped
    struct Filled {
        std::int32_t start;
        const MeasurePattern* pattern;
    };
    std::vector<Filled> filled;
    std::size_t noteCount = 0;
    int k = measures.FindMeasure(end);
    if (k < 0) k = end > 0 ? measures.GetCount() : 0;
    for (int i = 0; i < k; ++i) {
        const DrumStyle* section = sections.findSection(std::uint32_t(i));
        if (!section || !section->hasHits()) continue;
        const CMeasureRecord& m = measures.GetMeasure(i);
        const std::int64_t S = m.start, L = m.length, B = m.numerator;
        if (B <= 0 || L <= 0) continue;  // a measure without beats has nothing to place hits on
        const std::uint32_t cycle = (std::uint32_t(i) - section->first) % std::max<std::uint32_t>(section->measuresPerCycle, 1);
        const MeasurePattern* pattern;
        if (S >= 0) {
            auto [at, made] = patterns.try_emplace({section, cycle, L, B});
            if (made) at->second.place(0, L, B, index[section].of(cycle));
            pattern = &at->second;
        } else {
            pattern = &unshared.emplace_back();
            unshared.back().place(S, L, B, index[section].of(cycle));
        }
        if (pattern->notes.empty()) continue;
        filled.push_back({std::int32_t(std::max<std::int64_t>(S, 0)), pattern});
        noteCount += pattern->notes.size();
    }

    // A hit still sounding when the next of its key starts is settled note by note, as any
    // inserted note would be; otherwise the notes are chained on in one run.
    bool overlapping = false;
    if (!sequence.GetDocument().AllowsOverlappingNotes()) {
        std::array<std::int32_t, 128> sounding;
        sounding.fill(INT32_MIN);
        for (const Filled& f : filled) {
            for (const MeasurePattern::Note& n : f.pattern->notes) {
                std::int32_t& until = sounding[n.key & 0x7F];
                const std::int32_t tick = f.start + n.tick;
                if (tick < until) overlapping = true;
                until = std::max(until, tick + n.duration);
            }
        }
    }
    CMidiNote note(true);
    note.SetChannel(kDrumTrackSlot);
    if (overlapping) {
        for (const Filled& f : filled) {
            for (const MeasurePattern::Note& n : f.pattern->notes) {
                note.SetKey(n.key);
                note.SetTime(f.start + n.tick);
                note.SetVelocity(n.velocity);
                note.InsertWithNoteOff(*track, false, false, track->GetEvents().GetLastKey(), n.duration, false, false);
            }
        }
        return true;
    }

    std::vector<CMidiEvent*> images;
    images.reserve(2 * noteCount);
    auto freeAll = [&images] {
        for (CMidiEvent* e : images) CMidiObject::FreeMemory(e);
    };
    std::vector<CMidiNote*> ons;
    for (const Filled& f : filled) {
        const std::vector<MeasurePattern::Note>& notes = f.pattern->notes;
        ons.assign(notes.size(), nullptr);
        for (const std::uint32_t made : f.pattern->order) {
            const std::size_t i = made / 2;
            const MeasurePattern::Note& n = notes[i];
            CMidiNote* image = nullptr;
            if (made % 2 == 0) {
                note.SetKey(n.key);
                note.SetTime(f.start + n.tick);
                note.SetVelocity(n.velocity);
                image = static_cast<CMidiNote*>(note.CopyToBuffer());
                ons[i] = image;
            } else if (CMidiNote* on = ons[i]) {  // a note-off comes after its note-on
                image = static_cast<CMidiNote*>(on->CopyToBuffer());
                if (image) {
                    image->SetNoteOn(false);
                    image->SetAbsoluteTime(f.start + n.tick + n.duration);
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
    }
    MidiEditGroup group;
    if (!track->AppendInTimeOrder(images)) {
        freeAll();
        return true;
    }
    // AddTrack made the sequence's document current: the records below go to its undo list.
    const bool recording = sequence.GetDocument().IsUndoRecording();
    // Every note-on counts once on the drum slot, as AddChannelUse of each image would count it.
    for (std::size_t i = 0; i < noteCount; ++i) track->AddChannelUse(kDrumTrackSlot, false);
    if (recording)
        for (CMidiEvent* e : images) e->RecordInsertion();
    if (!images.empty()) sequence.GetDocument().SetModifiedFlag();
    return true;
}

}  // namespace midi
