// The events of one measure under its link event: its marks (dynamics, pedals, tempi, hairpins)
// and then its columns in time order, each stem's notes as played (ornaments, trills, glissando
// runs, arpeggios, staccato, fermata tempi) and the lyric of its column.
#include "conversion/score_to_midi/midi_creation_internal.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "conversion/midi_link/dynamic_ramp_event.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/midi_link/span_marker_event.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "conversion/score_to_midi/midi_key.h"
#include "conversion/score_to_midi/midi_ornaments.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "platform/memory_blocks.h"
#include "store/line_records.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace conversion::creation {
namespace {

// Reads the lyric syllable of key k in the staff's string area; empty when k names no
// well-formed entry.
std::string lyricOf(store::ScoreContext& ctx, int key) {
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kWalkRow);
    if (!b || key <= 0) return {};
    constexpr int kTerminator = 4, kOverhead = 5;
    const int allocated = b.allocatedSize();
    const int blockBytes = static_cast<int>(platform::blockSize(ctx.rows[kWalkRow].staffHandle));
    const int length = b.stringAreaLength();
    if (allocated > blockBytes || length < kTerminator || length > allocated || key >= length) return {};
    const std::uint8_t* end = b.data() + allocated;
    for (int k = kTerminator; k < length;) {
        const int n = store::loadI16(end - k);
        if (n < kOverhead || k + n > length) return {};
        if (k == key) {
            const std::uint8_t* entry = end - k;
            if (entry[-1] != 0) return {};
            return std::string(reinterpret_cast<const char*>(entry - n + 4));
        }
        k += n;
    }
    return {};
}

// Ends the notes of a voice still sounding at `tick` there (the note before a grace run that
// takes its time).
void cutSoundingNotes(midi::CMidiTrack& track, int slot, int voice, std::int32_t tick) {
    std::vector<midi::CMidiEvent*> moved;
    const midi::CEventList& list = track.GetEvents();
    for (midi::ListKey k = list.GetLastKey(); k != midi::kNoKey; k = list.GetPrevious(k)) {
        midi::CMidiEvent* e = track.GetEventAt(k);
        if (e->IsEndOfTrack()) continue;
        if (e->GetAbsoluteTime() <= tick) break;
        if (!e->IsNoteOff() || e->GetChannelSlot() != slot || e->GetVoice() != voice) continue;
        const midi::CMidiNote* on = e->GetNoteOnPartner();
        if (on && on->GetAbsoluteTime() < tick) moved.push_back(e);
    }
    for (midi::CMidiEvent* e : moved) {
        e->SetAbsoluteTime(tick);
        track.RefreshEventTime(e->GetKey());
        e->ResortInTrack();
    }
}

// How much later a note under an arpeggio starts (it is shorter by as much): its place p among
// the arpeggio's notes in playing order times spread x length / 128 / c, c the note count
// rounded up to a power of two, so the last note enters before the chord's time is half over.
std::int64_t arpeggioDelay(const MeasurePlace& at, const StemInfo& stem, const NoteInfo& n, std::int64_t length) {
    if (stem.arpeggio < 0 || !at.arpeggios || stem.arpeggio >= static_cast<int>(at.arpeggios->size())) return 0;
    const store::ArpeggioNoteList& list = (*at.arpeggios)[static_cast<std::size_t>(stem.arpeggio)];
    const auto* begin = list.steps.data();
    const auto* found = std::find(begin, begin + list.count, static_cast<std::uint8_t>(n.step));
    if (found == begin + list.count) return 0;
    std::int64_t c = 1;
    while (c < list.count) c *= 2;
    return list.spread * length / 128 / c * (found - begin);
}

bool insertNote(Walk& w, const MeasurePlace& at, const StemInfo& stem, const NoteInfo& n, int key,
                std::int64_t startUnits, std::int64_t lengthUnits, bool first, bool last, int velocity) {
    NoteEmission e;
    e.voice = stem.voice;
    e.partEntry = at.entries[stem.voice];
    e.key = key;
    e.velocity = velocity;
    e.offset = ticksOf(startUnits);
    e.duration = std::max(1, ticksOf(startUnits + lengthUnits) - ticksOf(startUnits));
    e.tiedFromPrevious = first && n.tiedFromPrevious;
    e.startsTie = last && n.startsTie;
    e.accentPercent = first ? stem.accentPercent : 0;
    e.fixedVelocity = n.sforzato;
    e.legatoPercent = last ? stem.legatoPercent : 0;
    e.recordOffset = n.recordOffset;
    e.soundNow = first && n.soundNow;
    if (!InsertNoteEvent(w.ctx, at.part, at.layout, at.link, at.endLink, e)) return false;
    ++w.made.notes;
    return true;
}

