#include "conversion/score_to_midi/midi_emission.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_link/score_link_event.h"
#include "midi/document/mid_doc.h"
#include "midi/player/midi_player.h"
#include "midi/timer/event_ring.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/event_list.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"
#include "midi/objects/track_order_index.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/voice_tables.h"

namespace conversion {

using midi::CMidiEvent;
using midi::CMidiTrack;
using midi::ListKey;

namespace {

// Stores a copy of the event at its tick (replacing nothing, after the events already there),
// without selecting it; the image.
CMidiEvent* store(CMidiTrack& track, CMidiEvent& event) {
    const ListKey key = event.InsertIntoTrack(track, false, false, midi::kOpenKey, false, false);
    return key == midi::kNoKey ? nullptr : track.GetEventAt(key);
}

// Hangs an event under the link event of its measure, keeping its tick, with its record offset.
// Only this event moves (a note's partner is attached by its own call), and as its tick stays,
// neither the track's indexes nor the document's length need to follow: the time is set as it
// is stored, relative to the new parent.
void attach(CMidiEvent* e, CScoreLinkEvent* link, int recordOffset) {
    if (!e) return;
    if (link && e->GetParent() != link) {
        const std::int32_t tick = e->GetOwnTime();
        const std::int32_t stored = e->GetTime();
        const int offset = e->GetScoreRecordOffset();
        e->CMidiEvent::SetParent(link, false, false);
        e->SetTime(std::max<std::int32_t>(tick, 0) - (e->GetOwnTime() - stored));
        if (recordOffset < 0) e->SetScoreRecordOffset(offset);
    }
    if (recordOffset >= 0) e->SetScoreRecordOffset(recordOffset);
}

// The link event notes are hung under, with its own tick and record offset read once for them all.
struct LinkPlace {
    CScoreLinkEvent* link = nullptr;
    std::int32_t tick = 0;
    int recordOffset = 0;
};

// attach for one image of a note just stored: it has no parent yet, so its stored time is its
// tick and the time origin under the link is the link's own tick. `place` keeps the link last
// read.
void attachNote(CMidiEvent* e, CScoreLinkEvent* link, int recordOffset, LinkPlace& place) {
    if (!e || !link || e->GetParent()) {
        attach(e, link, recordOffset);
        return;
    }
    if (place.link != link) place = {link, link->GetStart(), link->GetScoreRecordOffset()};
    e->SetTime(std::max<std::int32_t>(e->GetTime(), 0));
    e->SetFirstParent(link, place.tick, place.recordOffset, std::max(recordOffset, 0));
}

void attachNote(CMidiEvent* e, CScoreLinkEvent* link, int recordOffset) {
    LinkPlace place;
    attachNote(e, link, recordOffset, place);
}

// The notes a DeferredNoteAttach holds back: each image with its link and record offset.
struct PendingAttach {
    CMidiEvent* event;
    CScoreLinkEvent* link;
    int recordOffset;
};
thread_local constinit std::vector<PendingAttach>* pendingAttach = nullptr;
// The staff track InsertNoteEvent found last while a DeferredNoteAttach lives: one measure's notes
// all go to one track, and no track comes or goes in between. It keeps the link event and the
// channel slot found last in it too (startLinkIn, channelSlotIn).
struct FoundTrack {
    const store::ScoreContext* ctx = nullptr;
    int scorePart = -1;
    int layoutIndex = -1;
    CMidiTrack* track = nullptr;
    std::uint16_t startLink = 0;
    CScoreLinkEvent* start = nullptr;
    int slotPair = -1;  // partEntry << 8 | voice of the slot found last
    int slot = -1;
};
thread_local constinit FoundTrack foundTrack{};

CMidiTrack* conductorOf(midi::CMidDoc& doc) { return doc.GetSequence().GetTrack(0); }

// The note-on InsertNoteEvent placed last; the walk for the next note of its track starts there.
struct PlacedNote {
    const CMidiTrack* track;
    const CMidiEvent* on;
    ListKey key;
};
thread_local constinit PlacedNote lastNote{nullptr, nullptr, midi::kNoKey};

// The last event of the track at or before `tick` (LastEventAtOrBefore), found by a few steps from
// the last note placed when it lies near.
ListKey lastEventAtOrBefore(const CMidiTrack& track, std::int32_t tick) {
    if (lastNote.track == &track && lastNote.key != midi::kNoKey && track.GetEventAt(lastNote.key) == lastNote.on) {
        constexpr int kSteps = 16;
        const midi::CEventList& list = track.GetEvents();
        ListKey at = lastNote.key;
        if (midi::orderTick(*lastNote.on) <= tick) {
            for (int i = 0; i < kSteps; ++i) {
                const ListKey next = list.GetNext(at);
                if (next == midi::kNoKey || midi::orderTick(*track.GetEventAt(next)) > tick) return at;
                at = next;
            }
        } else {
            for (int i = 0; i < kSteps; ++i) {
                at = list.GetPrevious(at);
                if (at == midi::kNoKey || midi::orderTick(*track.GetEventAt(at)) <= tick) return at;
            }
        }
    }
    return track.LastEventAtOrBefore(tick);
}

// The bounds a NoteOverlapBounds keeps: per track, slot and key, the latest start and end of a note
// of that key and slot in the track (an upper bound: notes cut or moved since only end earlier).
struct KeyBounds {
    std::int32_t on = -1;
    std::int32_t off = -1;
};
struct TrackBounds {
    const CMidiTrack* track = nullptr;
    std::unique_ptr<KeyBounds[]> keys;  // 16 slots x 128 keys; null when the track had notes
};
constexpr int kBoundSlots = 16;
thread_local constinit std::vector<TrackBounds>* overlapBounds = nullptr;
thread_local constinit std::size_t lastBounds = 0;  // the entry boundsOf found last

// The bounds of (track, slot, key); null outside a NoteOverlapBounds or for a track that held
// notes of its own when first met.
KeyBounds* boundsOf(const CMidiTrack& track, int slot, int key) {
    if (!overlapBounds || slot < 0 || slot >= kBoundSlots || key < 0 || key > 127) return nullptr;
    TrackBounds* found = nullptr;
    // Notes come staff by staff: the track of the last call is the likely one.
    if (lastBounds < overlapBounds->size() && (*overlapBounds)[lastBounds].track == &track) {
        found = &(*overlapBounds)[lastBounds];
    } else {
        for (TrackBounds& t : *overlapBounds)
            if (t.track == &track) found = &t;
    }
    if (!found) {
        bool hasNotes = false;
        const midi::CEventList& list = track.GetEvents();
        for (ListKey k = list.GetFirstKey(); k != midi::kNoKey && !hasNotes; k = list.GetNext(k))
            hasNotes = track.GetEventAt(k)->IsNote();
        found = &overlapBounds->emplace_back();
        found->track = &track;
        if (!hasNotes) found->keys = std::make_unique<KeyBounds[]>(kBoundSlots * 128);
    }
    lastBounds = static_cast<std::size_t>(found - overlapBounds->data());
    return found->keys ? &found->keys[static_cast<std::size_t>(slot * 128 + key)] : nullptr;
}

// The last few notes lengthened for legato. A later note of the same key and slot that starts
// after such a note's written end ends the lengthening where it starts: settled as an overlap,
// the held note would be cut around it and its lengthening sound again as a note of its own.
struct LegatoTail {
    const CMidiTrack* track = nullptr;
    ListKey off = midi::kNoKey;
    std::int32_t writtenEnd = 0;
    std::int32_t end = 0;
    int slot = -1;
    int key = -1;
};
thread_local constinit std::array<LegatoTail, 16> legatoTails{};
thread_local constinit std::size_t nextLegatoTail = 0;

// The note-offs of lengthenings that a note of the key and slot from `tick` to `end` cuts: those
// ending at or after its end (the ones inside it are cut as any other).
void takeLegatoTails(const CMidiTrack& track, int slot, int key, std::int32_t tick, std::int32_t end,
                     std::vector<CMidiEvent*>& cut) {
    for (LegatoTail& t : legatoTails) {
        if (t.track != &track || t.slot != slot || t.key != key || t.writtenEnd > tick || t.end <= tick) continue;
        t.track = nullptr;
        CMidiEvent* off = track.GetEventAt(t.off);
        if (off && off->IsNoteOff() && off->GetNoteKey() == key && off->GetChannelSlot() == slot &&
            off->GetOwnTime() == t.end && t.end >= end)
            cut.push_back(off);
    }
}

// The link event of an id in a staff's track, as FindScoreLink finds it.
CScoreLinkEvent* linkIn(const CMidiTrack& track, std::uint16_t linkId) {
    if (linkId == 0 || linkId == 0xFFFF) return nullptr;
    return AsScoreLinkEvent(track.GetEventAt(linkId));
}

// The link event of an id in a track, as linkIn finds it, and the channel slot of a voice on a part
// entry, as FindOrAddChannelKey finds or adds it: while a DeferredNoteAttach lives, each is looked
// up again for the track found last only when it differs from the note before.
CScoreLinkEvent* startLinkIn(CMidiTrack& track, std::uint16_t linkId) {
    const bool held = pendingAttach && foundTrack.track == &track;
    if (held && foundTrack.start && foundTrack.startLink == linkId) return foundTrack.start;
    CScoreLinkEvent* link = linkIn(track, linkId);
    if (held) {
        foundTrack.startLink = linkId;
        foundTrack.start = link;
    }
    return link;
}

int channelSlotIn(CMidiTrack& track, int partEntry, int voice) {
    const int pair = (partEntry & 0xFF) << 8 | (voice & 0xFF);
    const bool held = pendingAttach && foundTrack.track == &track;
    if (held && foundTrack.slotPair == pair) return foundTrack.slot;
    const int slot = track.FindOrAddChannelKey(partEntry & 0xFF, voice & 0xFF, 1);
    if (held) {
        foundTrack.slotPair = pair;
        foundTrack.slot = slot;
    }
    return slot;
}

}  // namespace

NoteOverlapBounds::NoteOverlapBounds() {
    if (overlapBounds) return;
    legatoTails = {};  // of an earlier build, whose tracks may be gone
    overlapBounds = new std::vector<TrackBounds>();
    m_owner = true;
}

NoteOverlapBounds::~NoteOverlapBounds() {
    if (!m_owner) return;
    delete overlapBounds;
    overlapBounds = nullptr;
}

DeferredNoteAttach::DeferredNoteAttach() {
    if (pendingAttach) return;
    // One list per thread, kept for the next measure.
    thread_local std::vector<PendingAttach> held;
    held.clear();
    pendingAttach = &held;
    foundTrack = {};
    m_owner = true;
}

DeferredNoteAttach::~DeferredNoteAttach() {
    if (!m_owner) return;
    AttachPendingNotes();
    pendingAttach = nullptr;
    foundTrack = {};
}

void AttachPendingNotes() {
    if (!pendingAttach) return;
    LinkPlace place;
    for (const PendingAttach& p : *pendingAttach) attachNote(p.event, p.link, p.recordOffset, place);
    pendingAttach->clear();
}

midi::CMidDoc* EmissionDocument(store::ScoreContext& ctx) { return FindLinkedMidiDoc(&ctx, ctx.owner); }

// ---- tracks and channels ----

CMidiTrack* EnsureStaffTrack(store::ScoreContext& ctx, int scorePart, int layoutIndex) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc) return nullptr;
    const int number = doc->TrackOfStaffVoice(scorePart, layoutIndex);
    if (number == midi::kNoTrack) return nullptr;
    midi::CMidiSequence& seq = doc->GetSequence();
    if (CMidiTrack* t = seq.GetTrack(number)) return t;
    if (!seq.GetTrack(0)) {
        doc->SetMidiDocLength(0, true, false);
        seq.Clear();
        seq.GetHeader().format = 1;
        seq.GetHeader().division = 96;
        if (seq.AddTrack(true, 0, true, false) == midi::kNoTrack) return nullptr;
        seq.InsertTempo(500000, 0);
        seq.InsertTimeSignature(4, 2, 0, 8, 0);
        seq.GetUndoList().DeleteAllEdits();
        seq.GetRedoList().DeleteAllEdits();
    }
    if (number != 0 && seq.AddTrack(true, number, true, false) == midi::kNoTrack) return nullptr;
    return seq.GetTrack(number);
}

