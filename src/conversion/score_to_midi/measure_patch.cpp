// After an edit, the linked MIDI of the edited measures is made again in place, as a whole
// creation would make it, when nothing around them hangs on what changed; else the caller makes
// the whole MIDI again.
#include "conversion/score_to_midi/midi_creation.h"

#include <algorithm>
#include <cstdlib>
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
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "midi/player/midi_player.h"
#include "store/midi_sync.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/symbol_records.h"

namespace conversion {
namespace creation {
namespace {


// The measure of a staff that holds a record offset; a removed record's offset names where it
// was, so the measure is the one that held the record before it.
std::size_t measureHolding(const StaffMeasures& st, int offset, bool removed) {
    const int at = removed ? std::max(0, offset - 1) : offset;
    std::size_t i = 0;
    while (i + 1 < st.measures.size() && st.measures[i + 1].startOffset <= at) ++i;
    return i;
}

bool anyNote(const Measure& m, bool NoteInfo::*flag) {
    for (const NoteInfo& n : m.notes)
        if (n.*flag) return true;
    return false;
}

bool hasGraceStems(const Measure& m) {
    for (const StemInfo& st : m.stems)
        if (st.grace || st.cutsBefore || st.start < 0) return true;
    return false;
}

int stemVoices(const Measure& m) {
    int voices = 0;
    for (const StemInfo& st : m.stems) voices |= voiceMaskOf(st.voice);
    return voices;
}

// What the patch cannot remake on its own: events whose making reaches beyond the measure
// (glissando runs, trills that later notes continue, fermata tempi, legato past the bar line),
// or that are laid out over the whole track afterwards (hairpins, ramps, lyrics at tick 0).
bool measureStaysInPlace(const Measure& m, const std::uint8_t* area) {
    if (m.keyChanged || m.timeChanged || m.repeatLast || m.crossStaffNotes || m.measureCount > 1) return false;
    for (const StemInfo& st : m.stems)
        if (st.glissando != 0 || st.trill != 0 || st.ornament == Ornament::Trill || st.fermata || st.legatoPercent != 0)
            return false;
    for (const ColumnInfo& c : m.columns)
        if (c.textKey > 0) return false;
    for (const MarkInfo& mark : m.marks) {
        const std::uint8_t* rec = area + mark.recordOffset;
        const store::TagWord tag = store::loadTag(rec);
        if (tag == store::tagWord("dyns")) {
            const int code = store::DynamicRec(const_cast<std::uint8_t*>(rec)).code();
            if (code == 1 || code == 2) return false;
        } else if (tag != store::tagWord("pedl") && tag != store::tagWord("pedd") && tag != store::tagWord("ped^")) {
            return false;
        }
    }
    return true;
}

// Events at one tick stand in the order a whole creation makes them: link events first, then
// the events of the measures in score order. After a patch the remade events sit behind the
// events of the measures after them; they move back in front of those. A remade event at the
// start of a later system's link event is that link's child, as a creation leaves it.
void restoreCreationOrder(midi::CMidiTrack& track, const std::vector<midi::ListKey>& made,
                          const std::vector<const CScoreLinkEvent*>& range) {
    const midi::CEventList& list = track.GetEvents();
    std::unordered_set<midi::ListKey> isMade(made.begin(), made.end());
    const CScoreLinkEvent* first = range.front();
    std::unordered_set<const midi::CMidiEvent*> later;
    for (const CScoreLinkEvent* l = range.back()->GetNextLink(); l; l = l->GetNextLink()) later.insert(l);
    auto afterRange = [&](const midi::CMidiEvent* parent) { return later.count(parent) != 0; };
    std::vector<std::int32_t> ticks;
    for (midi::ListKey k : made)
        if (const midi::CMidiEvent* e = track.GetEventAt(k)) ticks.push_back(e->GetOwnTime());
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    for (std::int32_t tick : ticks) {
        std::vector<midi::ListKey> group;
        for (midi::ListKey k = track.FirstEventAtOrAfter(tick); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = track.GetEventAt(k);
            if (e->IsEndOfTrack() || e->GetOwnTime() != tick) break;
            group.push_back(k);
        }
        midi::ListKey firstLater = midi::kNoKey;
        const CScoreLinkEvent* lastLink = nullptr;
        std::vector<midi::ListKey> moving;
        for (midi::ListKey k : group) {
            const midi::CMidiEvent* e = track.GetEventAt(k);
            if (const CScoreLinkEvent* l = AsScoreLinkEvent(e)) {
                lastLink = l;
                continue;
            }
            if (isMade.count(k)) {
                if (firstLater != midi::kNoKey) moving.push_back(k);
                continue;
            }
            const midi::CMidiEvent* owner = e->IsNoteOff() && e->GetNoteOnPartner() ? e->GetNoteOnPartner() : e;
            if (firstLater == midi::kNoKey && afterRange(owner->GetParent())) firstLater = k;
        }
        for (midi::ListKey k : moving) track.MoveEventBefore(firstLater, k);
        if (lastLink && !lastLink->SameSystemAs(*first))
            for (midi::ListKey k : group)
                if (isMade.count(k)) track.GetEventAt(k)->SetParent(const_cast<CScoreLinkEvent*>(lastLink), false, true);
    }
}

// What the patch learns of the edited system, step by step, and then acts on.
struct MeasurePatch {
    store::ScoreContext& ctx;
    midi::CMidDoc* doc = nullptr;
    int part = 0;
    int page = 0;
    int system = 0;
    int staff = 0;
    PlaybackOptions options;
    // The system's staves as the creation reads them, the state each carried into it, and where
    // the system starts.
    std::vector<StaffMeasures> staves;
    std::vector<StaffState> before;
    std::int64_t partTime = 0;
    std::int64_t previousLength = 0;
    SystemMeasures plan;
    midi::CMidiTrack* conductor = nullptr;  // track 0
    // Per staff its link events (its end's too) and the ticks they must stand at; the first
    // staff's measure links in track 0.
    std::vector<std::vector<CScoreLinkEvent*>> links;
    std::vector<std::vector<std::int32_t>> targets;
    std::vector<std::pair<CScoreLinkEvent*, int>> clefs;  // links of the staff that take a new clef
    std::vector<CScoreLinkEvent*> measureLinks;
    // Measures that now last longer or shorter: every link event from there on moves, in these tracks.
    bool retimed = false;
    std::vector<midi::CMidiTrack*> retimedTracks;
    // The edited staff's measures made again, [first, last], and whether they meet the system's ends.
    std::size_t first = 0;
    std::size_t last = 0;
    bool systemStart = false;
    bool systemEnd = false;
    // The edited staff's records and track, and the ticks its measures span.
    std::uint8_t* area = nullptr;
    midi::CMidiTrack* track = nullptr;
    std::int32_t fromTick = 0;
    std::int32_t toTick = 0;
    std::int32_t toSystemEnd = 0;  // the tick of its last link event
    std::unordered_set<const midi::CMidiEvent*> staffLinkSet;  // its link events
    int rangeVoices = 0;  // voices the measures sound in, now or last time
    int otherVoices = 0;  // voices of the staff's other measures
    // What the measures made last time.
    std::vector<std::pair<midi::ListKey, midi::CMidiEvent*>> doomed;

