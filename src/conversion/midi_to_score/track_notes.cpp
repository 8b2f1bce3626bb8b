#include "conversion/midi_to_score/track_notes.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "midi/objects/channel_events.h"
#include "midi/objects/measure_map.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"

namespace conversion::midi_to_score {

namespace {

// The verses of a lyric event right after the note-on at its tick, as lines of a syllable end
// code and the text: 13 ends a word (a trailing space, dropped), 15 continues the syllable
// before ("_" or empty), 14 continues the word.
std::vector<std::string> lyricOf(const midi::CMidiTrack& track, const midi::CMidiEvent& noteOn) {
    std::vector<std::string> lines;
    const midi::CMidiEvent* next = track.GetEventAt(noteOn.GetNextKey());
    if (!next || !next->IsMetaType(midi::CMidiMetaEvent::kLyric) || next->GetOwnTime() != noteOn.GetOwnTime())
        return lines;
    const auto& lyric = static_cast<const midi::CMidiMetaEvent&>(*next);
    const int verses = std::min(lyric.CountLyricVerses(), kMaxLyricLines);
    for (int v = 1; v <= verses; ++v) {
        const std::span<const std::uint8_t> bytes = lyric.GetLyricVerse(v);
        std::string text(bytes.begin(), bytes.end());
        char code = kLyricContinues;
        if (text.empty() || text == "_") {
            code = kLyricExtends;
            text.clear();
        } else if (text.back() == ' ') {
            code = kLyricEndsWord;
            while (!text.empty() && text.back() == ' ') text.pop_back();
        }
        lines.push_back(code + text);
    }
    return lines;
}

}  // namespace

SpanList collectTrackNotes(const midi::CMidiTrack& track, int slot, std::int32_t heldAtEnd) {
    SpanList spans;
    // One span per note-on at most: counted first, so a long track is never moved as it grows.
    std::size_t noteOns = 0;
    for (const midi::CMidiEvent* e = track.GetFirstEvent(); e; e = track.GetEventAt(e->GetNextKey())) noteOns += e->IsNoteOn();
    spans.reserve(noteOns);
    // A note-on never ended sounds until its key is struck or released again on its channel
    // slot, or the track ends (mma--lullaby2.mid of the test corpus strums whole chords so).
    std::unordered_map<int, std::vector<std::size_t>> unended;  // slot << 7 | key: spans waiting for an end
    auto endWaiting = [&](int slotKey, std::int32_t tick) {
        const auto it = unended.find(slotKey);
        if (it == unended.end()) return;
        for (std::size_t i : it->second) spans[i].end = tick;
        unended.erase(it);
    };
    std::int32_t trackEnd = 0;
    for (const midi::CMidiEvent* e = track.GetFirstEvent(); e; e = track.GetEventAt(e->GetNextKey())) {
        trackEnd = std::max(trackEnd, e->GetOwnTime());
        if (e->IsEndOfTrack()) break;
        if (e->IsScoreLink() || !e->IsNote()) continue;
        if (slot != kAnySlot && e->GetChannelSlot() != slot) continue;
        const auto* on = static_cast<const midi::CMidiNote*>(e);
        if (on->GetMidiChannel() == kDrumChannel) continue;
        const int slotKey = (e->GetChannelSlot() & 0x0F) << 7 | (on->GetNoteKey() & 0x7F);
        endWaiting(slotKey, e->GetOwnTime());
        if (!e->IsNoteOn()) continue;
        const midi::CMidiNote* off = on->GetNoteOffPartner();
        NoteSpan s;
        s.start = on->GetOwnTime();
        s.end = off ? off->GetOwnTime() : s.start;
        if (s.end < s.start) continue;
        if (!off) unended[slotKey].push_back(spans.size());
        s.key = static_cast<std::uint8_t>(on->GetNoteKey() & 0x7F);
        s.velocity = static_cast<std::uint8_t>(on->GetVelocity() & 0x7F);
        s.slot = on->GetChannelSlot();
        s.lyricLines = lyricOf(track, *e);
        spans.push_back(std::move(s));
    }
    for (const auto& [slotKey, waiting] : unended)
        for (std::size_t i : waiting) spans[i].end = std::max(trackEnd, spans[i].start + heldAtEnd);
    return spans;
}

std::vector<int> trackKeys(const midi::CMidiTrack& track, std::span<const MeasureSpan> measures) {
    std::vector<std::pair<std::int32_t, int>> signatures;  // tick, sharps or flats; in track order
    for (const midi::CMidiEvent* e = track.GetFirstEvent(); e; e = track.GetEventAt(e->GetNextKey())) {
        if (e->IsEndOfTrack()) break;
        if (e->IsScoreLink() || !e->IsMetaType(midi::CMidiMetaEvent::kKeySignature) || e->GetDataLength() != 2) continue;
        signatures.emplace_back(e->GetOwnTime(), std::clamp<int>(static_cast<std::int8_t>(e->GetData()[0]), -7, 7));
    }
    std::vector<int> keys;
    keys.reserve(measures.size());
    std::size_t next = 0;
    std::optional<int> own;
    for (const MeasureSpan& m : measures) {
        while (next < signatures.size() && signatures[next].first <= m.start) own = signatures[next++].second;
        keys.push_back(own.value_or(m.key));
    }
    return keys;
}

std::vector<MeasureSpan> measuresOf(const midi::CMeasureMap& map, std::int32_t lastTick, std::int32_t ticksPerWhole) {
    std::vector<MeasureSpan> out;
    for (int i = 0; i < map.GetCount(); ++i) {
        const midi::CMeasureRecord& r = map.GetMeasure(i);
        out.push_back({r.start, r.GetEnd(), r.numerator, 1 << std::min(r.GetPower(), 6), r.key});
    }
    MeasureSpan next = out.empty() ? MeasureSpan{0, ticksPerWhole, 4, 4} : out.back();
    if (out.empty()) out.push_back(next);
    const std::int32_t length = std::max(1, next.end - next.start);
    while (out.back().end < lastTick) {
        const std::int32_t start = out.back().end;
        out.push_back({start, start + length, next.numerator, next.denominator, next.key});
    }
    return out;
}

StaffVoices convertStaffNotes(SpanList notes, std::span<const MeasureSpan> measures, const ConversionTiming& t) {
    StaffVoices staff;
    sortChordsByKey(notes);
    quantiseSpans(notes, t);
    sortChordsByKey(notes);
    staff.merged = settleSameKeyOverlaps(notes);
    const int v = t.singleVoice ? 1 : std::clamp(t.voiceCount, 1, kMaxVoices);
    if (v == 1) splitChordsSingleVoice(notes);
    else splitChordsForVoices(notes, v);
    sortChordsByKey(notes);
    staff.clef = chooseClef(notes);
    ConversionTiming voiced = t;
    voiced.voiceCount = v;
    const VoiceAssignment a = assignVoices(notes, staff.voices, voiced);
    staff.voiceCount = a.highestVoice + 1;
    insertMeasureMarkers(staff.voices, staff.voiceCount, measures, voiced);
    spellRhythms(staff.voices, staff.voiceCount, measures, voiced);
    for (int k = 0; k < staff.voiceCount; ++k) {
        SpanList& list = staff.voices[k].spans;
        for (std::size_t i = 0; i < list.size();) {
            std::size_t stop = i + 1;
            while (stop < list.size() && !list[stop].isBarLine()) ++stop;
            const int m = list[i].measure;
            if (list[i].isBarLine() && m < static_cast<int>(measures.size()))
                beamMeasure(std::span(list).subspan(i + 1, stop - i - 1), measures[m], m, voiced);
            i = stop;
        }
    }
    return staff;
}

ConversionPlan planConversion(const midi::CMidiSequence& seq, const midi::CMeasureMap& map,
                              const ConversionTiming& timing, bool byChannel) {
    ConversionPlan plan;
    struct Source {
        int track;
        int slot;
        SpanList notes;
    };
    std::vector<Source> sources;
    // A note never ended at the end of its track sounds a beat.
    const std::int32_t heldAtEnd = std::max(1, timing.ticksPerWhole / 4);
    std::vector<int> tracks;
    for (int i = seq.FirstTrackIndex(); i != midi::kNoTrack; i = seq.NextTrackIndex(i)) tracks.push_back(i);
    if (tracks.size() == 1 && byChannel) {
        const midi::CMidiTrack& t = *seq.GetTrack(tracks[0]);
        for (int slot = 0; slot < 16; ++slot) {
            SpanList notes = collectTrackNotes(t, slot, heldAtEnd);
            if (!notes.empty()) sources.push_back({tracks[0], slot, std::move(notes)});
        }
    } else {
        // Every track with notes gets a staff, the first as well: it is the conductor track of the
        // program's own files (tempo and signatures only), but other programs put notes there too
        // (octave-audio--c_maj_melody.mid of the test corpus holds its melody in it).
        for (const int track : tracks) {
            SpanList notes = collectTrackNotes(*seq.GetTrack(track), kAnySlot, heldAtEnd);
            if (!notes.empty()) sources.push_back({track, kAnySlot, std::move(notes)});
        }
    }
    if (sources.empty()) {
        plan.error = "Nothing to convert";
        return plan;
    }
    std::int32_t lastTick = 0;
    for (const auto& s : sources)
        for (const auto& n : s.notes) lastTick = std::max(lastTick, n.end + timing.durationGrid);
    plan.measures = measuresOf(map, lastTick, timing.ticksPerWhole);
    for (auto& s : sources) {
        StaffVoices staff = convertStaffNotes(std::move(s.notes), plan.measures, timing);
        staff.track = s.track;
        staff.slot = s.slot;
        plan.staves.push_back(std::move(staff));
    }
    // The map runs to the file's end, which often lies measures after the last note: those
    // measures would only hold rests.
    std::int32_t lastEnd = 0;
    for (const StaffVoices& staff : plan.staves)
        for (int v = 0; v < staff.voiceCount; ++v)
            for (const NoteSpan& s : staff.voices[std::size_t(v)].spans)
                if (s.isNote()) lastEnd = std::max(lastEnd, s.end);
    while (plan.measures.size() > 1 && plan.measures.back().start >= lastEnd) plan.measures.pop_back();
    // Each staff shows its own track's key: a transposing instrument's part keeps its written key.
    for (StaffVoices& staff : plan.staves) {
        if (const midi::CMidiTrack* t = seq.GetTrack(staff.track)) staff.keys = trackKeys(*t, plan.measures);
        else for (const MeasureSpan& m : plan.measures) staff.keys.push_back(m.key);
    }
    return plan;
}

}  // namespace conversion::midi_to_score
