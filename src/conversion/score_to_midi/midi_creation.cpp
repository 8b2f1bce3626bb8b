#include "conversion/score_to_midi/midi_creation.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "conversion/midi_link/dynamic_ramp_event.h"
#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/midi_link/span_marker_event.h"
#include "conversion/score_to_midi/drum_track_source.h"
#include "conversion/score_to_midi/link_moves.h"
#include "conversion/score_to_midi/midi_creation_internal.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "conversion/score_to_midi/playback_options.h"
#include "conversion/score_to_midi/tempo_ramp_source.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/player/midi_player.h"
#include "platform/byte_cursor.h"
#include "platform/memory_blocks.h"
#include "platform/progress.h"
#include "store/bar_lines.h"
#include "store/midi_sync.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace conversion {
namespace creation {

std::vector<UserTempo> readUserTempi(store::ScoreContext& ctx) {
    std::vector<UserTempo> out;
    if (!ctx.tempoBlock || ctx.tempoBlockSize <= 0) return out;
    constexpr std::size_t kPointBytes = 10;
    const platform::BlockLock lock(ctx.tempoBlock);
    if (!lock.data()) return out;
    const std::size_t size = std::min<std::size_t>(std::size_t(ctx.tempoBlockSize), platform::blockSize(ctx.tempoBlock));
    platform::ByteCursor in(std::span<const std::uint8_t>(lock.data(), size), "tempo block");
    // A tail shorter than a whole point is dropped.
    while (in.remaining() >= kPointBytes) {
        UserTempo t;
        t.measure = in.i16le();
        t.offset = in.u32le();
        t.bpm = std::abs(int{in.i16le()});
        in.u16le();
        if (t.bpm > 0) out.push_back(t);
    }
    std::stable_sort(out.begin(), out.end(), [](const UserTempo& a, const UserTempo& b) {
        return a.measure != b.measure ? a.measure < b.measure : a.offset < b.offset;
    });
    return out;
}

namespace {

// The measure number of measure i of a staff: its opening bar line's, or, for the part before a
// staff's first bar line, one less than that bar line's; 0 for none. The bit before a bar line
// standing at the staff's very start (signatures only) has none.
int measureNumberOf(const StaffMeasures& st, std::size_t i, const std::uint8_t* area, int staffHeight) {
    const Measure& m = st.measures[i];
    if (m.startsAtBarLine) return std::abs(int{store::BarLineRec(const_cast<std::uint8_t*>(area + m.startOffset)).measureNumber()});
    if (i + 1 >= st.measures.size() || !st.measures[i + 1].startsAtBarLine) return 0;
    store::BarLineRec end(const_cast<std::uint8_t*>(area + st.measures[i + 1].startOffset));
    if (end.box().left < staffHeight / 4) return 0;
    return std::abs(int{end.measureNumber()}) - 1;
}

// The track lists of one creation: each is given, when the walk first meets its track, the room
// its track needed last time (a rebuild after an edit makes nearly the same events), and is kept
// locked to the end, so inserting an event neither regrows the list step by step nor locks and
// unlocks its block for every step of the way.
class TrackListHold {
public:
    explicit TrackListHold(midi::CMidiSequence& seq) : m_seq(seq) {
        for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t))
            if (const midi::CMidiTrack* track = seq.GetTrack(t)) {
                if (static_cast<std::size_t>(t) >= m_previous.size()) m_previous.resize(static_cast<std::size_t>(t) + 1);
                m_previous[static_cast<std::size_t>(t)] = static_cast<std::uint32_t>(track->CountEvents());
            }
    }
    void hold(midi::CMidiTrack* track) {
        if (!track || !m_held.insert(track).second) return;
        std::uint32_t room = 0;
        for (int t = m_seq.FirstTrackIndex(); t != midi::kNoTrack; t = m_seq.NextTrackIndex(t))
            if (m_seq.GetTrack(t) == track && static_cast<std::size_t>(t) < m_previous.size())
                room = m_previous[static_cast<std::size_t>(t)];
        midi::CEventList& list = track->GetEvents();
        // Room for a little growth; a list that cannot have it grows as it goes.
        list.Reserve(std::max<std::uint32_t>(room + room / 8 + 16, midi::CEventList::kFirstBlockEntries));
        m_locks.push_back(std::make_unique<midi::ListLock>(list));
    }
    // Before the tracks may go.
    void release() {
        m_locks.clear();
        m_held.clear();
    }

private:
    midi::CMidiSequence& m_seq;
    std::vector<std::uint32_t> m_previous;
    std::unordered_set<const midi::CMidiTrack*> m_held;
    std::vector<std::unique_ptr<midi::ListLock>> m_locks;
};