    std::uint16_t idOf(std::size_t i) const {
        return static_cast<std::uint16_t>(links[static_cast<std::size_t>(staff)][i]->GetKey());
    }
};

// Reads the score part's systems up to the edited one as the creation reads them. False when the
// reading rewrote beam records, the edited staff is not there or notes cross staves.
bool readSystem(MeasurePatch& p) {
    store::ScoreContext& ctx = p.ctx;
    const int page = p.page, system = p.system;
    std::vector<StaffMeasures>& staves = p.staves;
    std::vector<StaffState>& before = p.before;
    // The state the staves carry into the system, read as the creation reads it.
    StaffState carriedByStaff[64];
    // Beam records changed by the reading moved records whose events the patch would not remake.
    bool beamsRewritten = false;
    store::ResetRowToScore(ctx, kWalkRow);
    if (!store::SelectScorePart(ctx, kWalkRow, p.part)) return false;
    bool found = false;
    for (int pg = 0; pg <= page && !found; ++pg) {
        if (!store::SelectPage(ctx, kWalkRow, pg)) continue;
        const int systems = store::SystemCount(ctx, kWalkRow);
        for (int sy = 0; sy < systems && !found; ++sy) {
            if (!store::SelectSystem(ctx, kWalkRow, sy)) continue;
            found = pg == page && sy == system;
            staves.clear();
            before.clear();
            const int staffCount = store::StaffCount(ctx, kWalkRow);
            for (int s = 0; s < staffCount; ++s) {
                if (!store::SelectStaff(ctx, kWalkRow, s)) {
                    staves.emplace_back();
                    before.emplace_back();
                    continue;
                }
                const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kWalkRow, s);
                StaffState& carried = carriedByStaff[std::clamp(entry ? entry.partStaffRef() : s, 0, 63)];
                before.push_back(carried);
                StaffMeasures read = readStaff(ctx, s, carried, p.options);
                beamsRewritten = beamsRewritten || read.beamsRewritten;
                int voices = 0;
                if (store::StaffBlockRef block = store::CurrentStaffBlock(ctx, kWalkRow))
                    for (int v = 0; v < 4; ++v)
                        if (block.stemsOfVoice(v) > 0) voices |= 1 << v;
                carried.channelsSetUp = true;
                carried.voicesSetUp |= voices;
                staves.push_back(std::move(read));
                store::DeselectStaff(ctx, kWalkRow);
            }
            if (found) break;
            const SystemMeasures plan = planSystemMeasures(staves, p.partTime, p.previousLength, p.options);
            p.partTime = plan.starts[plan.count];
            store::DeselectSystem(ctx, kWalkRow);
        }
        if (!found) store::DeselectPage(ctx, kWalkRow);
    }
    if (!found || beamsRewritten || p.staff >= static_cast<int>(staves.size())) return false;
    for (const StaffMeasures& st : staves)
        for (const Measure& m : st.measures)
            if (m.crossStaffNotes) return false;
    return true;
}

// Finds every staff's link events and checks them against the measures just read: they must
// stand in one chain on this system with the meters, keys, clefs (after a sign edit the edited
// staff's may change) and marks a creation gives them; their ticks may differ (`retimed`).
bool matchLinkEvents(MeasurePatch& p, bool signEdit) {
    store::ScoreContext& ctx = p.ctx;
    const int part = p.part, page = p.page, system = p.system, staff = p.staff;
    const std::vector<StaffMeasures>& staves = p.staves;
    const std::size_t measureCount = p.plan.count;
    const std::vector<std::int64_t>& starts = p.plan.starts;
    const std::vector<MeasureLength>& lengths = p.plan.lengths;
    const std::vector<int>& marks = p.plan.marks;
    const bool jumpsAtEnd = p.plan.jumpsAtEnd;
    std::vector<std::vector<CScoreLinkEvent*>>& links = p.links;
    std::vector<std::vector<std::int32_t>>& targets = p.targets;

    midi::CMidiSequence& seq = p.doc->GetSequence();
    midi::CMidiTrack* conductor = p.conductor = seq.GetTrack(0);
    links.assign(staves.size(), {});
    targets.assign(staves.size(), {});
    for (int s = 0; s < static_cast<int>(staves.size()); ++s) {
        if (!store::SelectStaff(ctx, kWalkRow, s)) continue;
        const StaffMeasures& st = staves[static_cast<std::size_t>(s)];
        const std::uint8_t* area = store::StaffRecordArea(ctx, kWalkRow);
        if (!area) return false;
        for (std::size_t i = 0; i <= st.measures.size(); ++i) {
            const bool atEnd = i == st.measures.size();
            const int offset = atEnd ? st.sendOffset : st.measures[i].startOffset;
            CScoreLinkEvent* link = FindScoreLink(ctx, part, st.layoutIndex, measureLinkIdOf(area + offset));
            if (!link || link->GetPart() != part || link->GetPage() != page || link->GetSystem() != system ||
                link->GetStaff() != s)
                return false;
            const std::int32_t target = ticksOf(starts[std::min(i, measureCount)]) + (atEnd && jumpsAtEnd ? 1 : 0);
            targets[s].push_back(target);
            p.retimed = p.retimed || link->GetStart() != target;
            if (!links[s].empty() && links[s].back()->GetNextLink() != link) return false;
            if (link->GetMarkFlags() & midi::CMidiEvent::kRepeatLastMeasure) return false;
            if (!atEnd) {
                const Measure& m = st.measures[i];
                const MeasureLength& ml = lengths[i];
                const int clef = m.state.clef & CScoreLinkEvent::kClefMask;
                if (signEdit && s == staff && link->GetClef() != clef) p.clefs.emplace_back(link, clef);
                else if (link->GetClef() != clef) return false;
                p.retimed = p.retimed || link->m_measureLength != ticksOf(starts[i + 1] - starts[i]);
                if (link->m_numerator != ml.numerator || link->m_power != ml.power || link->m_keySignature != m.state.key)
                    return false;
            }
            if (s == 0) {
                midi::CMidiTrack* track = link->GetTrackObject();
                const CScoreLinkEvent* measure = conductor && track ? ConductorLinkOf(*conductor, *link) : nullptr;
                const int count = atEnd ? 1 : st.measures[i].measureCount;
                if (!measure || measure->GetMarkFlags() != (i < marks.size() ? marks[i] : 0) ||
                    measure->m_measureCount != std::max(1, count))
                    return false;
                p.measureLinks.push_back(const_cast<CScoreLinkEvent*>(measure));
            }
            links[s].push_back(link);
        }
        if (links[s].empty()) return false;
        const CScoreLinkEvent* head = links[s].front()->GetPreviousLink();
        const CScoreLinkEvent* tail = links[s].back()->GetNextLink();
        if ((head && head->SameSystemAs(*links[s].front())) || (tail && tail->SameSystemAs(*links[s].back()))) return false;
        store::DeselectStaff(ctx, kWalkRow);
    }
    return true;
}

// Measures whose length changed move the rest of the score part, in every track, while their
// meters stay (those come with time-signature events); nothing else may hang on their times.
// Gathers the tracks that move.
bool findRetimedTracks(MeasurePatch& p) {
    const std::vector<StaffMeasures>& staves = p.staves;
    const std::vector<std::int64_t>& starts = p.plan.starts;
    const std::vector<std::vector<CScoreLinkEvent*>>& links = p.links;
    std::vector<midi::CMidiTrack*>& retimedTracks = p.retimedTracks;
    midi::CMidiSequence& seq = p.doc->GetSequence();
    if (store::ScorePartCount(p.ctx, kWalkRow) != 1 || ScoreHasDrumTrack(p.ctx)) return false;
    for (std::size_t s = 0; s < staves.size(); ++s) {
        for (std::size_t i = 0; i < staves[s].measures.size(); ++i)
            for (const StemInfo& stem : staves[s].measures[i].stems)
                if (stem.wholeMeasure && links[s][i]->m_measureLength != ticksOf(starts[i + 1] - starts[i])) return false;
        for (const CScoreLinkEvent* link : links[s])
            if (link->m_legatoByte & CScoreLinkEvent::kLegatoCrossing) return false;
        // A repeat-last-measure sign after the system takes the length of its last measure.
        if (const CScoreLinkEvent* next = links[s].back()->GetNextLink())
            if (next->GetMarkFlags() & midi::CMidiEvent::kRepeatLastMeasure) return false;
        retimedTracks.push_back(links[s].front()->GetTrackObject());
    }
    if (p.conductor) retimedTracks.push_back(p.conductor);
    // A track without links here would keep its later measures where they were.
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
        const midi::CMidiTrack* other = seq.GetTrack(t);
        if (std::find(retimedTracks.begin(), retimedTracks.end(), other) != retimedTracks.end()) continue;
        for (const CScoreLinkEvent* l = AsScoreLinkEvent(other->GetFirstLink()); l; l = l->GetNextLink())
            if (l->GetStart() >= links[0].front()->GetStart()) return false;
    }
    return true;
}

// The measures to make again: the edited one and the one before it (a grace note before the
// beat cuts the note before it, a tied note continues it), then on while ties or grace notes
// run over the next bar line. The neighbours are found along the staff's link chain; one that
// lies on another system is beyond what was read here.
bool chooseMeasures(MeasurePatch& p, int recordOffset, bool wholeStaff) {
    store::ScoreContext& ctx = p.ctx;
    const int part = p.part, page = p.page, system = p.system;
    const std::vector<MeasureLength>& lengths = p.plan.lengths;
    const StaffMeasures& st = p.staves[static_cast<std::size_t>(p.staff)];
    if (st.measures.empty()) return false;
    auto idOf = [&](std::size_t i) { return p.idOf(i); };
    // The measure of this staff's system that a link starts; -1 for none or one elsewhere.
    auto measureOf = [&](std::uint16_t id) -> std::ptrdiff_t {
        LinkPosition at;
        if (!GetLinkPosition(ctx, part, st.layoutIndex, id, at) || at.page != page || at.system != system) return -1;
        for (std::size_t i = 0; i < st.measures.size(); ++i)
            if (idOf(i) == id) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    auto measureBefore = [&](std::size_t i) { return measureOf(FindBackwardLink(ctx, part, st.layoutIndex, idOf(i))); };
    auto measureAfter = [&](std::size_t i) { return measureOf(FindForwardLink(ctx, part, st.layoutIndex, idOf(i))); };
    const std::size_t edited = wholeStaff ? 0 : measureHolding(st, std::abs(recordOffset), recordOffset < 0);
    const std::ptrdiff_t previous = wholeStaff ? -1 : measureBefore(edited);
    const std::size_t first = previous >= 0 ? static_cast<std::size_t>(previous) : edited;
    std::size_t last = wholeStaff ? st.measures.size() - 1 : edited;
    for (std::ptrdiff_t next = measureAfter(last);
         next > static_cast<std::ptrdiff_t>(last) &&
         (anyNote(st.measures[last], &NoteInfo::startsTie) || anyNote(st.measures[next], &NoteInfo::tiedFromPrevious) ||
          hasGraceStems(st.measures[next]));
         next = measureAfter(last))
        last = static_cast<std::size_t>(next);
    const bool systemStart = measureBefore(first) < 0;
    const bool systemEnd = measureAfter(last) < 0;
    p.first = first;
    p.last = last;
    p.systemStart = systemStart;
    p.systemEnd = systemEnd;
    if (systemStart && hasGraceStems(st.measures[first])) return false;
    if (systemEnd && anyNote(st.measures[last], &NoteInfo::startsTie)) return false;
    // Grace notes opening the next system cut the last notes made here, over the measures of no
    // length between (signatures after the last bar line); that system was not read.
    std::size_t sounding = last;
    for (std::ptrdiff_t n = measureAfter(sounding);
         n > static_cast<std::ptrdiff_t>(sounding) && lengths[static_cast<std::size_t>(n)].units == 0;
         n = measureAfter(sounding))
        sounding = static_cast<std::size_t>(n);
    if (measureAfter(sounding) < 0)
        if (const std::uint16_t beyond = FindForwardLink(ctx, part, st.layoutIndex, idOf(sounding));
            beyond != 0 && (GetGraceFlag(ctx, part, st.layoutIndex, beyond) & CScoreLinkEvent::kGraceFlags))
            return false;
    return true;
}

// Selects the edited staff and checks that its chosen measures make nothing beyond themselves;
// gathers the voices they and the staff's other measures sound in.
bool checkChosenMeasures(MeasurePatch& p) {
    store::ScoreContext& ctx = p.ctx;
    const StaffMeasures& st = p.staves[static_cast<std::size_t>(p.staff)];
    if (!store::SelectStaff(ctx, kWalkRow, p.staff)) return false;
    p.area = store::StaffRecordArea(ctx, kWalkRow);
    for (std::size_t i = 0; i < st.measures.size(); ++i) {
        if (i < p.first || i > p.last) {
            p.otherVoices |= stemVoices(st.measures[i]);
            continue;
        }
        if (!measureStaysInPlace(st.measures[i], p.area)) return false;
        p.rangeVoices |= stemVoices(st.measures[i]);
    }
    // The part's tempo controller plays its points in the first staff's measures.
    if (p.staff == 0 && p.part == 0 && (!readUserTempi(ctx).empty() || !TempoRampsOf(ctx).empty())) return false;
    return true;
}

// Gathers what the measures made last time (`doomed`); nothing in them or around them may need
// more than they.
bool collectMadeEvents(MeasurePatch& p) {
    const std::vector<CScoreLinkEvent*>& staffLinks = p.links[static_cast<std::size_t>(p.staff)];
    const std::size_t first = p.first, last = p.last;
    const bool systemStart = p.systemStart, systemEnd = p.systemEnd;
    midi::CMidiTrack* track = p.track = staffLinks.front()->GetTrackObject();
    if (!track) return false;
    const CScoreLinkEvent* firstLink = staffLinks[first];
    const CScoreLinkEvent* endLink = staffLinks[last + 1];
    const std::int32_t fromTick = p.fromTick = firstLink->GetStart();
    const std::int32_t toTick = p.toTick = endLink->GetStart();
    std::unordered_set<const midi::CMidiEvent*> inRange(staffLinks.begin() + static_cast<std::ptrdiff_t>(first),
                                                  staffLinks.begin() + static_cast<std::ptrdiff_t>(last + 1));
    for (std::size_t i = first + 1; i <= last + 1; ++i)
        if (staffLinks[i]->m_legatoByte & CScoreLinkEvent::kLegatoCrossing) return false;

    const midi::CEventList& list = track->GetEvents();
    for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
        midi::CMidiEvent* e = track->GetEventAt(k);
        if (AsSpanMarkerEvent(e) || AsDynamicRampEvent(e)) return false;
        const std::int32_t tick = e->GetOwnTime();
        const bool ours = inRange.count(e->GetParent()) != 0;
        if (e->IsNoteOn() && ours) {
            // Grace notes before the system's first beat cut the notes of the system before.
            if (tick < fromTick && systemStart) return false;
            p.rangeVoices |= voiceMaskOf(e->GetVoice());
            p.doomed.emplace_back(k, e);
            continue;
        }
        if (tick < fromTick || tick > toTick || e->IsEndOfTrack() || e->IsScoreLink() || e->IsNoteOn()) continue;
        if (e->IsNoteOff()) {
            if (systemEnd && tick == toTick && e->IsTied() && e->GetNoteOnPartner() &&
                inRange.count(e->GetNoteOnPartner()->GetParent()))
                return false;
            continue;
        }
        // Lyrics and key signatures of a measure (the track's own key at tick 0 aside).
        if (e->IsMetaType(midi::CMidiMetaEvent::kLyric) || (tick > 0 && e->IsMetaType(midi::CMidiMetaEvent::kKeySignature)))
            return false;
        // At the system's edges events of the neighbouring systems hang under the same link
        // events; only the set-up of the channels at tick 0 is told apart from a measure's own.
        if (tick == fromTick && systemStart && !(tick == 0 && e->GetOwnRecordOffset() <= 0)) return false;
        if (tick == toTick && systemEnd) return false;
        if (ours && e->GetOwnRecordOffset() > 0) p.doomed.emplace_back(k, e);
    }
    return true;
}

// Tempo marks and fermatas of the measures, as the conductor track has them; at tick 0 the
// score's own tempo stands.
bool tempiStayInPlace(const MeasurePatch& p) {
    midi::CMidiTrack* conductor = p.conductor;
    if (conductor && p.part == 0) {
        for (midi::ListKey k = conductor->FirstEventAtOrAfter(p.fromTick); k != midi::kNoKey; k = conductor->GetEvents().GetNext(k)) {
            const midi::CMidiEvent* e = conductor->GetEventAt(k);
            if (e->IsEndOfTrack() || e->GetOwnTime() > p.toTick) break;
            if (e->GetOwnTime() > 0 && e->IsMetaType(midi::CMidiMetaEvent::kTempo)) return false;
        }
        const int bpm = std::abs(int{p.ctx.tempo});
        if (p.fromTick == 0 && bpm != 0 && p.doc->GetSequence().GetTempoAt(0) != (60000000 + bpm / 2) / bpm) return false;
    }
    return true;
}

// Events other than note-offs at the system's end may come from either system.
bool systemEndStaysInPlace(MeasurePatch& p) {
    const std::vector<CScoreLinkEvent*>& staffLinks = p.links[static_cast<std::size_t>(p.staff)];
    const StaffMeasures& st = p.staves[static_cast<std::size_t>(p.staff)];
    midi::CMidiTrack* track = p.track;
    const midi::CEventList& list = track->GetEvents();
    const std::int32_t toSystemEnd = p.toSystemEnd = staffLinks.back()->GetStart();
    p.staffLinkSet = std::unordered_set<const midi::CMidiEvent*>(staffLinks.begin(), staffLinks.end());
    if (staffLinks.back()->GetScoreRecordOffset() != st.sendOffset)
        for (midi::ListKey k = track->FirstEventAtOrAfter(toSystemEnd); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = track->GetEventAt(k);
            if (e->IsEndOfTrack() || e->GetOwnTime() != toSystemEnd) break;
            if (!e->IsScoreLink() && !e->IsNoteOn() && !e->IsNoteOff() && !p.staffLinkSet.count(e->GetParent()))
                return false;
        }
    return true;
}

// Records inserted or removed in the measure moved the bar lines after it, and the records of
// their measures: the link events take their records' offsets again.
void moveRecordOffsets(MeasurePatch& p) {
    const std::vector<CScoreLinkEvent*>& staffLinks = p.links[static_cast<std::size_t>(p.staff)];
    const StaffMeasures& st = p.staves[static_cast<std::size_t>(p.staff)];
    midi::CMidiTrack* track = p.track;
    const midi::CEventList& list = track->GetEvents();
    const std::int32_t toSystemEnd = p.toSystemEnd;
    // The note-offs at the system's end, which hang under the next system's link event, move with
    // the link event of their note-ons.
    std::vector<std::pair<midi::CMidiEvent*, int>> endOffs;
    for (midi::ListKey k = track->FirstEventAtOrAfter(toSystemEnd); k != midi::kNoKey; k = list.GetNext(k)) {
        midi::CMidiEvent* e = track->GetEventAt(k);
        if (e->IsEndOfTrack() || e->GetOwnTime() != toSystemEnd) break;
        const midi::CMidiEvent* on = e->IsNoteOff() ? e->GetNoteOnPartner() : nullptr;
        if (on && e->GetParent() != on->GetParent() && p.staffLinkSet.count(on->GetParent()))
            endOffs.emplace_back(e, e->GetScoreRecordOffset() - on->GetParent()->GetScoreRecordOffset());
    }
    for (std::size_t i = 0; i < staffLinks.size(); ++i) {
        const int offset = i < st.measures.size() ? st.measures[i].startOffset : st.sendOffset;
        if (staffLinks[i]->GetScoreRecordOffset() != offset)
            SetLinkRecordOffset(p.ctx, p.part, st.layoutIndex, static_cast<std::uint16_t>(staffLinks[i]->GetKey()), offset);
    }
    for (const auto& [e, fromLink] : endOffs)
        e->SetScoreRecordOffset(e->GetNoteOnPartner()->GetParent()->GetScoreRecordOffset() + fromLink);
    if (p.staff == 0 && p.conductor)
        for (CScoreLinkEvent* link : staffLinks)
            if (CScoreLinkEvent* measure = ConductorLinkOf(*p.conductor, *link))
                if (measure->GetScoreRecordOffset() != link->GetScoreRecordOffset())
                    measure->ShiftRecordOffset(link->GetScoreRecordOffset());
}

// Moves every link event of the system to its tick, with the rest of the score part after it in
// the retimed tracks, and gives the measures their new lengths.
void retimeLinks(MeasurePatch& p) {
    const std::vector<StaffMeasures>& staves = p.staves;
    const std::vector<std::int64_t>& starts = p.plan.starts;
    const std::vector<std::vector<CScoreLinkEvent*>>& links = p.links;
    const std::vector<std::vector<std::int32_t>>& targets = p.targets;
    const std::vector<CScoreLinkEvent*>& measureLinks = p.measureLinks;
    midi::CMidDoc* doc = p.doc;
    // A note whose note-off hangs under a later link than its note-on keeps its length.
    struct Held {
        midi::CMidiEvent* off;
        const midi::CMidiEvent* on;
        std::int32_t length;
    };
    std::vector<Held> held;
    for (midi::CMidiTrack* t : p.retimedTracks)
        for (midi::ListKey k = t->GetEvents().GetFirstKey(); k != midi::kNoKey; k = t->GetEvents().GetNext(k)) {
            midi::CMidiEvent* e = t->GetEventAt(k);
            const midi::CMidiEvent* on = e->IsNoteOff() ? e->GetNoteOnPartner() : nullptr;
            if (on && e->GetParent() != on->GetParent()) held.push_back({e, on, e->GetOwnTime() - on->GetOwnTime()});
        }
    const std::int32_t length = doc->GetMidiDocLength();
    const std::int32_t systemEnd = links[0].back()->GetStart();
    for (std::size_t s = 0; s < links.size(); ++s)
        for (std::size_t i = 0; i < links[s].size(); ++i) {
            const bool measureMoves = s == 0 && i < measureLinks.size() && measureLinks[i]->GetStart() != targets[s][i];
            if (links[s][i]->GetStart() != targets[s][i] || measureMoves)
                SetLinkTime(p.ctx, p.part, staves[s].layoutIndex, static_cast<std::uint16_t>(links[s][i]->GetKey()),
                            targets[s][i], s == 0);
            if (i < staves[s].measures.size())
                links[s][i]->m_measureLength = ticksOf(starts[i + 1] - starts[i]);
        }
    for (const Held& h : held)
        if (h.off->GetOwnTime() != h.on->GetOwnTime() + h.length) {
            h.off->SetAbsoluteTime(h.on->GetOwnTime() + h.length);
            h.off->ResortInTrack();
            // It hung under the next system's link for sharing its tick; now it goes with its
            // note-on, as a creation leaves it.
            if (const midi::CMidiEvent* owner = h.off->GetParent(); owner && owner->GetOwnTime() != h.off->GetOwnTime())
                h.off->SetParent(h.on->GetParent(), false, true);
        }
    doc->SetMidiDocLength(length + links[0].back()->GetStart() - systemEnd, true, false);
    // Events of this system that end where the next one now starts hang under its first link,
    // as a creation leaves them.
    for (std::size_t s = 0; s <= links.size(); ++s) {
        CScoreLinkEvent* next = s < links.size() ? links[s].back()->GetNextLink()
                                                 : (measureLinks.empty() ? nullptr : measureLinks.back()->GetNextLink());
        midi::CMidiTrack* t = next ? next->GetTrackObject() : nullptr;
        if (!t) continue;
        CScoreLinkEvent* parent = next;
        for (midi::ListKey k = t->GetEvents().GetNext(next->GetKey()); k != midi::kNoKey; k = t->GetEvents().GetNext(k)) {
            midi::CMidiEvent* e = t->GetEventAt(k);
            if (e->IsEndOfTrack() || e->GetOwnTime() != next->GetStart()) break;
            if (CScoreLinkEvent* l = AsScoreLinkEvent(e)) {
                parent = l;
                continue;
            }
            const CScoreLinkEvent* own = AsScoreLinkEvent(e->GetParent());
            if (own && !own->SameSystemAs(*next)) e->SetParent(parent, false, true);
        }
    }
    // Shorter measures: the tracks end with their last events again.
    for (midi::CMidiTrack* t : p.retimedTracks) {
        const midi::CEventList& events = t->GetEvents();
        midi::CMidiEvent* end = t->GetEventAt(events.GetLastKey());
        const midi::ListKey before = events.GetPrevious(events.GetLastKey());
        if (!end || !end->IsEndOfTrack() || before == midi::kNoKey) continue;
        const std::int32_t latest = t->GetEventAt(before)->GetOwnTime();
        if (end->GetOwnTime() > latest) {
            end->SetAbsoluteTime(latest);
            t->RefreshEventTime(events.GetLastKey());
        }
    }
}

// Removes what the measures made last time and gives the links that take a new clef their clef.
void removeMadeEvents(MeasurePatch& p) {
    midi::CMidiTrack* track = p.track;
    for (const auto& [k, e] : p.doomed)
        if (track->GetEventAt(k) == e) e->RemoveFromTrack(track, false);
    for (const auto& [link, clef] : p.clefs) {
        MeasureState state = ReadMeasureState(*link);
        state.clef = clef;
        WriteMeasureState(*link, state);
    }
}

// Makes the chosen measures' events again, as a creation makes them, and puts them where a
// creation leaves them among the events of their ticks.
void remakeMeasures(MeasurePatch& p) {
    store::ScoreContext& ctx = p.ctx;
    const int part = p.part;
    const std::vector<std::int64_t>& starts = p.plan.starts;
    const std::vector<MeasureLength>& lengths = p.plan.lengths;
    const StaffMeasures& st = p.staves[static_cast<std::size_t>(p.staff)];
    const std::vector<CScoreLinkEvent*>& staffLinks = p.links[static_cast<std::size_t>(p.staff)];
    const std::size_t first = p.first, last = p.last;
    const midi::CEventList& list = p.track->GetEvents();
    std::unordered_set<midi::ListKey> kept;
    for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) kept.insert(k);
    Walk walk{ctx, p.options, {}, {}, {}, {}, 0};
    int entries[4];
    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kWalkRow, p.staff);
    const int partEntries = std::max<int>(1, ctx.partTable().count());
    for (int v = 0; v < 4; ++v) entries[v] = entry ? entry.voicePart(v) % partEntries : 0;
    midi::CMidiTrack* staffTrack = EnsureStaffTrack(ctx, part, st.layoutIndex);
    for (std::size_t i = first; i <= last; ++i) {
        // In measure order, as the creation sets them: a bar line standing with the one before
        // (after signatures only) shares its flags.
        SetGraceFlag(ctx, part, st.layoutIndex, p.idOf(i), CScoreLinkEvent::kGraceFlags,
                     opensBeforeTheBeat(st.measures[i]));
        MeasurePlace at;
        at.part = part;
        at.layout = st.layoutIndex;
        at.track = staffTrack;
        at.link = static_cast<std::uint16_t>(staffLinks[i]->GetKey());
        at.endLink = static_cast<std::uint16_t>(staffLinks[i + 1]->GetKey());
        at.linkTick = ticksOf(starts[i]);
        at.length = starts[i + 1] - starts[i];
        at.entries = entries;
        at.arpeggios = &st.measures[i].arpeggios;
        writeMeasureTimes(p.area, st.measures[i], at.length, lengths[i]);
        emitMeasureEvents(walk, at, st.measures[i], p.area, entries);
    }
    std::vector<midi::ListKey> made;
    for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k))
        if (!kept.count(k)) made.push_back(k);
    restoreCreationOrder(*p.track, made,
                         std::vector<const CScoreLinkEvent*>(staffLinks.begin() + static_cast<std::ptrdiff_t>(first),
                                                             staffLinks.begin() + static_cast<std::ptrdiff_t>(last + 1)));
}