// A note at an absolute tick under a link that may lie elsewhere (the runs of glissandi).
void insertRunNote(Walk& w, int part, int layout, std::uint16_t link, const StemInfo& stem, int partEntry,
                   const RunNote& r, std::int32_t tick, int recordOffset) {
    const std::int32_t linkTick = LinkTickOf(w.ctx, part, layout, link);
    if (linkTick < 0) return;
    NoteEmission e;
    e.voice = stem.voice;
    e.partEntry = partEntry;
    e.key = r.key;
    e.velocity = r.velocity;
    e.offset = tick + r.start - linkTick;
    e.duration = r.length;
    e.recordOffset = recordOffset;
    if (InsertNoteEvent(w.ctx, part, layout, link, link, e)) ++w.made.notes;
}

void emitStem(Walk& w, const MeasurePlace& at, const StemInfo& stem, std::span<const NoteInfo> notes) {
    if (stem.dropped || notes.empty()) return;
    const std::int64_t start = stem.start;
    std::int64_t length = stem.wholeMeasure ? std::max<std::int64_t>(at.length - start, kUnit) : stem.duration;
    const std::int32_t tick = at.linkTick + ticksOf(start);
    const std::int32_t lengthTicks = std::max(1, ticksOf(start + length) - ticksOf(start));
    midi::CMidiTrack* track = at.track;
    // EnsureVoiceChannel on the staff's track.
    const int slot = track ? track->FindOrAddChannelKey(at.entries[stem.voice] & 0xFF, stem.voice & 0xFF, 1) : -1;
    if (stem.cutsBefore && track) {
        AttachPendingNotes();
        cutSoundingNotes(*track, slot, stem.voice, tick);
    }

    // Glissandi: the start note waits for its end, which plays the chromatic run between them.
    const auto slotKey = std::make_pair(at.layout, stem.voice);
    if (stem.glissando == 1) {
        Walk::Glissando& g = w.glissandi[slotKey];
        g = {true, notes.front().key, notes.front().velocity, tick, lengthTicks, at.link};
        return;
    }
    if (stem.glissando == 2) {
        auto it = w.glissandi.find(slotKey);
        if (it != w.glissandi.end() && it->second.active) {
            const Walk::Glissando g = it->second;
            it->second.active = false;
            const NoteInfo& end = notes.front();
            const std::int32_t total = tick - g.tick + lengthTicks;
            const std::vector<RunNote> run = GlissandoRun(g.key, end.key, total, g.velocity, end.velocity);
            for (std::size_t i = 0; i < run.size(); ++i) {
                const bool firstHalf = i < (run.size() + 1) / 2;
                insertRunNote(w, at.part, at.layout, firstHalf ? g.link : at.link, stem, at.entries[stem.voice],
                              run[i], g.tick, end.recordOffset);
            }
            return;
        }
    }

    // A fermata halves the tempo under the note (tempo events come from the first score part).
    if (stem.fermata && at.part == 0 &&
        std::find(w.fermataTicks.begin(), w.fermataTicks.end(), tick) == w.fermataTicks.end()) {
        if (midi::CMidDoc* doc = EmissionDocument(w.ctx)) {
            midi::CMidiSequence& seq = doc->GetSequence();
            const std::int32_t tempo = seq.GetTempoAt(tick);
            const std::int32_t after = seq.GetTempoAt(tick + lengthTicks);
            seq.InsertTempo(std::min<std::int32_t>(tempo * 2, 0xFFFFFF), tick);
            seq.InsertTempo(after, tick + lengthTicks);
            w.fermataTicks.push_back(tick);
        }
    }

    // A staccato shortens the note before its ornament is played out in it; a trill running on
    // over the note keeps the note's length.
    if (stem.staccatoPercent > 0 && stem.trill != 2)
        length = std::max<std::int64_t>(kUnit, length * stem.staccatoPercent / 100);

    if (stem.trill == 2) {
        // The trill goes on over this note with the keys of the note it started on.
        const auto it = w.trills.find(slotKey);
        if (it == w.trills.end()) return;
        const NoteInfo& n = notes.front();
        const std::vector<OrnamentNote> notes =
            ExpandOrnament(Ornament::Trill, {it->second.main, it->second.other, it->second.other}, length,
                           stem.trillSetting, true, 0);
        for (std::size_t i = 0; i < notes.size(); ++i)
            insertNote(w, at, stem, n, notes[i].key, start + notes[i].start, notes[i].length, false,
                       i + 1 == notes.size(), n.velocity);
        return;
    }

    const Ornament kind = stem.trill == 1 ? Ornament::Trill : stem.ornament;
    for (const NoteInfo& n : notes) {
        const std::int64_t delay = arpeggioDelay(at, stem, n, length);
        const std::int64_t noteStart = start + delay;
        const std::int64_t noteLength = std::max<std::int64_t>(kUnit, length - delay);
        if (kind == Ornament::None) {
            insertNote(w, at, stem, n, n.key, noteStart, noteLength, true, true, n.velocity);
            continue;
        }
        AccidentalState scratch{};
        OrnamentKeys keys;
        keys.main = n.key;
        keys.lower = MidiKeyOfNote(n.step - 1, stem.clef, stem.ornamentAccidental, scratch, stem.keySignature);
        scratch.fill(0);
        keys.upper = MidiKeyOfNote(n.step + 1, stem.clef, stem.ornamentAccidental, scratch, stem.keySignature);
        if (kind == Ornament::Trill)
            w.trills[slotKey] = {keys.main, w.options.trillsUp ? keys.upper : keys.lower};
        const std::vector<OrnamentNote> notes =
            ExpandOrnament(kind, keys, noteLength, stem.trillSetting, w.options.trillsUp, stem.tremolo);
        for (std::size_t i = 0; i < notes.size(); ++i)
            insertNote(w, at, stem, n, notes[i].key, noteStart + notes[i].start, notes[i].length, i == 0,
                       i + 1 == notes.size(), n.velocity);
    }
}