// The tempo controller's points, with the ramps of ritardando and accelerando lines among them.
std::vector<UserTempo> tempoPointsOf(store::ScoreContext& ctx) {
    std::vector<UserTempo> userTempi = readUserTempi(ctx);
    // Ritardando and accelerando lines play as the tempo controller ramps them, among the points.
    if (std::vector<RampTempo> ramps = TempoRampsOf(ctx); !ramps.empty()) {
        for (const RampTempo& r : ramps) userTempi.push_back({r.measure, r.offset, r.bpm, false});
        std::stable_sort(userTempi.begin(), userTempi.end(), [](const UserTempo& a, const UserTempo& b) {
            return a.measure != b.measure ? a.measure < b.measure : a.offset < b.offset;
        });
    }
    return userTempi;
}

// The staff blocks of all score parts, for the progress.
int countStaves(store::ScoreContext& ctx, int partCount) {
    int total = 0;
    for (int part = 0; part < partCount; ++part) {
        store::ResetRowToScore(ctx, kWalkRow);
        if (!store::SelectScorePart(ctx, kWalkRow, part)) continue;
        for (int page = 0, pages = store::PageCount(ctx, kWalkRow); page < pages; ++page) {
            if (!store::SelectPage(ctx, kWalkRow, page)) continue;
            for (int system = 0, systems = store::SystemCount(ctx, kWalkRow); system < systems; ++system) {
                if (!store::SelectSystem(ctx, kWalkRow, system)) continue;
                total += std::max(0, store::StaffCount(ctx, kWalkRow));
                store::DeselectSystem(ctx, kWalkRow);
            }
            store::DeselectPage(ctx, kWalkRow);
        }
    }
    return total;
}

// Reads every staff of row kWalkRow's system in the state its staff carries in from the system
// before, and sets up a staff's channels where they are new.
// Whether the selected system's first staff opens with a section line (a repeat's start, say)
// before its first note.
bool opensAtSectionLine(store::ScoreContext& ctx) {
    if (!store::SelectStaff(ctx, kWalkRow, 0)) return false;
    bool opens = false;
    const store::StaffBlockRef block = store::CurrentStaffBlock(ctx, kWalkRow);
    for (int offset = block ? 0 : -1; offset >= 0; offset = store::streams::nextRecord(block, offset)) {
        std::uint8_t* rec = block.record(offset);
        const store::TagWord tag = store::loadTag(rec);
        if (tag == store::tagWord("vrte") || tag == store::tagWord("grcn") || tag == store::tagWord("send")) break;
        if (tag == store::tagWord("barl") && !store::OpensStaff(block, offset)) {
            opens = isSectionLine(store::BarLineRec(rec).style());
            break;
        }
    }
    store::DeselectStaff(ctx, kWalkRow);
    return opens;
}