int EnsureVoiceChannel(store::ScoreContext& ctx, int scorePart, int layoutIndex, int voice, int partEntry) {
    CMidiTrack* track = EnsureStaffTrack(ctx, scorePart, layoutIndex);
    if (!track) return -1;
    return track->FindOrAddChannelKey(partEntry & 0xFF, voice & 0xFF, 1);
}

int PanByteOf(int pan) { return std::clamp(pan + 64, 0, 127); }

int PartChannelSetUp(store::ScoreContext& ctx, int scorePart, int layoutIndex, const VoiceChannelSettings& s,
                     bool withVolume) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    CMidiTrack* track = EnsureStaffTrack(ctx, scorePart, layoutIndex);
    if (!doc || !track) return 0;
    const int slot = EnsureVoiceChannel(ctx, scorePart, layoutIndex, s.voice, s.partEntry);
    const std::uint16_t key = static_cast<std::uint16_t>((s.channel & 0x0F) | (s.port & 0x7F) << 4);
    track->SetChannelKey(slot, key);
    midi::MidiOutput& out = doc->GetOutput();
    midi::ChannelStateRecord& state = doc->GetChannelState(key);
    const auto port = static_cast<std::uint8_t>(s.port);
    const auto status = [&](std::uint8_t kind) { return static_cast<std::uint8_t>(kind | (s.channel & 0x0F)); };
    const int pan = PanByteOf(s.pan);

    if (state.program != s.program) {
        state.program = static_cast<std::uint8_t>(s.program);
        out.MidiMessage(midi::shortMessageWord(status(0xC0), static_cast<std::uint8_t>(s.program), 0, port), 0);
    }
    track->SetChannelInstrumentName(slot, s.name, s.program, false);
    state.transposition = static_cast<std::int8_t>(s.transposition);
    out.MidiMessage(0x82000000u | std::uint32_t{key} << 12 | static_cast<std::uint8_t>(s.transposition), 0);
    if (withVolume) {
        midi::CMidiControlChange volume(slot, midi::kControllerVolume, std::clamp(s.volume, 0, 127));
        store(*track, volume);
        if (state.volume != s.volume) {
            state.volume = static_cast<std::uint8_t>(s.volume);
            out.MidiMessage(midi::shortMessageWord(status(0xB0), midi::kControllerVolume,
                                                   static_cast<std::uint8_t>(s.volume), port),
                            0);
        }
    }
    midi::CMidiControlChange panChange(slot, midi::kControllerPan, pan);
    store(*track, panChange);
    if (state.pan != pan) {
        state.pan = static_cast<std::uint8_t>(pan);
        out.MidiMessage(midi::shortMessageWord(status(0xB0), midi::kControllerPan, static_cast<std::uint8_t>(pan), port),
                        0);
    }
    const bool muted = (state.flags & midi::ChannelStateRecord::kMuted) != 0;
    if (muted != s.mute) {
        state.flags = static_cast<std::uint8_t>(s.mute ? state.flags | midi::ChannelStateRecord::kMuted
                                                       : state.flags & ~midi::ChannelStateRecord::kMuted);
        out.MidiMessage(midi::shortMessageWord(status(0xB0), midi::kControllerAllNotesOff, 0, port), 0);
        out.MidiMessage(midi::kChannelFlagsCommand | std::uint32_t{key} << 12 | (s.mute ? 0x80u : 0u), 0);
    }
    if (s.solo) doc->SoloChannel(key);
    else if (doc->GetSoloKey() == key) doc->UnmuteAllChannels();
    return 1;
}

