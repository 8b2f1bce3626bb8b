#include "conversion/midi_link/score_link_event.h"

#include <bit>
#include <climits>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "conversion/midi_link/dynamic_ramp_event.h"
#include "conversion/midi_link/span_marker_event.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/event_list.h"
#include "midi/objects/track_order_index.h"

namespace conversion {

using midi::CMidiEvent;
using midi::CMidiTrack;
using midi::ListKey;

namespace {

CScoreLinkEvent* linkAt(const CMidiTrack& track, ListKey key) { return AsScoreLinkEvent(track.GetEventAt(key)); }

// The position without the staff byte: (part, page, system) in one word.
std::uint32_t systemWord(const CScoreLinkEvent& e) { return e.GetPosition() >> 8; }

}  // namespace

CScoreLinkEvent* AsScoreLinkEvent(CMidiEvent* event) {
    return event && event->GetStatus() == kScoreLinkType ? static_cast<CScoreLinkEvent*>(event) : nullptr;
}

const CScoreLinkEvent* AsScoreLinkEvent(const CMidiEvent* event) {
    return event && event->GetStatus() == kScoreLinkType ? static_cast<const CScoreLinkEvent*>(event) : nullptr;
}

// ---- CScoreLinkEvent ----

CScoreLinkEvent::CScoreLinkEvent(const CScoreLinkEvent& other) : MidiImage(other) {
    *this = other;
}

CScoreLinkEvent& CScoreLinkEvent::operator=(const CScoreLinkEvent& other) {
    if (this == &other) return *this;
    CMidiEvent::operator=(other);
    m_state = other.m_state;
    m_hairpinVoices = other.m_hairpinVoices;
    m_keySignature = other.m_keySignature;
    m_numerator = other.m_numerator;
    m_power = other.m_power;
    m_measureLength = other.m_measureLength;
    m_staffTable = other.m_staffTable;
    m_slurDepth = other.m_slurDepth;
    m_slurLegato = other.m_slurLegato;
    m_trillVoices = other.m_trillVoices;
    m_legatoByte = other.m_legatoByte;
    m_trillAccidental = other.m_trillAccidental;
    m_trillSetting = other.m_trillSetting;
    m_trillRemaining = other.m_trillRemaining;
    m_trillPhase = other.m_trillPhase;
    m_ottava = other.m_ottava;
    m_measureCount = other.m_measureCount;
    m_markFlags = other.m_markFlags;
    m_part = other.m_part;
    m_page = other.m_page;
    m_system = other.m_system;
    m_staff = other.m_staff;
    m_next = m_previous = m_nextSystem = m_previousSystem = nullptr;
    return *this;
}

void CScoreLinkEvent::SetPosition(int part, int page, int system, int staff) {
    if (part != 255) m_part = static_cast<std::uint8_t>(part);
    if (page != 255) m_page = static_cast<std::uint8_t>(page);
    if (system != 255) m_system = static_cast<std::uint8_t>(system);
    if (staff != 255) m_staff = static_cast<std::uint8_t>(staff);
}

void CScoreLinkEvent::CopyStateArrays(const std::uint8_t* depths, const std::uint8_t* legato) {
    if (depths)
        for (std::size_t i = 0; i < m_slurDepth.size(); ++i) m_slurDepth[i] = depths[i];
    if (legato)
        for (std::size_t i = 0; i < m_slurLegato.size(); ++i) m_slurLegato[i] = legato[i];
}

void CScoreLinkEvent::GetTimeSignature(int* numerator, int* power) const {
    if (numerator) *numerator = m_numerator;
    if (power) *power = m_power;
}

void CScoreLinkEvent::inheritFrom(const CScoreLinkEvent& previous, bool sameTick) {
    if (sameTick) m_state = previous.m_state;
    else m_state = static_cast<std::uint8_t>((m_state & ~kClefMask) | (previous.m_state & kClefMask));
    m_keySignature = previous.m_keySignature;
    m_numerator = previous.m_numerator;
    m_power = previous.m_power;
    CopyStateArrays(previous.m_slurDepth.data(), previous.m_slurLegato.data());
}

std::int32_t CScoreLinkEvent::NeighbourDistance(bool towardPrevious) const {
    const CScoreLinkEvent* n = towardPrevious ? m_previous : m_next;
    if (!n) return INT_MAX;
    std::int32_t d = n->GetStart() - GetStart();
    if (towardPrevious) d = -d;
    if (d != 0) {
        // Adjacent in the list: nothing lies between the two, they are one measure's ends.
        const ListKey between = towardPrevious ? GetPreviousKey() : GetNextKey();
        return between == n->GetKey() ? INT_MAX : d;
    }
    const std::int32_t length = towardPrevious ? m_measureLength : n->m_measureLength;
    if (length >= 0) return 0;
    return GetPosition() == n->GetPosition() ? INT_MAX : 0;
}

namespace {

// The first event at or after the tick, looked for back from the end first. Measures made in
// order put their link among the last events (after the notes before it, ahead of the note-offs
// that end on its tick); asking the track's time index instead would keep the index followed
// through a whole creation, which is dearer than building it once when needed.
ListKey firstAtOrAfterNearEnd(const CMidiTrack& track, std::int32_t tick) {
    constexpr int kSteps = 16;
    const midi::CEventList& events = track.GetEvents();
    ListKey after = midi::kNoKey;
    ListKey k = events.GetLastKey();
    for (int i = 0; i < kSteps; ++i, k = events.GetPrevious(k)) {
        if (k == midi::kNoKey) return after;
        const CMidiEvent* e = track.GetEventAt(k);
        if (!e->IsEndOfTrack() && e->GetOwnTime() < tick) return after;
        after = k;
    }
    return track.FirstEventAtOrAfter(tick);
}

}  // namespace

ListKey CScoreLinkEvent::InsertAtScorePosition(CMidiTrack& track) {
    const std::int32_t tick = GetTime() < 0 ? 0 : GetTime();
    SetTime(tick);
    if (midi::CMidDoc* doc = track.GetDocument()) doc->GrowLengthTo(tick);

    // Before the first event that is later, or that is no link event of a smaller position at
    // this tick: link events of one tick stand in score order ahead of their measures' events.
    ListKey before = firstAtOrAfterNearEnd(track, tick);
    while (before != midi::kNoKey) {
        CMidiEvent* e = track.GetEventAt(before);
        if (e->IsEndOfTrack() || e->GetOwnTime() > tick) break;
        const CScoreLinkEvent* l = AsScoreLinkEvent(e);
        if (!l || l->GetPosition() > GetPosition()) break;
        before = track.GetEvents().GetNext(before);
    }
    const ListKey key = track.LinkEventInTimeOrder(this, before);
    if (key == midi::kNoKey) return key;

    // 1. The events up to the next link event become children of this one.
    track.SetLinkCount(track.GetLinkCount() + 1);
    const midi::CEventList& list = track.GetEvents();
    for (ListKey k = list.GetNext(key); k != midi::kNoKey; k = list.GetNext(k)) {
        CMidiEvent* e = track.GetEventAt(k);
        if (e->IsScoreLink()) break;
        if (!e->IsEndOfTrack()) e->SetParent(this, false, true);
    }

    // 2. The previous link event.
    CScoreLinkEvent* previous = nullptr;
    for (ListKey k = list.GetPrevious(key); k != midi::kNoKey && !previous; k = list.GetPrevious(k))
        previous = linkAt(track, k);
    CScoreLinkEvent* next = previous ? previous->m_next : AsScoreLinkEvent(track.GetFirstLink());
    if (previous) {
        m_previous = previous;
        previous->m_next = this;
        inheritFrom(*previous, previous->GetStart() == tick);
        if (previous->m_page != m_page) track.SetPageHead(m_page, this);
    } else {
        track.SetFirstLink(this);
        track.SetPageHead(m_page, this);
    }

    // 3. The next link event.
    m_next = next;
    if (next) {
        next->m_previous = this;
        if (next->GetStart() == tick) {
            m_state = next->m_state;
            CopyStateArrays(next->m_slurDepth.data(), next->m_slurLegato.data());
        }
        if (next->SameSystemAs(*this)) {
            if (next->IsSystemHead(track)) {
                m_nextSystem = next->m_nextSystem;
                m_previousSystem = next->m_previousSystem;
                if (m_nextSystem) m_nextSystem->m_previousSystem = this;
                if (m_previousSystem) m_previousSystem->m_nextSystem = this;
                if (track.GetFirstSystemHead() == next) track.SetFirstSystemHead(this);
                next->m_nextSystem = next->m_previousSystem = nullptr;
            }
            return key;
        }
    }

    // 4. A new system: thread it in after the nearest system head before it.
    if (previous && previous->SameSystemAs(*this)) return key;
    CScoreLinkEvent* head = previous;
    while (head && !head->IsSystemHead(track)) head = head->m_previous;
    if (head) {
        m_previousSystem = head;
        m_nextSystem = head->m_nextSystem;
        head->m_nextSystem = this;
    } else {
        m_nextSystem = AsScoreLinkEvent(track.GetFirstSystemHead());
        track.SetFirstSystemHead(this);
    }
    if (m_nextSystem) m_nextSystem->m_previousSystem = this;
    return key;
}

void CScoreLinkEvent::Unthread(CMidiTrack& track, bool reparent) {
    if (reparent) {
        const midi::CEventList& list = track.GetEvents();
        for (ListKey k = list.GetNext(GetKey()); k != midi::kNoKey; k = list.GetNext(k)) {
            CMidiEvent* e = track.GetEventAt(k);
            if (e->IsScoreLink()) break;
            if (e->GetParent() == this) e->SetParent(m_previous, false, true);
        }
    }
    if (track.GetPageHead(m_page) == this)
        track.SetPageHead(m_page, m_next && m_next->m_page == m_page ? m_next : nullptr);
    if (m_next) m_next->m_previous = m_previous;
    if (m_previous) m_previous->m_next = m_next;
    else if (track.GetFirstLink() == this) track.SetFirstLink(m_next);

    if (IsSystemHead(track)) {
        if (m_next && m_next->SameSystemAs(*this)) {
            m_next->m_nextSystem = m_nextSystem;
            m_next->m_previousSystem = m_previousSystem;
            if (m_nextSystem) m_nextSystem->m_previousSystem = m_next;
            if (m_previousSystem) m_previousSystem->m_nextSystem = m_next;
            if (track.GetFirstSystemHead() == this) track.SetFirstSystemHead(m_next);
        } else {
            if (m_nextSystem) m_nextSystem->m_previousSystem = m_previousSystem;
            if (m_previousSystem) m_previousSystem->m_nextSystem = m_nextSystem;
            if (track.GetFirstSystemHead() == this) track.SetFirstSystemHead(m_nextSystem);
        }
    }
    m_next = m_previous = m_nextSystem = m_previousSystem = nullptr;
    track.SetLinkCount(track.GetLinkCount() - 1);
}

int CScoreLinkEvent::RemoveFromTrack(CMidiTrack* track, bool notify, const void* view) {
    CMidiTrack* t = trackOrOwn(track);
    if (t && t->GetEventAt(GetKey()) == this) Unthread(*t, true);
    return CMidiEvent::RemoveFromTrack(t, notify, view);
}

// ---- CMeasureLinkEvent ----

bool CMeasureLinkEvent::GetMeasureLinkMarks(midi::MeasureLinkMarks& marks) const {
    marks.measureCount = m_measureCount;
    marks.repeatFlags = m_repeatFlags;
    marks.highestEnding = HighestEnding();
    marks.endingMask = m_endingMask;
    marks.markFlags = m_markFlags;
    return true;
}

int CMeasureLinkEvent::CountEndings() const {
    const int n = std::popcount(m_endingMask);
    return (m_repeatFlags & kRepeatStart) && n <= 2 ? 2 : n;
}

int CMeasureLinkEvent::HighestEnding() const {
    const int n = 32 - std::countl_zero(m_endingMask);
    return (m_repeatFlags & kRepeatStart) && n <= 2 ? 2 : n;
}

int CMeasureLinkEvent::SpreadEndings(int count) {
    if (m_endingMask == 0) return 1;
    const int low = std::countr_zero(m_endingMask);
    if (count <= 0) count = 1;
    m_endingMask = 0;
    int bit = low;
    for (int i = 0; i < count && bit < 32; ++i, ++bit) m_endingMask |= 1u << bit;
    return bit + 1;
}

midi::CMidiObject* CMeasureLinkEvent::CloneObject() const { return new (std::nothrow) CMeasureLinkEvent(*this); }

bool CMeasureLinkEvent::AssignObject(const midi::CMidiObject& from) {
    const auto* other = dynamic_cast<const CMeasureLinkEvent*>(&from);
    if (!other) return false;
    *this = *other;
    return true;
}

// ---- lookups ----

LinkCode GetLinkCode(const CMidiTrack& track, ListKey key) {
    if (key == kLinkKeyEnd) return kLinkCodeEnd;
    if ((key & 0xFFFF) == 0) return 0;
    const CScoreLinkEvent* link = linkAt(track, key);
    if (!link) return 0;
    int n = 1;
    for (const CScoreLinkEvent* p = link->GetPreviousLink(); p && systemWord(*p) == systemWord(*link);
         p = p->GetPreviousLink())
        ++n;
    return static_cast<LinkCode>(systemWord(*link) << 8 | static_cast<std::uint32_t>(n & 0xFF));
}

namespace {

// The first link event of the code's page, skipping whole systems before the code's system.
const CScoreLinkEvent* startOfSearch(const CMidiTrack& track, std::uint32_t wanted) {
    const int page = static_cast<int>(wanted >> 8 & 0xFF);
    const CScoreLinkEvent* link = AsScoreLinkEvent(track.GetPageHead(page));
    if (!link) {
        // Heads are kept for pages 0..63; other pages start from the first link.
        link = AsScoreLinkEvent(track.GetFirstLink());
        while (link && systemWord(*link) >> 8 < wanted >> 8) link = link->GetNextLink();
        return link;
    }
    while (link && link->IsSystemHead(track) && link->GetNextSystemHead() &&
           systemWord(*link->GetNextSystemHead()) <= wanted && systemWord(*link) < wanted)
        link = link->GetNextSystemHead();
    return link;
}

}  // namespace

ListKey FindLinkByCode(const CMidiTrack& track, LinkCode code) {
    if (code == kLinkCodeEnd) return kLinkKeyEnd;
    const int ordinal = code & 0xFF;
    if (ordinal == 0) return 0;
    const std::uint32_t wanted = static_cast<std::uint32_t>(code) >> 8;
    int n = 0;
    const CScoreLinkEvent* before = nullptr;
    for (const CScoreLinkEvent* l = startOfSearch(track, wanted); l; before = l, l = l->GetNextLink()) {
        n = before && systemWord(*before) == systemWord(*l) ? n + 1 : 1;
        if (systemWord(*l) == wanted && n == ordinal) return l->GetKey();
        if (systemWord(*l) > wanted) break;
    }
    return 0;
}

ListKey FindLinkAtOrAfterCode(const CMidiTrack& track, LinkCode code) {
    if (code == kLinkCodeEnd) return kLinkKeyEnd;
    const std::uint32_t wanted = static_cast<std::uint32_t>(code);
    int n = 0;
    const CScoreLinkEvent* before = nullptr;
    for (const CScoreLinkEvent* l = startOfSearch(track, wanted >> 8); l; before = l, l = l->GetNextLink()) {
        n = before && systemWord(*before) == systemWord(*l) ? n + 1 : 1;
        if ((systemWord(*l) << 8 | static_cast<std::uint32_t>(n & 0xFF)) >= wanted) return l->GetKey();
    }
    return 0;
}

CScoreLinkEvent* ConductorLinkOf(const CMidiTrack& conductor, const CScoreLinkEvent& link) {
    const CMidiTrack* track = link.GetTrackObject();
    if (!track || track == &conductor) return nullptr;
    // Found by tick, not by code: links of several systems (the end of one and the start of
    // the next, or the score parts, which all play from the start) share ticks, and counting
    // along the two tracks' chains then need not come to the same link.
    const std::int32_t tick = link.GetStart();
    const std::uint32_t system = systemWord(link);
    int ordinal = 0;  // among the system's links at the tick
    for (const CScoreLinkEvent* p = link.GetPreviousLink(); p && p->GetStart() == tick; p = p->GetPreviousLink())
        ordinal += systemWord(*p) == system ? 1 : 0;
    CScoreLinkEvent* at = linkAt(conductor, FindLinkAtTick(conductor, tick));
    while (at && at->GetStart() == tick && at->GetPreviousLink() && at->GetPreviousLink()->GetStart() == tick)
        at = at->GetPreviousLink();
    for (; at && at->GetStart() == tick; at = at->GetNextLink())
        if (systemWord(*at) == system && ordinal-- == 0) return at;
    // None: a link elsewhere would only be written in the wrong measure's place.
    return nullptr;
}

int CountLinksInSystem(const CMidiTrack& track, LinkCode code) {
    if (code == kLinkCodeEnd) return 0;
    const std::uint32_t wanted = static_cast<std::uint32_t>(code) >> 8;
    int count = 0;
    for (const CScoreLinkEvent* l = startOfSearch(track, wanted); l && systemWord(*l) <= wanted; l = l->GetNextLink())
        if (systemWord(*l) == wanted) ++count;
    return count;
}

ListKey FindLinkAtTick(const CMidiTrack& track, std::int32_t tick) {
    const CScoreLinkEvent* at = nullptr;
    for (int page = 0; page < CMidiTrack::kPageHeads; ++page) {
        const CScoreLinkEvent* head = AsScoreLinkEvent(track.GetPageHead(page));
        if (head && head->GetStart() <= tick && (!at || head->GetStart() >= at->GetStart())) at = head;
    }
    if (!at) {
        at = AsScoreLinkEvent(track.GetFirstLink());
        if (!at || at->GetStart() > tick) return 0;
    }
    while (at->IsSystemHead(track) && at->GetNextSystemHead() && at->GetNextSystemHead()->GetStart() <= tick)
        at = at->GetNextSystemHead();
    while (at->GetNextLink() && at->GetNextLink()->GetStart() <= tick) at = at->GetNextLink();
    return at->GetKey();
}

int CScoreLinkEvent::ShiftRecordOffset(int offset) {
    const int change = static_cast<std::int16_t>(offset - GetScoreRecordOffset());
    if (change == 0) return 0;
    RecordChange();
    SetScoreRecordOffset(offset);
    for (CScoreLinkEvent* l = m_next; l && l->SameSystemAs(*this); l = l->m_next) {
        l->RecordChange();
        l->SetScoreRecordOffset(l->GetScoreRecordOffset() + change);
    }
    return change;
}

void RemoveLinkedEvents(CMidiTrack& track, ListKey start, ListKey stop, int staff) {
    const midi::CEventList& list = track.GetEvents();
    const CScoreLinkEvent* current = linkAt(track, start);
    std::vector<std::pair<ListKey, CMidiEvent*>> doomed;
    for (ListKey key = start == midi::kNoKey ? list.GetFirstKey() : list.GetNext(start); key != midi::kNoKey;
         key = list.GetNext(key)) {
        CMidiEvent* e = track.GetEventAt(key);
        if (e->IsEndOfTrack()) break;
        if (const CScoreLinkEvent* l = AsScoreLinkEvent(e)) {
            if (stop == midi::kNoKey || key == stop) break;
            current = l;
            continue;
        }
        // A note-off of a note begun in an earlier measure stays with its note-on.
        if (e->IsNoteOff() && e->GetParent() != current) continue;
        if (staff < 0 || (current && current->GetStaff() == staff)) doomed.emplace_back(key, e);
    }
    // A note takes its partner with it: an entry already gone is skipped.
    for (const auto& [key, e] : doomed)
        if (track.GetEventAt(key) == e) e->RemoveFromTrack(&track, false);
}

namespace {

// Whether the event or one of its parents is in the set.
bool hangsUnder(const CMidiEvent* e, const std::unordered_set<const CMidiEvent*>& parents) {
    for (int depth = 0; e && depth < 16; ++depth, e = e->GetParent())
        if (parents.count(e)) return true;
    return false;
}

// Puts the events from `from` on back into time order, link events ahead of the other events of
// their tick and the order of equal events kept: a shift moves a measure's events with their
// link, past events of other measures that stay.
void restoreTimeOrder(CMidiTrack& track, ListKey from) {
    const midi::CEventList& list = track.GetEvents();
    ListKey last = midi::kNoKey;
    std::int32_t lastTick = 0;
    bool lastIsLink = false;
    for (ListKey k = from == midi::kNoKey ? list.GetFirstKey() : from; k != midi::kNoKey;) {
        const ListKey next = list.GetNext(k);
        const std::int32_t tick = midi::orderTick(*track.GetEventAt(k));
        // A link event goes ahead of the other events of its tick, as it was inserted.
        const bool link = track.GetEventAt(k)->IsScoreLink();
        if (last != midi::kNoKey && (tick < lastTick || (tick == lastTick && link && !lastIsLink))) {
            // Back behind the last event at or before its tick.
            ListKey after = list.GetPrevious(k);
            for (; after != midi::kNoKey; after = list.GetPrevious(after)) {
                const CMidiEvent* e = track.GetEventAt(after);
                const std::int32_t t = midi::orderTick(*e);
                if (t < tick || (t == tick && (!link || e->IsScoreLink()))) break;
            }
            if (after == midi::kNoKey) track.MoveEventBefore(list.GetFirstKey(), k);
            else track.MoveEventAfter(after, k);
        } else {
            last = k;
            lastTick = tick;
            lastIsLink = link;
        }
        k = next;
    }
}

}  // namespace

std::int32_t CScoreLinkEvent::ShiftTime(std::int32_t tick) {
    const std::int32_t d = tick - GetStart();
    if (d == 0) return 0;
    CMidiTrack* track = GetTrackObject();
    if (track && track->GetEventAt(GetKey()) != this) track = nullptr;
    std::unordered_set<const CMidiEvent*> moving;
    std::vector<CScoreLinkEvent*> chain;
    for (CScoreLinkEvent* l = this; l; l = l->m_next) {
        moving.insert(l);
        chain.push_back(l);
    }
    // Where the list may fall out of order: from the link before this one, or from the start
    // when this one passes it.
    const ListKey from = m_previous && m_previous->GetStart() <= tick ? m_previous->GetKey() : midi::kNoKey;

    // Moving back: the velocity markers of this measure that no moved link carries come along.
    std::vector<CMidiEvent*> markers;
    if (d < 0 && track) {
        const midi::CEventList& list = track->GetEvents();
        for (ListKey k = list.GetNext(GetKey()); k != midi::kNoKey; k = list.GetNext(k)) {
            CMidiEvent* e = track->GetEventAt(k);
            if (e->IsScoreLink() || e->IsEndOfTrack()) break;
            if (!AsSpanMarkerEvent(e) && !AsDynamicRampEvent(e)) continue;
            if (hangsUnder(e, moving)) continue;
            const std::int32_t at = e->GetOwnTime();
            if (at > tick && at + d >= 0) markers.push_back(e);
        }
        for (CMidiEvent* e : markers) {
            e->RecordChange();
            e->SetAbsoluteTime(e->GetOwnTime() + d);
        }
    }

    midi::CMidDoc* doc = track ? track->GetDocument() : nullptr;
    for (CScoreLinkEvent* l : chain) {
        l->RecordChange();
        l->SetTime(std::max(0, l->GetStart() + d));
        if (doc) doc->GrowLengthTo(l->GetStart());
    }
    if (!track) return d;

    // Back into time order in one stable pass: the links keep their chain order among
    // themselves, and the events they passed, or that passed them, move behind or ahead.
    restoreTimeOrder(*track, from);
    // The track and the document reach the latest event that moved.
    const midi::CEventList& list = track->GetEvents();
    ListKey latest = midi::kNoKey;
    for (ListKey k = list.GetLastKey(); k != midi::kNoKey && latest == midi::kNoKey; k = list.GetPrevious(k))
        if (!track->GetEventAt(k)->IsEndOfTrack()) latest = k;
    if (latest != midi::kNoKey) {
        const std::int32_t end = track->GetEventAt(latest)->GetOwnTime();
        if (doc) doc->GrowLengthTo(end);
        track->RepositionEvent(latest);
    }
    return d;
}

SystemLinks FindSystemLinks(CMidiTrack& track, int part, int page, int system, bool remove) {
    SystemLinks out;
    const std::uint32_t wanted = static_cast<std::uint32_t>(part & 0xFF) << 16 |
                                 static_cast<std::uint32_t>(page & 0xFF) << 8 | static_cast<std::uint32_t>(system & 0xFF);
    CScoreLinkEvent* before = nullptr;
    CScoreLinkEvent* first = nullptr;
    CScoreLinkEvent* last = nullptr;
    CScoreLinkEvent* after = nullptr;
    for (CScoreLinkEvent* l = AsScoreLinkEvent(track.GetFirstLink()); l && !after; l = l->GetNextLink()) {
        const std::uint32_t at = systemWord(*l);
        if (at < wanted) before = l;
        else if (at == wanted) {
            if (!first) first = l;
            last = l;
        } else {
            after = l;
        }
    }
    if (CScoreLinkEvent* chosen = last ? last : before ? before : after) {
        // The system starts where what follows its last link (or the link before it) does.
        out.startTick = chosen->GetStart();
        const ListKey next = chosen->GetNextKey();
        const CMidiEvent* e = next != midi::kNoKey ? track.GetEventAt(next) : nullptr;
        if (e && !e->IsEndOfTrack()) out.startTick = e->GetOwnTime();
    } else if (const midi::CMidDoc* doc = track.GetDocument()) {
        out.startTick = doc->GetMidiDocLength();
    }
    out.before = before ? before->GetKey() : 0;
    out.after = after ? after->GetKey() : 0;
    if (!remove || !first) {
        out.first = first ? first->GetKey() : 0;
        out.last = last ? last->GetKey() : 0;
        return out;
    }
    // Every link of the system goes, with the events of its measures; events after its last link
    // belong to the system after it.
    // A system of one link: its measure runs up to the next link (a stop key never met would let
    // the walk run on through the systems after it).
    RemoveLinkedEvents(track, first->GetKey(), first == last ? 0 : last->GetKey(), -1);
    std::vector<CScoreLinkEvent*> doomed;
    for (CScoreLinkEvent* l = first; l; l = l == last ? nullptr : l->GetNextLink()) doomed.push_back(l);
    for (CScoreLinkEvent* l : doomed) l->RemoveFromTrack(&track, false);
    return out;
}

}  // namespace conversion