// Whether the system after `system` (the page's next, or the next page's first) opens with a
// section line; the walk row stands on the page, no system selected, before and after.
bool nextSystemOpensAtSectionLine(store::ScoreContext& ctx, int page, int pages, int system, int systems) {
    bool opens = false;
    if (system + 1 < systems) {
        if (store::SelectSystem(ctx, kWalkRow, system + 1)) {
            opens = opensAtSectionLine(ctx);
            store::DeselectSystem(ctx, kWalkRow);
        }
        return opens;
    }
    if (page + 1 >= pages) return false;
    store::DeselectPage(ctx, kWalkRow);
    if (store::SelectPage(ctx, kWalkRow, page + 1)) {
        if (store::SelectSystem(ctx, kWalkRow, 0)) {
            opens = opensAtSectionLine(ctx);
            store::DeselectSystem(ctx, kWalkRow);
        }
        store::DeselectPage(ctx, kWalkRow);
    }
    store::SelectPage(ctx, kWalkRow, page);
    return opens;
}

std::vector<StaffMeasures> readSystemStaves(store::ScoreContext& ctx, StaffState (&carriedByStaff)[64],
                                            CrossBarBeams& crossBarBeams, const PlaybackOptions& options) {
    const int staffCount = store::StaffCount(ctx, kWalkRow);
    std::vector<StaffMeasures> staves;
    staves.reserve(static_cast<std::size_t>(std::max(staffCount, 0)));
    for (int s = 0; s < staffCount; ++s) {
        if (!store::SelectStaff(ctx, kWalkRow, s)) {
            staves.emplace_back();
            continue;
        }
        const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kWalkRow, s);
        const int layout = entry ? entry.partStaffRef() : s;
        StaffState& carried = carriedByStaff[std::clamp(layout, 0, 63)];
        crossBarBeams.join();
        StaffMeasures read = readStaff(ctx, s, carried, options);
        // A staff's channels are set up where its track first appears, and again only
        // when a voice first has notes: the same controllers at tick 0 for every
        // system would only pile up.
        int voices = 0;
        if (store::StaffBlockRef block = store::CurrentStaffBlock(ctx, kWalkRow))
            for (int v = 0; v < 4; ++v)
                if (block.stemsOfVoice(v) > 0) voices |= 1 << v;
        if (!carried.channelsSetUp || (voices & ~carried.voicesSetUp)) {
            StaffVoiceSetUp(ctx, kWalkRow, true);
            carried.channelsSetUp = true;
            carried.voicesSetUp |= voices;
        }
        staves.push_back(std::move(read));
        store::DeselectStaff(ctx, kWalkRow);
    }
    return staves;
}

// The system the walk makes: where it stands and its measures' times.
struct SystemPlace {
    int part = 0;
    int page = 0;
    int system = 0;
    const SystemMeasures& plan;
};

// Inserts the link events of staff `s` of the system, its end's too, and writes their ids into
// the records they stand on; on the first staff they carry the bar lines' navigation marks.
// `measureLinks` is given each one's measure link in track 0.
std::vector<std::uint16_t> insertMeasureLinks(store::ScoreContext& ctx, const SystemPlace& place, int s,
                                              const StaffMeasures& st, std::uint8_t* area,
                                              std::vector<CScoreLinkEvent*>& measureLinks) {
    const int part = place.part, page = place.page, system = place.system;
    const std::size_t measureCount = place.plan.count;
    const std::vector<std::int64_t>& starts = place.plan.starts;
    const std::vector<int>& marks = place.plan.marks;
    const bool jumpsAtEnd = place.plan.jumpsAtEnd;
    std::vector<std::uint16_t> links(st.measures.size() + 1, 0);
    measureLinks.assign(links.size(), nullptr);
    for (std::size_t i = 0; i <= st.measures.size(); ++i) {
        const bool atEnd = i == st.measures.size();
        const int offset = atEnd ? st.sendOffset : st.measures[i].startOffset;
        store::ScoreLinkEvent ev;
        ev.scorePart = part;
        ev.page = page;
        ev.system = system;
        ev.staffIndex = s;
        ev.partStaffRef = st.layoutIndex;
        ev.recordOffset = offset;
        ev.tick = ticksOf(starts[std::min(i, measureCount)]) + (atEnd && jumpsAtEnd ? 1 : 0);
        std::uint8_t* rec = area + offset;
        if (store::loadTag(rec) == store::tagWord("barl")) {
            store::BarLineRec bar(rec);
            ev.repeatStart = store::BarLineStartsRepeat(bar.style());
            ev.repeatEnd = store::BarLineEndsRepeat(bar.style());
            ev.endingBegin = bar.endingBegins();
            ev.endingEnd = bar.endingEnds();
            ev.endingCount = bar.endingCount();
        }
        links[i] = InsertScoreLinkEvent(ctx, ev, &measureLinks[i]);
        setMeasureLinkId(rec, links[i]);
        if (s == 0 && i < marks.size() && (marks[i] || (i < st.measures.size() &&
                                                        st.measures[i].measureCount > 1)))
            SetNavigationMarks(ctx, part, st.layoutIndex, links[i], marks[i],
                               i < st.measures.size() ? st.measures[i].measureCount : 1);
    }
    return links;
}