store::StaffLayoutEntryRef StaffLayoutEntryOf(store::ScoreContext& ctx, int row, int staff) {
    if (staff < 0) return {};
    store::StaffLayoutRef layout = store::EffectiveStaffLayout(ctx, row);
    if (layout && staff < layout.count()) return layout.entry(staff);
    // A system layout without entries leaves the score part's in force.
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx, row);
    if (part && staff < part.staffLayout().count()) return part.staffLayout().entry(staff);
    return {};
}

int StaffVoiceSetUp(store::ScoreContext& ctx, int row, bool withVolume) {
    const int scorePart = store::CurrentScorePartIndex(ctx, row);
    const int staff = store::CurrentStaffIndex(ctx, row);
    store::StaffBlockRef block = store::CurrentStaffBlock(ctx, row);
    store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, row, staff);
    if (!block || !entry) return 0;
    const int layoutIndex = entry.partStaffRef();
    store::PartTableRef parts = ctx.partTable();
    const int partCount = std::max<int>(1, parts.count());
    for (int voice = 0; voice < 4; ++voice) {
        const int partEntry = entry.voicePart(voice) % partCount;
        EnsureVoiceChannel(ctx, scorePart, layoutIndex, voice, partEntry);
        store::VoiceSettingsView view;
        if (!store::GetVoiceSettingsView(ctx, row, layoutIndex, voice, view)) continue;
        int port = view.port;
        int channel = view.channel;
        const bool hasPair = port != 255 && channel != 255;
        if (!hasPair && block.stemsOfVoice(voice) > 0) {
            if (store::NextFreeMidiChannel(ctx, &port, &channel) < 0) continue;
            store::SetVoicePortChannel(ctx, row, layoutIndex, voice, port, channel, 1);
        }
        if (port == 255 || channel == 255 || port < 0 || channel < 0) continue;
        VoiceChannelSettings s;
        s.voice = voice;
        s.partEntry = partEntry;
        s.port = port;
        s.channel = channel;
        s.program = view.program;
        s.volume = view.volume;
        s.pan = view.pan;
        s.transposition = view.transposition;
        s.mute = view.silenced;
        s.solo = view.soloed;
        PartChannelSetUp(ctx, scorePart, layoutIndex, s, withVolume);
    }
    return 1;
}