// The ends of a hairpin or a crescendo line: span markers paired by their link id; the velocities
// between them are rewritten once the whole score is made. A level of 0 comes from the kind (bit
// 0 crescendo, bit 1 decrescendo).
void emitSpanEnd(Walk& w, const MeasurePlace& at, bool start, std::uint16_t linkId, int level, int kind, int voice,
                 int recordOffset, std::int32_t offset) {
    level = std::clamp(level, 0, 127);
    if (level == 0) {
        if (start) level = kind & 1 ? 50 : kind & 2 ? 105 : 0;
        else level = kind & 2 ? 50 : kind & 1 ? 105 : 0;
    }
    const int mask = voiceMaskOf(voice);
    midi::CMidiTrack* track = EnsureStaffTrack(w.ctx, at.part, at.layout);
    CScoreLinkEvent* parent = FindScoreLink(w.ctx, at.part, at.layout, at.link);
    if (!track || !parent) return;
    for (int v = 0; v < 4; ++v) {
        if (!(mask >> v & 1)) continue;
        CSpanMarkerEvent marker(start, v, linkId, level);
        marker.SetTime(std::max<std::int32_t>(0, parent->GetStart() + offset));
        const midi::ListKey key = marker.InsertIntoTrack(*track, false, false, midi::kOpenKey, false, false);
        if (key == midi::kNoKey) continue;
        auto* made = AsSpanMarkerEvent(track->GetEventAt(key));
        if (!made) continue;
        made->SetParent(parent, false, true);
        made->SetScoreRecordOffset(recordOffset);
        ++w.velocityMarkers;
        // Pair with the other end already in the track.
        const midi::CEventList& list = track->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            CSpanMarkerEvent* other = AsSpanMarkerEvent(track->GetEventAt(k));
            if (!other || other == made || other->GetVoice() != v || other->GetSpanId() != linkId ||
                other->IsStart() == start || other->GetSpanPartner())
                continue;
            if (other->GetValue() == 0) other->SetValue(level == 50 ? 105 : 50);
            if (made->GetValue() == 0) made->SetValue(other->GetValue() == 50 ? 105 : 50);
            made->SetSpanPartner(other);
            other->SetSpanPartner(made);
            break;
        }
    }
}

void emitHairpin(Walk& w, const MeasurePlace& at, const std::uint8_t* rec, int recordOffset, std::int32_t offset) {
    store::HairpinRec h(const_cast<std::uint8_t*>(rec));
    emitSpanEnd(w, at, store::loadTag(rec) == store::tagWord("dyna"), h.linkId(), h.amount(), h.direction(), h.voice(),
                recordOffset, offset);
}

void emitCrescendoLine(Walk& w, const MeasurePlace& at, std::uint8_t* rec, int recordOffset, std::int32_t offset) {
    if (store::loadTag(rec) == store::tagWord("cres")) {
        store::CrescendoRec c(rec);
        emitSpanEnd(w, at, true, c.linkId(), c.startValue(), c.kind(), c.voiceSelector(), recordOffset, offset);
    } else {
        store::CrescendoEndRec c(rec);
        emitSpanEnd(w, at, false, c.linkId(), c.endValue(), c.kind(), c.voiceSelector(), recordOffset, offset);
    }
}