// The patch of the measures around the one holding `recordOffset`, or of every measure of the
// row's staff in its system. With `signEdit` the edit changed signs only, no stems (the staff's
// voices stay as they were), and the staff's measures may start in other clefs than their link
// events hold: the links take the new ones, and `clefsChanged` tells whether any did.
int patchMeasures(store::ScoreContext& ctx, int row, int recordOffset, bool wholeStaff, bool signEdit = false,
                  bool* clefsChanged = nullptr) {
    if (clefsChanged) *clefsChanged = false;
    MeasurePatch p{ctx};
    midi::CMidDoc* doc = p.doc = EmissionDocument(ctx);
    if (!doc || !IsLinkedMidiCreated(ctx.owner, &ctx)) return 0;
    p.part = store::CurrentScorePartIndex(ctx, row);
    p.page = store::CurrentPageIndex(ctx, row);
    p.system = store::CurrentSystemIndex(ctx, row);
    p.staff = store::CurrentStaffIndex(ctx, row);
    if (p.part < 0 || p.page < 0 || p.system < 0 || p.staff < 0) return 0;
    if (CrossBarBeams(ctx).on()) return 0;

    const int wasOn = store::EnableMidiSync(0);
    const bool linksWere = SetMidiLinksEnabled(true);
    store::CursorPosition saved;
    store::GetCursorPosition(ctx, kWalkRow, saved);
    struct Restore {
        store::ScoreContext& ctx;
        store::CursorPosition& saved;
        bool linksWere;
        int wasOn;
        ~Restore() {
            store::SetCursorPosition(ctx, kWalkRow, saved);
            SetMidiLinksEnabled(linksWere);
            if (wasOn) store::EnableMidiSync(1);
        }
    } restore{ctx, saved, linksWere, wasOn};
    p.options = GetPlaybackOptions();

    if (!readSystem(p)) return 0;
    // The system's measures: their starts, lengths and marks must be those its link events hold.
    p.plan = planSystemMeasures(p.staves, p.partTime, p.previousLength, p.options);
    if (!matchLinkEvents(p, signEdit)) return 0;
    if (p.retimed && !findRetimedTracks(p)) return 0;
    if (!chooseMeasures(p, recordOffset, wholeStaff) || !checkChosenMeasures(p) || !collectMadeEvents(p) ||
        !tempiStayInPlace(p) || !systemEndStaysInPlace(p))
        return 0;
    // A voice that first sounds here, or no more, changes how the staff's channels are set up.
    const StaffState& carriedIn = p.before[static_cast<std::size_t>(p.staff)];
    if (!signEdit && (p.rangeVoices & ~(carriedIn.voicesSetUp | p.otherVoices))) return 0;

    // The patch itself.
    if (!doc->GetPlayer().IsStopped()) doc->GetPlayer().Stop(false);
    const bool wasRecording = doc->IsUndoRecording();
    doc->SetUndoRecording(false);
    doc->SetSuppressed(true);
    moveRecordOffsets(p);
    if (p.retimed) retimeLinks(p);
    removeMadeEvents(p);
    if (clefsChanged) *clefsChanged = !p.clefs.empty();
    remakeMeasures(p);
    store::DeselectStaff(ctx, kWalkRow);
    doc->SetSuppressed(false);
    if (p.retimed) doc->RebuildMeasureMap();
    doc->SetUndoRecording(wasRecording);
    doc->SetModifiedFlag(false);
    return 1;
}

}  // namespace
}  // namespace creation