int SetUpAllTracks(store::ScoreContext& ctx, int row, bool withVolume) {
    if (!EmissionDocument(ctx)) return 0;
    // The score's own port levels and transposition first, as its channels are set up on them.
    SendPortStates(ctx.owner, &ctx, ctx.portValues, static_cast<std::int8_t>(ctx.portFlag));
    store::CursorPosition saved;
    store::GetCursorPosition(ctx, row, saved);
    const int parts = store::ScorePartCount(ctx, row);
    for (int part = 0; part < parts; ++part) {
        store::ResetRowToScore(ctx, row);
        if (!store::SelectScorePart(ctx, row, part)) continue;
        for (int page = 0; page < store::PageCount(ctx, row); ++page) {
            if (!store::SelectPage(ctx, row, page)) continue;
            for (int system = 0; system < store::SystemCount(ctx, row); ++system) {
                if (!store::SelectSystem(ctx, row, system)) continue;
                for (int staff = 0; staff < store::StaffCount(ctx, row); ++staff) {
                    if (!store::SelectStaff(ctx, row, staff)) continue;
                    StaffVoiceSetUp(ctx, row, withVolume);
                    store::DeselectStaff(ctx, row);
                }
                store::DeselectSystem(ctx, row);
            }
            store::DeselectPage(ctx, row);
        }
        EnsureStaffTrack(ctx, part, 0);
    }
    store::SetCursorPosition(ctx, row, saved);
    return 1;
}

namespace {

// A measure link's repeat bits and endings from the bar line's link data; a repeat start spreads
// its endings over at least two passes.
void setRepeatsAndEndings(CScoreLinkEvent& measure, const store::ScoreLinkEvent& ev) {
    std::uint8_t flags = 0;
    if (ev.repeatStart) flags |= CMeasureLinkEvent::kRepeatStart;
    if (ev.repeatEnd) flags |= CMeasureLinkEvent::kRepeatEnd;
    if (ev.endingBegin) flags |= CMeasureLinkEvent::kEndingNumber;
    if (ev.endingEnd) flags |= CMeasureLinkEvent::kEndingHighNibble;
    measure.SetRepeatFlags(flags);
    measure.SetEndingMask(0);
    measure.AddEnding(ev.endingBegin);
    int count = ev.endingCount;
    if (ev.repeatStart && count <= 2) count = 2;
    measure.SpreadEndings(count);
    measure.SetMarkFlags(0);
}

// A link marked to repeat the last measure replays the events from the link before it up to
// itself: the note-offs of that measure at the marked link's tick must stand ahead of it, or the
// replayed notes never end. Moves the note-off at `key`, when it follows such a link at its tick,
// before the first one.
void endBeforeRepeatLink(CMidiTrack& track, ListKey key) {
    const CMidiEvent* off = track.GetEventAt(key);
    if (!off || !off->IsNoteOff()) return;
    const midi::CEventList& list = track.GetEvents();
    ListKey marked = midi::kNoKey;
    for (ListKey k = list.GetPrevious(key); k != midi::kNoKey; k = list.GetPrevious(k)) {
        const CMidiEvent* e = track.GetEventAt(k);
        if (e->GetOwnTime() != off->GetOwnTime()) break;
        if (e->IsScoreLink() && (e->GetNavigationMarks() & CMidiEvent::kRepeatLastMeasure)) marked = k;
    }
    if (marked != midi::kNoKey) track.MoveEventBefore(marked, key);
}

}  // namespace

// ---- link events ----

std::uint16_t InsertScoreLinkEvent(store::ScoreContext& ctx, const store::ScoreLinkEvent& ev,
                                   CScoreLinkEvent** measureOut) {
    if (measureOut) *measureOut = nullptr;
    midi::CMidDoc* doc = EmissionDocument(ctx);
    CMidiTrack* track = EnsureStaffTrack(ctx, ev.scorePart, ev.partStaffRef);
    if (!doc || !track) return 0;
    const std::int32_t tick = std::max<std::int32_t>(0, ev.tick);
    doc->GrowLengthTo(tick);

    auto* link = new (std::nothrow) CScoreLinkEvent();
    if (!link) return 0;
    link->SetTime(tick);
    link->SetPosition(ev.scorePart, ev.page, ev.system, ev.staffIndex);
    link->SetScoreRecordOffset(ev.recordOffset);
    const ListKey key = link->InsertAtScorePosition(*track);
    if (key == midi::kNoKey) {
        midi::CMidiObject::FreeMemory(link);
        track->NoteLostEvent();
        return 0;
    }
    if (ev.staffIndex == 0) {
        CMidiTrack* conductor = conductorOf(*doc);
        auto* measure = conductor ? new (std::nothrow) CMeasureLinkEvent() : nullptr;
        if (measure) {
            measure->SetTime(tick);
            measure->SetPosition(ev.scorePart, ev.page, ev.system, 0);
            measure->SetScoreRecordOffset(ev.recordOffset);
            setRepeatsAndEndings(*measure, ev);
            if (measure->InsertAtScorePosition(*conductor) == midi::kNoKey) midi::CMidiObject::FreeMemory(measure);
            else if (measureOut) *measureOut = measure;
        }
    }
    // Link ids are 16-bit: a link stored past key 0xFFFE has none.
    return key < midi::kOpenKey && key < 0xFFFF ? static_cast<std::uint16_t>(key) : 0;
}