// Makes staff `s` of the system: its link events, then under each measure's link the measure's
// state, its signatures and tempo points on the first staff, and its events.
void makeStaffOfSystem(Walk& walk, TrackListHold& lists, midi::CMidDoc* doc, const SystemPlace& place, int s,
                       const StaffMeasures& st, std::vector<UserTempo>& userTempi) {
    store::ScoreContext& ctx = walk.ctx;
    const int part = place.part, page = place.page, system = place.system;
    const std::vector<std::int64_t>& starts = place.plan.starts;
    const std::vector<MeasureLength>& lengths = place.plan.lengths;
    if (!store::SelectStaff(ctx, kWalkRow, s)) return;
    midi::CMidiTrack* track = EnsureStaffTrack(ctx, part, st.layoutIndex);
    if (track) {
        lists.hold(doc->GetSequence().GetTrack(0));
        lists.hold(track);
    }
    std::uint8_t* area = store::StaffRecordArea(ctx, kWalkRow);
    // The first staff's measure links in track 0, kept to spare searching for them.
    std::vector<CScoreLinkEvent*> measureLinks;
    const std::vector<std::uint16_t> links = insertMeasureLinks(ctx, place, s, st, area, measureLinks);
    int entries[4];
    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kWalkRow, s);
    const int partEntries = std::max<int>(1, ctx.partTable().count());
    for (int v = 0; v < 4; ++v) entries[v] = entry ? entry.voicePart(v) % partEntries : 0;
    // Every link of the staff, its end's too, names the voices' part entries.
    const std::uint32_t staffTable = StaffTableWord(entries);
    for (const std::uint16_t id : links) SetLinkStaffTable(ctx, part, st.layoutIndex, id, staffTable);
    for (std::size_t i = 0; i < st.measures.size(); ++i) {
        const Measure& m = st.measures[i];
        const MeasureLength& ml = lengths[i];
        const std::int64_t length = starts[i + 1] - starts[i];
        if (CScoreLinkEvent* link = FindScoreLink(ctx, part, st.layoutIndex, links[i])) {
            MeasureState state = ReadMeasureState(*link);
            state.clef = m.state.clef & CScoreLinkEvent::kClefMask;
            state.key = m.state.key;
            state.numerator = ml.numerator;
            state.power = ml.power;
            WriteMeasureState(*link, state, measureLinks[i]);
            link->m_measureLength = ticksOf(length);
        }
        // Grace notes sounding before the bar line mark its links (and a staff's end
        // standing with the next begin): a patch of the measure before, whose last
        // notes they cut, must make them too.
        if (opensBeforeTheBeat(m))
            SetGraceFlag(ctx, part, st.layoutIndex, links[i], CScoreLinkEvent::kGraceFlags, true);
        if (s == 0) {
            const bool first = part == 0 && page == 0 && system == 0 && i == 0;
            const bool previousChanged = i > 0 ? lengths[i - 1].meterChanged : false;
            if (m.timeChanged || first || ml.meterChanged || previousChanged)
                InsertTimeSignatureEvent(ctx, part, st.layoutIndex, links[i], ml.numerator, 1 << ml.power);
            if (m.keyChanged) InsertKeySignatureEvent(ctx, part, st.layoutIndex, links[i], m.state.key);
        }
        // The tempo controller's points of the measure, each played once (the two
        // halves of a measure broken over systems share a number).
        if (s == 0 && part == 0 && !userTempi.empty()) {
            const int number = measureNumberOf(st, i, area, store::CurrentStaffBlock(ctx, kWalkRow).staffHeight());
            const std::uint32_t limit = 10u * static_cast<std::uint32_t>(std::max(ticksOf(length), 384));
            auto it = std::lower_bound(userTempi.begin(), userTempi.end(), number,
                                       [](const UserTempo& t, int n) { return t.measure < n; });
            for (; number > 0 && it != userTempi.end() && it->measure == number; ++it) {
                if (it->played || it->offset >= limit) continue;
                it->played = true;
                InsertTempoEvent(ctx, part, st.layoutIndex, links[i], it->bpm,
                                 static_cast<std::int32_t>(it->offset));
            }
        }
        MeasurePlace at;
        at.part = part;
        at.layout = st.layoutIndex;
        at.track = track;
        at.link = links[i];
        at.endLink = links[i + 1];
        at.linkTick = ticksOf(starts[i]);
        at.length = length;
        at.entries = entries;
        at.arpeggios = &m.arpeggios;
        writeMeasureTimes(area, m, length, ml);
        emitMeasureEvents(walk, at, m, area, entries);
        ++walk.made.measures;
    }
    store::DeselectStaff(ctx, kWalkRow);
}