// A Crescendo or Decrescendo word ramps every voice's velocities from 50 to 105 (or back) over
// a measure's length from its column.
void emitDynamicRamp(Walk& w, const MeasurePlace& at, int code, int recordOffset, std::int32_t offset) {
    midi::CMidiTrack* track = EnsureStaffTrack(w.ctx, at.part, at.layout);
    CScoreLinkEvent* parent = FindScoreLink(w.ctx, at.part, at.layout, at.link);
    const std::int32_t length = ticksOf(at.length);
    if (!track || !parent || length <= 0) return;
    CDynamicRampEvent ramp(code == 1 ? 50 : 105, code == 1 ? 105 : 50, length);
    ramp.SetTime(std::max<std::int32_t>(0, parent->GetStart() + offset));
    const midi::ListKey key = ramp.InsertIntoTrack(*track, false, false, midi::kOpenKey, false, false);
    if (key == midi::kNoKey) return;
    if (CDynamicRampEvent* made = AsDynamicRampEvent(track->GetEventAt(key))) {
        made->SetParent(parent, false, true);
        made->SetScoreRecordOffset(recordOffset);
        ++w.velocityMarkers;
    }
}

// Quarter-note beats per minute of a metronome mark or a tempo word; 0 for none.
int tempoOfMark(const std::uint8_t* rec) {
    const store::TagWord tag = store::loadTag(rec);
    if (tag == store::tagWord("temp")) {
        const std::uint32_t bpm = store::TempoWordRec(const_cast<std::uint8_t*>(rec)).beatsPerMinute();
        return bpm > 0 && bpm < 1000 ? static_cast<int>(bpm) : 0;
    }
    store::TempoMarkRec t(const_cast<std::uint8_t*>(rec));
    const int bpm = t.beatsPerMinute();
    if (bpm <= 0 || bpm >= 1000) return 0;
    const int unit = t.beatUnit() == 0 ? 4 : std::clamp<int>(t.beatUnit(), 1, 9);
    std::int64_t ticks = std::int64_t{1536} >> unit, value = ticks;
    for (int d = 0; d < (t.beatDots() & 0x0F) && d < 4; ++d) ticks += (value /= 2);
    return static_cast<int>(std::clamp<std::int64_t>(bpm * ticks / 96, 1, 999));
}

}  // namespace

// The events of one measure under its link: its marks, then its columns in time order.
void emitMeasureEvents(Walk& w, const MeasurePlace& at, const Measure& m, const std::uint8_t* area, const int* entries) {
    // Marks first: a controller or hairpin start sounds before the notes of its tick.
    for (const MarkInfo& mark : m.marks) {
        const std::int32_t at0 = ticksOf(std::max<std::int64_t>(0, mark.start));
        const std::uint8_t* rec = area + mark.recordOffset;
        const store::TagWord tag = store::loadTag(rec);
        if (tag == store::tagWord("dyns")) {
            const int code = store::DynamicRec(const_cast<std::uint8_t*>(rec)).code();
            if (code == 1 || code == 2) emitDynamicRamp(w, at, code, mark.recordOffset, at0);
            else EmitDynamic(w.ctx, kWalkRow, at.part, at.layout, at.link, mark.recordOffset, at0, entries);
        } else if (tag == store::tagWord("temk") || tag == store::tagWord("temp")) {
            if (const int bpm = tempoOfMark(rec))
                InsertTempoEvent(w.ctx, at.part, at.layout, at.link, bpm, at0);
        } else if (tag == store::tagWord("dyna") || tag == store::tagWord("dyn-")) {
            emitHairpin(w, at, rec, mark.recordOffset, at0);
        } else if (tag == store::tagWord("cres") || tag == store::tagWord("cre^")) {
            emitCrescendoLine(w, at, const_cast<std::uint8_t*>(rec), mark.recordOffset, at0);
        } else {
            EmitPedal(w.ctx, kWalkRow, at.part, at.layout, at.link, mark.recordOffset, at0, entries);
        }
    }
    // Columns in time order, so grace notes before the beat cut the note they
    // follow and glissandi meet their ends.
    std::vector<std::size_t> order(m.columns.size());
    for (std::size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return m.columns[a].start < m.columns[b].start;
    });
    const DeferredNoteAttach deferred;
    for (std::size_t c : order) {
        const ColumnInfo& col = m.columns[c];
        for (std::size_t k = col.firstStem; k < col.endStem && k < m.stems.size(); ++k)
            emitStem(w, at, m.stems[k], m.notesOf(m.stems[k]));
        if (col.textKey > 0 && col.endStem > col.firstStem) {
            const std::string text = lyricOf(w.ctx, col.textKey);
            AttachPendingNotes();
            if (!text.empty())
                InsertLyricEvent(w.ctx, at.part, at.layout, at.link, text, ticksOf(col.start));
        }
    }
}

}  // namespace conversion::creation