namespace conversion {

// ---- measure state ----

MeasureState ReadMeasureState(const CScoreLinkEvent& link) {
    MeasureState s;
    s.clef = link.m_state & CScoreLinkEvent::kClefMask;
    s.dynamicsChanged = (link.m_state & CScoreLinkEvent::kDynamicsChanged) != 0;
    s.graceFlags = link.m_state & CScoreLinkEvent::kGraceFlags;
    s.hairpinVoices = link.m_hairpinVoices;
    s.key = link.m_keySignature;
    s.numerator = link.m_numerator;
    s.power = link.m_power;
    s.staffTable = link.m_staffTable;
    s.slurDepth = link.m_slurDepth;
    s.slurLegato = link.m_slurLegato;
    s.trillVoices = link.m_trillVoices;
    s.legatoCrossing = (link.m_legatoByte & CScoreLinkEvent::kLegatoCrossing) != 0;
    s.trillAccidental = link.m_trillAccidental;
    s.trillSetting = link.m_trillSetting;
    s.trillRemaining = link.m_trillRemaining;
    s.trillPhase = link.m_trillPhase;
    s.ottava = link.m_ottava;
    return s;
}

namespace {

// The state byte with the clef, dynamics and grace bits of a state; other bits stay.
std::uint8_t stateByte(std::uint8_t old, const MeasureState& s) {
    constexpr std::uint8_t kOwn = CScoreLinkEvent::kClefMask | CScoreLinkEvent::kDynamicsChanged | CScoreLinkEvent::kGraceFlags;
    return static_cast<std::uint8_t>((old & ~kOwn) | (s.clef & CScoreLinkEvent::kClefMask) |
                                     (s.dynamicsChanged ? CScoreLinkEvent::kDynamicsChanged : 0) |
                                     (s.graceFlags & CScoreLinkEvent::kGraceFlags));
}

// The measure link in track 0 of a staff link of a system's first staff; null for others.
CScoreLinkEvent* measureLinkOf(const CScoreLinkEvent& link) {
    CMidiTrack* track = link.GetTrackObject();
    midi::CMidDoc* doc = track ? track->GetDocument() : nullptr;
    if (!doc || link.IsMeasureLink() || link.GetStaff() != 0) return nullptr;
    CMidiTrack* track0 = doc->GetSequence().GetTrack(0);
    if (!track0 || track0 == track) return nullptr;
    CScoreLinkEvent* measure = ConductorLinkOf(*track0, link);
    return measure && measure->IsMeasureLink() ? measure : nullptr;
}

// Whether the link and its next (previous) neighbour stand together.
bool togetherWithNext(const CScoreLinkEvent& l) { return l.GetNextLink() && l.NeighbourDistance(false) == 0; }
bool togetherWithPrevious(const CScoreLinkEvent& l) { return l.GetPreviousLink() && l.NeighbourDistance(true) == 0; }
bool startsMeasure(const CScoreLinkEvent& l) { return l.m_measureLength >= 0; }

}  // namespace

void WriteMeasureState(CScoreLinkEvent& link, const MeasureState& s) { WriteMeasureState(link, s, measureLinkOf(link)); }

void WriteMeasureState(CScoreLinkEvent& link, const MeasureState& s, CScoreLinkEvent* measure) {
    link.m_state = stateByte(link.m_state, s);
    link.m_hairpinVoices = s.hairpinVoices;
    link.m_keySignature = static_cast<std::int8_t>(s.key);
    link.m_numerator = static_cast<std::uint8_t>(s.numerator);
    link.m_power = static_cast<std::uint8_t>(s.power);
    link.m_staffTable = s.staffTable;
    link.m_slurDepth = s.slurDepth;
    link.m_slurLegato = s.slurLegato;
    link.m_trillVoices = s.trillVoices;
    link.m_legatoByte = static_cast<std::uint8_t>((link.m_legatoByte & ~CScoreLinkEvent::kLegatoCrossing) |
                                                  (s.legatoCrossing ? CScoreLinkEvent::kLegatoCrossing : 0));
    link.m_trillAccidental = s.trillAccidental;
    link.m_trillSetting = s.trillSetting;
    link.m_trillRemaining = s.trillRemaining;
    link.m_trillPhase = s.trillPhase;
    link.m_ottava = s.ottava;
    if (measure) {
        measure->m_state = static_cast<std::uint8_t>((measure->m_state & ~CScoreLinkEvent::kClefMask) |
                                                     (s.clef & CScoreLinkEvent::kClefMask));
        measure->m_keySignature = link.m_keySignature;
        measure->m_numerator = link.m_numerator;
        measure->m_power = link.m_power;
    }
}

std::uint8_t SetGraceFlag(CScoreLinkEvent& link, std::uint8_t bits, bool on) {
    const std::uint8_t old = link.m_state & CScoreLinkEvent::kGraceFlags;
    bits &= CScoreLinkEvent::kGraceFlags;
    auto apply = [&](CScoreLinkEvent& l) {
        l.m_state = static_cast<std::uint8_t>(on ? l.m_state | bits : l.m_state & ~bits);
    };
    apply(link);
    for (CScoreLinkEvent* l = &link; togetherWithNext(*l);) apply(*(l = l->GetNextLink()));
    for (CScoreLinkEvent* l = &link; togetherWithPrevious(*l);) apply(*(l = l->GetPreviousLink()));
    return old;
}

int ApplyVoiceSpans(CScoreLinkEvent* from) {
    int cleared = 0;
    for (CScoreLinkEvent* l = from; l && (l->m_legatoByte & CScoreLinkEvent::kLegatoCrossing); l = l->GetNextLink()) {
        l->m_legatoByte &= static_cast<std::uint8_t>(~CScoreLinkEvent::kLegatoCrossing);
        ++cleared;
    }
    return cleared;
}

// ---- neighbouring measures ----

CScoreLinkEvent* FindNextMeasureLink(CScoreLinkEvent* from) {
    CScoreLinkEvent* l = from;
    while (l && !startsMeasure(*l) && togetherWithNext(*l)) l = l->GetNextLink();
    // The chain ends with a staff's last end: no measure follows it.
    if (l && !startsMeasure(*l) && !l->GetNextLink()) return nullptr;
    return l;
}

CScoreLinkEvent* FindForwardLink(CScoreLinkEvent* link) {
    if (!link) return nullptr;
    while (togetherWithNext(*link)) link = link->GetNextLink();
    return FindNextMeasureLink(link->GetNextLink());
}

CScoreLinkEvent* FindBackwardLink(CScoreLinkEvent* link) {
    if (!link) return nullptr;
    while (togetherWithPrevious(*link)) link = link->GetPreviousLink();
    CScoreLinkEvent* p = link->GetPreviousLink();
    if (!p) return nullptr;
    while (togetherWithPrevious(*p)) p = p->GetPreviousLink();
    return FindNextMeasureLink(p);
}

}  // namespace conversion