// Hairpins and crescendo lines rewrite the velocities of the notes between their ends, then
// Crescendo and Decrescendo words ramp what they cover, on top.
void applyVelocityMarks(store::ScoreContext& ctx, const midi::CMidiSequence& seq) {
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
        midi::CMidiTrack* track = seq.GetTrack(t);
        const midi::CEventList& list = track->GetEvents();
        std::vector<CSpanMarkerEvent*> spans;
        std::vector<CDynamicRampEvent*> ramps;
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            midi::CMidiEvent* e = track->GetEventAt(k);
            if (CSpanMarkerEvent* m = AsSpanMarkerEvent(e); m && m->IsStart() && m->GetSpanPartner()) spans.push_back(m);
            else if (CDynamicRampEvent* r = AsDynamicRampEvent(e)) ramps.push_back(r);
        }
        for (CSpanMarkerEvent* m : spans) m->ApplySpan(static_cast<std::uint8_t>(1 << (m->GetVoice() & 3)), false);
        for (CDynamicRampEvent* r : ramps) r->ApplyRamp(false);
        // The velocities they gave their notes are written back into their records.
        auto storeVelocities = [&](std::int32_t from, std::int32_t to, int voice) {
            for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
                const midi::CMidiEvent* e = track->GetEventAt(k);
                if (e->GetAbsoluteTime() > to) break;
                if (e->IsNoteOn() && (voice < 0 || e->GetVoice() == voice) && e->GetAbsoluteTime() >= from)
                    StoreNoteVelocityInScore(ctx, kWalkRow, *e, e->GetVelocity());
            }
        };
        for (const CSpanMarkerEvent* m : spans) {
            const CSpanMarkerEvent* end = m->GetSpanPartner();
            storeVelocities(std::min(m->GetAbsoluteTime(), end->GetAbsoluteTime()),
                            std::max(m->GetAbsoluteTime(), end->GetAbsoluteTime()), m->GetVoice());
        }
        for (const CDynamicRampEvent* r : ramps)
            storeVelocities(r->GetAbsoluteTime(), r->GetAbsoluteTime() + r->GetLength(), -1);
    }
}

}  // namespace

}  // namespace creation