int UpdateScoreLinkEvent(store::ScoreContext& ctx, std::uint16_t linkId, const store::ScoreLinkEvent& ev) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    CScoreLinkEvent* link = FindScoreLink(ctx, ev.scorePart, ev.partStaffRef, linkId);
    if (!doc || !link) return 0;
    CMidiTrack* conductor = conductorOf(*doc);
    CMidiTrack* track = link->GetTrackObject();
    if (!conductor || !track) return 0;
    CScoreLinkEvent* measure = ConductorLinkOf(*conductor, *link);
    if (!measure || !measure->IsMeasureLink()) return 0;
    setRepeatsAndEndings(*measure, ev);
    doc->RebuildMeasureMap();
    return 1;
}

int SetNavigationMarks(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId, int marks,
                       int measureCount) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    if (!doc || !link) return 0;
    const std::uint16_t own = link->GetMarkFlags();
    link->SetMarkFlags(static_cast<std::uint16_t>(marks));
    CMidiTrack* conductor = conductorOf(*doc);
    CMidiTrack* track = link->GetTrackObject();
    if (track && (link->GetNavigationMarks() & CMidiEvent::kRepeatLastMeasure)) {
        std::vector<ListKey> offs;
        const midi::CEventList& list = track->GetEvents();
        for (ListKey k = list.GetNext(link->GetKey()); k != midi::kNoKey; k = list.GetNext(k)) {
            const CMidiEvent* e = track->GetEventAt(k);
            if (e->GetOwnTime() != link->GetOwnTime()) break;
            if (e->IsNoteOff()) offs.push_back(k);
        }
        for (ListKey k : offs) endBeforeRepeatLink(*track, k);
    }
    if (!conductor || !track || link->GetStaff() != 0) return 0;
    CScoreLinkEvent* measure = ConductorLinkOf(*conductor, *link);
    if (!measure) return 0;
    const std::uint16_t old = measure->GetMarkFlags();
    const auto merged = static_cast<std::uint16_t>(marks | (old & ~own));
    measure->SetMarkFlags(merged);
    if (measureCount > 1) measure->m_measureCount = measureCount;
    return merged != old ? 1 : 0;
}

CScoreLinkEvent* FindScoreLink(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId) {
    if (linkId == 0 || linkId == 0xFFFF) return nullptr;
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc) return nullptr;
    const int number = doc->TrackOfStaffVoice(scorePart, layoutIndex);
    CMidiTrack* track = doc->GetSequence().GetTrack(number);
    return track ? AsScoreLinkEvent(track->GetEventAt(linkId)) : nullptr;
}

std::int32_t LinkTickOf(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId) {
    const CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    return link ? link->GetStart() : -1;
}

int RemoveScoreLinkEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                         bool withMeasureLink) {
    CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!link || !doc) return 0;
    CMidiTrack* track = link->GetTrackObject();
    if (withMeasureLink && link->GetStaff() == 0) {
        if (CMidiTrack* conductor = conductorOf(*doc)) {
            if (CMidiEvent* m = ConductorLinkOf(*conductor, *link)) m->RemoveFromTrack(conductor, false);
        }
    }
    link->RemoveFromTrack(track, false);
    return 1;
}

// ---- notes and controllers ----

namespace {

// A note just entered sounds at once, for as long as it lasts at the document's tick rate, unless
// the document plays: its note-on and note-off in a ring of their own handed to the player.
void soundAtOnce(midi::CMidDoc& doc, const midi::CMidiNote& on, std::int32_t length) {
    constexpr int kSoundRingEvents = 100;
    constexpr int kRingTicksPerSecond = 1000;  // the player's rate for a ring it is handed
    midi::CMidiPlayer& player = doc.GetPlayer();
    const midi::CMidiNote* off = on.GetNoteOffPartner();
    if (!player.IsStopped() || !off) return;
    const int rate = std::max(doc.GetTickRate(), 1);
    auto ring = std::make_shared<midi::EventRing>(kSoundRingEvents);
    ring->put({0, on.GetShortMessage(1), on.GetShortMessage(1), -1, -1});
    ring->put({std::max<std::int32_t>(1, length * kRingTicksPerSecond / rate), off->GetShortMessage(1),
               off->GetShortMessage(1), -1, -1});
    player.StartFromNote(doc.GetSequence(), std::move(ring), rate, 1);
}

}  // namespace