int PatchMidiOfMeasure(store::ScoreContext& ctx, int row, int recordOffset) {
    return creation::patchMeasures(ctx, row, recordOffset, false);
}

int PatchMidiOfStaff(store::ScoreContext& ctx, int row) { return creation::patchMeasures(ctx, row, 0, true); }

int UpdateMidiFromRecord(store::ScoreContext& ctx, int row, int nextOffset) {
    bool clefsChanged = false;
    if (!creation::patchMeasures(ctx, row, 0, true, true, &clefsChanged)) return 0;
    if (nextOffset >= 0) return 1;
    // The clefs in force carry on into the staff's next systems, as far as its measures there
    // start in other clefs than before.
    store::CursorPosition saved;
    store::GetCursorPosition(ctx, row, saved);
    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, row, store::CurrentStaffIndex(ctx, row));
    const int layout = entry ? entry.partStaffRef() : store::CurrentStaffIndex(ctx, row);
    const int pages = store::PageCount(ctx, row);
    int page = store::CurrentPageIndex(ctx, row);
    int system = store::CurrentSystemIndex(ctx, row) + 1;
    int result = 1;
    for (; clefsChanged && result && page < pages; ++page, system = 0) {
        store::DeselectStaff(ctx, row);
        store::DeselectSystem(ctx, row);
        store::DeselectPage(ctx, row);
        if (!store::SelectPage(ctx, row, page)) continue;
        for (const int systems = store::SystemCount(ctx, row); clefsChanged && result && system < systems; ++system) {
            store::DeselectStaff(ctx, row);
            store::DeselectSystem(ctx, row);
            if (!store::SelectSystem(ctx, row, system)) continue;
            int staff = -1;
            for (int s = 0, n = store::StaffCount(ctx, row); s < n && staff < 0; ++s) {
                const store::StaffLayoutEntryRef e = StaffLayoutEntryOf(ctx, row, s);
                if ((e ? e.partStaffRef() : s) == layout) staff = s;
            }
            if (staff < 0) continue;
            if (!store::SelectStaff(ctx, row, staff)) continue;
            result = creation::patchMeasures(ctx, row, 0, true, true, &clefsChanged);
        }
    }
    store::SetCursorPosition(ctx, row, saved);
    return result;
}

}  // namespace conversion