int CreateMidiOfScore(store::ScoreContext& ctx, MidiCreationResult* result, const MidiCreationProgress& progress) {
    using namespace creation;
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc) return 0;
    store::ScoreHeader* header = ctx.owner;
    const int wasOn = store::EnableMidiSync(0);
    // The emission looks its document up while the store's own updates are off.
    const bool linksWere = SetMidiLinksEnabled(true);
    const PlaybackOptions options = GetPlaybackOptions();

    store::CursorPosition saved;
    store::GetCursorPosition(ctx, kWalkRow, saved);
    const bool wasRecording = doc->IsUndoRecording();
    doc->SetUndoRecording(false);
    if (!doc->GetPlayer().IsStopped()) doc->GetPlayer().Stop(false);
    TrackListHold lists(doc->GetSequence());
    doc->GetSequence().Clear();
    doc->ResetStaffVoiceCounts();
    doc->SetMidiDocLength(0, true, false);
    doc->SetAssignsChannelKeys(false);
    doc->SetSuppressed(true);
    // The score's own port levels and transposition, before its channels are set up on them.
    SendPortStates(header, &ctx, ctx.portValues, static_cast<std::int8_t>(ctx.portFlag));

    Walk walk{ctx, options, {}, {}, {}, {}, 0};
    MidiCreationResult& made = walk.made;
    // The tracks were just emptied: notes that only follow one another need no overlap search.
    const NoteOverlapBounds overlapBounds;
    // The score's tempo first, so tempo marks at the very start replace it.
    if (ctx.tempo != 0) InsertTempoEvent(ctx, 0, 0, 0, ctx.tempo, 0);
    std::vector<UserTempo> userTempi = tempoPointsOf(ctx);

    // Staff blocks in all, for the progress.
    const int partCount = store::ScorePartCount(ctx, kWalkRow);
    const int totalStaves = progress ? countStaves(ctx, partCount) : 0;
    CrossBarBeams crossBarBeams(ctx);
    int stavesDone = 0;
    bool cancelled = false;
    std::int64_t jumpAtEnd = -1;  // the end of a system whose last bar line jumps

    std::int32_t endTick = 0;
    for (int part = 0; part < partCount && !cancelled; ++part) {
        std::int64_t partTime = 0;  // every score part plays from the start
        std::int64_t previousLength = 0;
        StaffState carriedByStaff[64];
        store::ResetRowToScore(ctx, kWalkRow);
        if (!store::SelectScorePart(ctx, kWalkRow, part)) continue;
        walk.glissandi.clear();
        const int pages = store::PageCount(ctx, kWalkRow);
        for (int page = 0; page < pages && !cancelled; ++page) {
            if (!store::SelectPage(ctx, kWalkRow, page)) continue;
            const int systems = store::SystemCount(ctx, kWalkRow);
            for (int system = 0; system < systems && !cancelled; ++system) {
                const bool nextOpensAtSectionLine =
                    options.splitMeasuresAsPrinted && nextSystemOpensAtSectionLine(ctx, page, pages, system, systems);
                if (!store::SelectSystem(ctx, kWalkRow, system)) continue;
                std::vector<StaffMeasures> staves = readSystemStaves(ctx, carriedByStaff, crossBarBeams, options);
                settleCrossStaffNotes(staves);
                const SystemMeasures plan =
                    planSystemMeasures(staves, partTime, previousLength, options, nextOpensAtSectionLine);
                const std::size_t measureCount = plan.count;
                const std::vector<std::int64_t>& starts = plan.starts;
                if (plan.jumpsAtEnd) jumpAtEnd = starts[measureCount];

                // Link events first, so their ids stay small; then the notes of each measure.
                const SystemPlace place{part, page, system, plan};
                for (int s = 0; s < static_cast<int>(staves.size()); ++s)
                    makeStaffOfSystem(walk, lists, doc, place, s, staves[static_cast<std::size_t>(s)], userTempi);
                partTime = starts[measureCount];
                endTick = std::max(endTick, ticksOf(partTime));
                store::DeselectSystem(ctx, kWalkRow);
                stavesDone += static_cast<int>(staves.size());
                if (progress && !progress(stavesDone, totalStaves)) cancelled = true;
            }
            store::DeselectPage(ctx, kWalkRow);
        }
    }

    if (!cancelled && walk.velocityMarkers > 0) applyVelocityMarks(ctx, doc->GetSequence());

    lists.release();
    if (cancelled) {
        // Nothing half made stays: the MIDI is made anew the next time it is needed.
        doc->GetSequence().Clear();
        endTick = 0;
    }
    doc->SetSuppressed(false);
    if (!cancelled && jumpAtEnd >= 0 && ticksOf(jumpAtEnd) == endTick) ++endTick;
    doc->SetMidiDocLength(endTick, true, false);
    doc->RebuildMeasureMap();
    // The automatic drum track follows the measures just made; it is made anew every time.
    if (!cancelled) AddScoreDrumTrack(ctx, doc->GetSequence());
    doc->GetSequence().ApplyTimingAt(0, 0, 0, 0);
    doc->MakeCurrentTimingInitial();
    doc->SetUndoRecording(wasRecording);
    doc->SetModifiedFlag(false);
    store::SetCursorPosition(ctx, kWalkRow, saved);
    SetLinkedMidiCreated(header, &ctx, !cancelled);
    SetMidiLinksEnabled(linksWere);
    if (wasOn) store::EnableMidiSync(1);
    made.lengthTicks = endTick;
    made.cancelled = cancelled;
    if (result) *result = made;
    return cancelled ? 0 : 1;
}