midi::CMidiNote* InsertNoteEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t startLink,
                                 std::uint16_t endLink, const NoteEmission& n) {
    // The track, its links and the channel are looked up once: this runs for every note.
    CMidiTrack* track = nullptr;
    if (pendingAttach && foundTrack.ctx == &ctx && foundTrack.scorePart == scorePart &&
        foundTrack.layoutIndex == layoutIndex) {
        track = foundTrack.track;
    } else {
        track = EnsureStaffTrack(ctx, scorePart, layoutIndex);
        if (pendingAttach && track) foundTrack = {&ctx, scorePart, layoutIndex, track};
    }
    midi::CMidDoc* doc = track ? track->GetDocument() : nullptr;
    CScoreLinkEvent* start = track ? startLinkIn(*track, startLink) : nullptr;
    if (!doc || !track || !start) return nullptr;
    const int slot = channelSlotIn(*track, n.partEntry, n.voice);

    int key = n.key;
    const int ottava = start->m_ottava >> (n.voice * 2) & 3;
    if (ottava == 3) key += 12;
    else if (ottava == 1) key -= 12;
    key = std::clamp(key, 0, 127);

    CScoreLinkEvent* parent = start;
    if (n.nextMeasure) {
        CScoreLinkEvent* end = linkIn(*track, endLink);
        parent = FindNextMeasureLink(end);
        if (!parent) parent = end;
    }
    std::int32_t duration = n.duration;
    if (duration & kWholeMeasure) {
        int numerator = 4, power = 2;
        (parent ? parent : start)->GetTimeSignature(&numerator, &power);
        duration = (kTicksPerWhole >> std::clamp(power, 0, 7)) * numerator;
    }
    const std::int32_t tick = std::max<std::int32_t>(0, start->GetStart() + n.offset);
    doc->GrowLengthTo(tick);

    // Legato lengthens the note, but never past the second link event after its measure's.
    const std::int32_t writtenEnd = tick + duration;
    bool lengthened = false;
    if (n.legatoPercent != 0 && !n.startsTie && !n.nextMeasure && parent) {
        std::int32_t end = tick + duration + duration * n.legatoPercent / 100;
        const CScoreLinkEvent* first = parent->GetNextLink();
        if (const CScoreLinkEvent* second = first ? first->GetNextLink() : nullptr; second && second->GetStart() < end)
            end = second->GetStart();
        for (CScoreLinkEvent* l = parent->GetNextLink(); l && l->GetStart() < end; l = l->GetNextLink())
            l->m_legatoByte |= CScoreLinkEvent::kLegatoCrossing;
        lengthened = end > writtenEnd;
        duration = end - tick;
    }

    // Every note of its key and slot starting before it and ending by its start: nothing to cut
    // and nothing it overlaps.
    KeyBounds* bounds = boundsOf(*track, slot, key);
    const bool alone = bounds && bounds->on < tick && bounds->off <= tick;
    const std::int32_t endTick = tick + std::max(duration, 1);

    // A note of the same key still sounding ends where this one starts. Only note-offs after its
    // tick and before its end can be such: the walk starts at its end (the link events of the
    // measures still to be filled lie beyond it) and goes back to its tick.
    if (!alone) {
        AttachPendingNotes();
        std::vector<CMidiEvent*> moved;
        takeLegatoTails(*track, slot, key, tick, tick + duration, moved);
        const midi::CEventList& list = track->GetEvents();
        for (ListKey k = lastEventAtOrBefore(*track, tick + duration - 1); k != midi::kNoKey; k = list.GetPrevious(k)) {
            CMidiEvent* e = track->GetEventAt(k);
            if (e->IsEndOfTrack()) continue;
            const std::int32_t own = e->GetOwnTime();
            if (own <= tick) break;
            if (e->IsNoteOff() && e->GetNoteKey() == key && e->GetChannelSlot() == slot && own < tick + duration)
                moved.push_back(e);
        }
        for (CMidiEvent* e : moved) {
            e->SetAbsoluteTime(tick);
            track->RefreshEventTime(e->GetKey());
            e->ResortInTrack();
        }
    }

    auto fill = [&](midi::CMidiNote& note) {
        note.SetChannel(slot);
        note.SetKey(key);
        note.SetTime(tick);
        if (n.accentPercent != 0) note.SetAccent(true, n.accentPercent);
        if (n.fixedVelocity) note.SetFixedVelocity(true);
        note.SetVelocity(n.velocity);
        // Hairpins rewrite velocities from this base.
        note.SetReleaseVelocity(n.velocity);
    };
    // A note alone is made once, in place, as the image the track keeps. It is hung under its
    // link only once linked: every tick read while linking is then its own.
    ListKey onKey = midi::kNoKey;
    if (alone) {
        auto* image = new (std::nothrow) midi::CMidiNote(true, n.voice);
        if (image) fill(*image);
        onKey = midi::CMidiNote::InsertImageWithNoteOffNoOverlap(*track, image, std::max(duration, 1));
    } else {
        midi::CMidiNote note(true, n.voice);
        fill(note);
        onKey = note.InsertWithNoteOff(*track, false, false, midi::kOpenKey, std::max(duration, 1), false, false);
    }
    if (bounds) {
        // Settling an overlap may start a piece of an earlier note where this one ends.
        bounds->on = std::max(bounds->on, alone ? tick : endTick);
        bounds->off = std::max(bounds->off, endTick);
    }
    auto* on = static_cast<midi::CMidiNote*>(track->GetEventAt(onKey));
    if (!on) {
        track->NoteLostEvent();
        return nullptr;
    }
    lastNote = {track, on, onKey};
    // Held back only while nothing below looks at it.
    const bool defer = alone && parent && pendingAttach && !n.tiedFromPrevious;
    if (defer) pendingAttach->push_back({on, parent, n.recordOffset});
    else attachNote(on, parent, n.recordOffset);
    if (midi::CMidiNote* off = on->GetNoteOffPartner()) {
        if (lengthened) {
            legatoTails[nextLegatoTail] = {track, off->GetKey(), writtenEnd, off->GetOwnTime(), slot, key};
            nextLegatoTail = (nextLegatoTail + 1) % legatoTails.size();
        }
        if (defer) pendingAttach->push_back({off, parent, n.recordOffset});
        else attachNote(off, parent, n.recordOffset);
        off->SetTied(n.startsTie);
        // Only a note ending where a marked link starts needs the look at its tick.
        const std::int32_t offTick = off->GetOwnTime();
        for (const CScoreLinkEvent* l = parent ? parent->GetNextLink() : nullptr; l && l->GetStart() <= offTick;
             l = l->GetNextLink()) {
            if (l->GetStart() == offTick && (l->GetNavigationMarks() & CMidiEvent::kRepeatLastMeasure)) {
                endBeforeRepeatLink(*track, off->GetKey());
                break;
            }
        }
    }
    if (n.soundNow) soundAtOnce(*doc, *on, std::max(duration, 1));
    if (n.tiedFromPrevious) {
        AttachPendingNotes();
        // The note this one continues ends here; when an accidental of the tied note was lost
        // (a new measure), the key a semitone up or down that does end here continues it.
        int tiedKey = key;
        on->SetTied(true);
        for (int k : {key, key + 1, key - 1}) {
            if (k < 0 || k > 127) continue;
            on->SetKey(k);
            if (on->FindTiePrevious(false, k, slot)) {
                tiedKey = k;
                break;
            }
        }
        on->SetKey(tiedKey);
        if (midi::CMidiNote* off = on->GetNoteOffPartner()) off->SetKey(tiedKey);
        on->SetTied(true);
        if (KeyBounds* b = tiedKey != key ? boundsOf(*track, slot, tiedKey) : nullptr) {
            b->on = std::max(b->on, tick);
            b->off = std::max(b->off, endTick);
        }
    }
    return on;
}