int CreateMidiOfScoreWithProgress(store::ScoreContext& ctx, std::uint32_t textId, MidiCreationResult* result) {
    // Below this many staff blocks the MIDI is made before a dialog could be read.
    constexpr int kProgressFromStaves = 20;
    constexpr std::uint32_t kMidiCreationText = 256;  // "MIDI creation, please wait..."
    store::CursorPosition saved;
    store::GetCursorPosition(ctx, creation::kWalkRow, saved);
    const int staves = creation::countStaves(ctx, store::ScorePartCount(ctx, creation::kWalkRow));
    store::SetCursorPosition(ctx, creation::kWalkRow, saved);
    if (staves < kProgressFromStaves) return CreateMidiOfScore(ctx, result);
    // Without a Cancel: every caller goes on from a whole MIDI, and the dialog does not pump the
    // edits that called it.
    const platform::CProgressDlg dialog(textId ? textId : kMidiCreationText, false);
    platform::SetProgressRange(0, staves);
    platform::SetProgressStep(1);
    return CreateMidiOfScore(ctx, result, [](int done, int) {
        platform::SetProgressPos(done);
        return true;
    });
}

int PlayInPageOrder(store::ScoreContext& ctx) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc) return 0;
    const midi::CMidiSequence& seq = doc->GetSequence();
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t))
        for (CScoreLinkEvent* l = AsScoreLinkEvent(seq.GetTrack(t)->GetFirstLink()); l; l = l->GetNextLink()) {
            l->SetRepeatFlags(0);
            l->SetEndingMask(0);
            l->SetMarkFlags(0);
        }
    doc->RebuildMeasureMap();
    return 1;
}

int CreateLinkedMidiOfScore(store::ScoreHeader* header, store::ScoreContext* ctx) {
    if (!header || !ctx) return 0;
    if (!FindLinkedMidiDoc(ctx, header) && !CreateLinkedMidiDoc(header, ctx)) return 0;
    return CreateMidiOfScoreWithProgress(*ctx, 0);
}

}  // namespace conversion