namespace {

int insertController(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link, int voice,
                     int partEntry, int controller, int value, std::int32_t offset, int recordOffset) {
    CMidiTrack* track = EnsureStaffTrack(ctx, scorePart, layoutIndex);
    CScoreLinkEvent* parent = FindScoreLink(ctx, scorePart, layoutIndex, link);
    if (!track || !parent) return 0;
    const int slot = EnsureVoiceChannel(ctx, scorePart, layoutIndex, voice, partEntry);
    midi::CMidiControlChange change(slot, controller, std::clamp(value, 0, 127));
    change.SetTime(std::max<std::int32_t>(0, parent->GetStart() + offset));
    CMidiEvent* e = store(*track, change);
    attach(e, parent, recordOffset);
    return e ? 1 : 0;
}

}  // namespace

int InsertPedalController(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link, int voice,
                          int partEntry, bool down, std::int32_t offset, int recordOffset) {
    return insertController(ctx, scorePart, layoutIndex, link, voice, partEntry, 64, down ? 127 : 0, offset,
                            recordOffset);
}

int InsertDynamicController(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link, int voice,
                            int partEntry, int value, std::int32_t offset, int recordOffset) {
    return insertController(ctx, scorePart, layoutIndex, link, voice, partEntry, midi::kControllerVolume, value,
                            offset, recordOffset);
}

int EmitPedal(store::ScoreContext& ctx, int row, int scorePart, int layoutIndex, std::uint16_t link,
              int recordOffset, std::int32_t offset, const int partEntries[4]) {
    store::StaffBlockRef block = store::CurrentStaffBlock(ctx, row);
    if (!block) return 0;
    std::uint8_t* area = store::StaffRecordArea(ctx, row);
    std::uint8_t* rec = area + recordOffset;
    const store::TagWord tag = store::loadTag(rec);
    // The changes at the tick as (tick offset, down) pairs.
    std::vector<std::pair<std::int32_t, bool>> changes;
    if (tag == store::tagWord("pedl")) {
        const int code = store::PedalMarkRec(rec).code();
        if (code == 1) changes = {{offset, false}, {offset, true}};
        else if (code == 0) changes = {{offset, false}};
    } else if (tag == store::tagWord("pedd")) {
        changes = {{offset, false}, {offset, true}};
    } else if (tag == store::tagWord("ped^")) {
        const store::PedalLineEndRec end(rec);
        const std::uint16_t id = end.linkId();
        // The segment index and count are compared by their low bytes.
        const int index = std::uint8_t(end.segmentIndex());
        // The line's begin record with the same link id.
        store::PedalLineRec begin;
        int o = 0;
        for (std::uint8_t* r = store::StepRecordInBlock(block, o); r; r = store::StepRecordInBlock(block, o)) {
            if (store::loadTag(r) == store::tagWord("pedd") && store::PedalLineRec(r).linkId() == id) {
                begin = store::PedalLineRec(r);
                break;
            }
        }
        if (begin && index >= std::uint8_t(begin.segmentCount()) - 1) {
            changes = {{offset, false}};
        } else {
            // A re-pedal notch: released a tick before and pressed again.
            changes = {{offset - 1, false}, {offset, false}, {offset, true}};
        }
    } else {
        return 0;
    }
    const CScoreLinkEvent* parent = FindScoreLink(ctx, scorePart, layoutIndex, link);
    if (!parent) return 0;
    for (auto& [o, down] : changes) {
        // Nothing lies before the piece starts: the second change of a notch at 0 goes to tick 1.
        if (parent->GetStart() + o < 0) o = -parent->GetStart();
    }
    if (changes.size() == 3 && parent->GetStart() + changes[0].first == parent->GetStart() + changes[1].first) {
        changes[1].first += 1;
        changes[2].first += 1;
    }
    for (int voice = 0; voice < 4; ++voice)
        for (const auto& [o, down] : changes)
            InsertPedalController(ctx, scorePart, layoutIndex, link, voice, partEntries[voice], down, o, recordOffset);
    return static_cast<int>(changes.size());
}

int EmitDynamic(store::ScoreContext& ctx, int row, int scorePart, int layoutIndex, std::uint16_t link,
                int recordOffset, std::int32_t offset, const int partEntries[4]) {
    std::uint8_t* rec = store::StaffRecordArea(ctx, row) + recordOffset;
    if (store::loadTag(rec) != store::tagWord("dyns")) return 0;
    const store::DynamicRec dynamic(rec);
    const int code = dynamic.code();
    if (code < 3 || code > 15) return 0;
    for (int voice = 0; voice < 4; ++voice)
        InsertDynamicController(ctx, scorePart, layoutIndex, link, voice, partEntries[voice], dynamic.velocity(),
                                offset, recordOffset);
    return 1;
}

int StoreNoteVelocityInScore(store::ScoreContext& ctx, int row, const midi::CMidiEvent& event, int velocity) {
    const CScoreLinkEvent* link = nullptr;
    for (const CMidiEvent* p = event.GetParent(); p && !link; p = p->GetParent()) link = AsScoreLinkEvent(p);
    if (!link || !event.IsNoteOn() || row < 0 || row >= store::kRowCount) return 0;
    const int offset = event.GetScoreRecordOffset();
    if (offset < 0) return 0;
    store::CursorPosition saved;
    store::GetCursorPosition(ctx, row, saved);
    int done = 0;
    store::ResetRowToScore(ctx, row);
    if (store::SelectScorePart(ctx, row, link->GetPart()) && store::SelectPage(ctx, row, link->GetPage()) &&
        store::SelectSystem(ctx, row, link->GetSystem()) && store::SelectStaff(ctx, row, link->GetStaff())) {
        // The offset comes from the event: it is used only when it starts a note record of the
        // staff's stream.
        store::StaffBlockRef block = store::CurrentStaffBlock(ctx, row);
        const std::uint8_t* area = store::StaffRecordArea(ctx, row);
        int o = 0;
        for (std::uint8_t* r = block && area ? store::StepRecordInBlock(block, o) : nullptr; r;
             r = store::StepRecordInBlock(block, o)) {
            const std::ptrdiff_t at = r - area;
            if (at > offset) break;
            if (at == offset) {
                if (store::loadTag(r) == store::tagWord("not~")) {
                    store::NoteRec(r).setWorkingVelocity(static_cast<std::uint8_t>(std::clamp(velocity, 0, 127)));
                    done = 1;
                }
                break;
            }
        }
    }
    store::SetCursorPosition(ctx, row, saved);
    return done;
}

// ---- meta events ----

int InsertTempoEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link, int beatsPerMinute,
                     std::int32_t offset) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc || scorePart != 0) return 0;
    const int bpm = std::abs(beatsPerMinute);
    if (bpm == 0) return 0;
    const std::int32_t perQuarter = (60000000 + bpm / 2) / bpm;
    if (!EnsureStaffTrack(ctx, scorePart, layoutIndex)) return 0;
    if (link == 0) return doc->GetSequence().InsertTempo(perQuarter, 0) != midi::kNoKey;
    const CScoreLinkEvent* staffLink = FindScoreLink(ctx, scorePart, layoutIndex, link);
    if (!staffLink) return 0;
    return doc->GetSequence().InsertTempo(perQuarter, std::max<std::int32_t>(0, staffLink->GetStart() + offset)) !=
           midi::kNoKey;
}

int InsertTimeSignatureEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link,
                             int numerator, int denominator) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    const CScoreLinkEvent* staffLink = FindScoreLink(ctx, scorePart, layoutIndex, link);
    if (!doc || !staffLink) return 0;
    int power = 0;
    while ((1 << power) < denominator && power < 7) ++power;
    return doc->GetSequence().InsertTimeSignature(numerator, power, 0, 8, staffLink->GetStart()) != midi::kNoKey;
}

int InsertLyricEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link,
                     const std::string& text, std::int32_t offset) {
    CMidiTrack* track = EnsureStaffTrack(ctx, scorePart, layoutIndex);
    CScoreLinkEvent* parent = FindScoreLink(ctx, scorePart, layoutIndex, link);
    if (!track || !parent) return 0;
    const std::int32_t tick = std::max<std::int32_t>(0, parent->GetStart() + offset);
    // Only the events at tick 0 are looked at: a scan of the whole track for every syllable
    // would make a long song slow.
    bool hasLyric = false;
    const midi::CEventList& list = track->GetEvents();
    for (ListKey k = list.GetFirstKey(); k != midi::kNoKey && !hasLyric; k = list.GetNext(k)) {
        const CMidiEvent* e = track->GetEventAt(k);
        if (e->GetAbsoluteTime() > 0) break;
        hasLyric = e->IsMetaType(midi::CMidiMetaEvent::kLyric);
    }
    if (!hasLyric && tick > 0) {
        midi::CMidiMetaEvent empty = midi::CMidiMetaEvent::Text(midi::CMidiMetaEvent::kLyric, "");
        empty.SetTime(0);
        store(*track, empty);
    }
    midi::CMidiMetaEvent lyric = midi::CMidiMetaEvent::Text(midi::CMidiMetaEvent::kLyric, text);
    lyric.SetTime(tick);
    CMidiEvent* e = store(*track, lyric);
    attach(e, parent, -1);
    return e ? 1 : 0;
}

int InsertKeySignatureEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link, int key) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    CScoreLinkEvent* staffLink = FindScoreLink(ctx, scorePart, layoutIndex, link);
    if (!doc || !staffLink) return 0;
    CMidiTrack* track = staffLink->GetTrackObject();
    const std::int32_t tick = staffLink->GetStart();
    if (track) track->InsertKeySignature(key, false, tick);
    doc->GetSequence().InsertKeySignature(key, false, tick);
    return 1;
}

}  // namespace conversion
