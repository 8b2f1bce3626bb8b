/*
 * Walks the events of several tracks as one stream in time order, following repeats, endings and
 * jumps when asked to. Each TrackCursor sits between two events of its track, and CMidiCursor
 * picks from them the earliest event ahead and the latest behind. A forward step moves the chosen
 * track, chooses again and lets walkMeasures carry the current measure up to the new event;
 * leaving by a repeat or jump seeks all tracks to the target. Repeat levels are a stack in the
 * cursor, while visit counts and taken jumps are kept in the measure map, which stays locked for
 * the cursor's life.
 */
#include "midi/objects/midi_cursor.h"

#include <algorithm>

#include "midi/document/mid_doc.h"
#include "midi/objects/measure_map.h"
#include "midi/objects/midi_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"

namespace midi {
namespace {

// The channel slot is the number of the event's bit in the mask.
bool inMask(const CMidiEvent& e, std::uint32_t mask) { return (mask >> e.GetChannelSlot()) & 1u; }

}  // namespace

// ---- one track ----

std::uint8_t TrackCursor::marksOf(const CMidiEvent& e) {
    if (!e.IsNote()) return 0;
    return e.IsNoteOn() ? kNoteOnMark : kNoteOffMark;
}

CMidiEvent* TrackCursor::GetForwardEvent() const {
    return HasForward() ? m_track->GetEventAt(m_forwardKey) : nullptr;
}

CMidiEvent* TrackCursor::GetBackwardEvent() const {
    return HasBackward() ? m_track->GetEventAt(m_backwardKey) : nullptr;
}

// Moves the gap between the two positions on by one event: the old forward event becomes the
// backward one, and the list is searched for the next event in the mask. At the end the forward
// time is kNoTime, and further calls change nothing.
int TrackCursor::StepForward(std::uint32_t slotMask) {
    if (m_forwardKey == kAtEnd) return 0;
    const CEventList& list = m_track->GetEvents();
    ListKey key;
    if (m_forwardKey == kUnset) {
        m_backwardKey = kAtStart;
        m_backwardTime = 0;
        m_backwardMarks = 0;
        key = list.GetFirstKey();
    } else {
        m_backwardKey = m_forwardKey;
        m_backwardTime = m_forwardTime;
        m_backwardMarks = m_forwardMarks;
        key = list.GetNext(m_forwardKey);
    }
    while (key != kNoKey) {
        // StepEvent moves key on to the neighbour, so the event's own key is kept first.
        const ListKey here = key;
        auto* e = static_cast<CMidiEvent*>(list.StepEvent(key, true));
        if (!inMask(*e, slotMask)) continue;
        m_forwardKey = here;
        // The offset is non-zero while an earlier measure replays, so its events report the later
        // ticks at which they play again.
        m_forwardTime = e->GetOwnTime() + m_timeOffset;
        m_forwardMarks = marksOf(*e);
        if (m_track->GetLinkCount() > 0 && e->IsScoreLink() &&
            (e->GetNavigationMarks() & CMidiEvent::kRepeatLastMeasure))
            repeatLastMeasure(*e);
        return 1;
    }
    m_forwardKey = kAtEnd;
    m_forwardTime = kNoTime;
    m_forwardMarks = 0;
    return 0;
}

// The measure before the marked link plays again: the forward position goes back to the first
// earlier link without the mark (consecutive marks each count one more measure), shifted so that it
// plays at the marked link's tick. Meeting the marked link again ends the replay.
void TrackCursor::repeatLastMeasure(CMidiEvent& marked) {
    // A mark met during a replay uses up one count instead of starting another replay. The offset
    // returns to 0, so the events that follow report their own ticks again.
    if (m_repeatCounter > 0) {
        --m_repeatCounter;
        m_timeOffset = 0;
        m_forwardTime = marked.GetOwnTime();
        return;
    }
    const std::int32_t markedTick = marked.GetOwnTime();
    std::int32_t lastCounted = markedTick;
    const CEventList& list = m_track->GetEvents();
    ListKey key = list.GetPrevious(m_forwardKey);
    while (key != kNoKey) {
        const ListKey here = key;
        auto* e = static_cast<CMidiEvent*>(list.StepEvent(key, false));
        // Only links strictly before the last counted one are taken, so several links at one tick
        // count as one.
        if (!e->IsScoreLink() || e->GetOwnTime() >= lastCounted) continue;
        if (e->GetNavigationMarks() & CMidiEvent::kRepeatLastMeasure) {
            // The replay will pass this mark too, so it needs a count of its own. With a plain
            // link at 0 and marks at 384 and 768, the mark at 768 ends up with counter 2 and
            // offset 768.
            ++m_repeatCounter;
            lastCounted = e->GetOwnTime();
            continue;
        }
        m_forwardKey = here;
        m_timeOffset = markedTick - e->GetOwnTime();
        m_forwardMarks = marksOf(*e);
        ++m_repeatCounter;
        m_forwardTime = markedTick;
        return;
    }
}

// Returns 0 when no earlier event is left, though the forward position has still moved onto the
// old backward event.
int TrackCursor::StepBackward(std::uint32_t slotMask) {
    if (m_backwardKey == kAtStart) return 0;
    const CEventList& list = m_track->GetEvents();
    m_forwardKey = m_backwardKey;
    m_forwardTime = m_backwardTime;
    m_forwardMarks = m_backwardMarks;
    ListKey key = list.GetPrevious(m_backwardKey);
    while (key != kNoKey) {
        const ListKey here = key;
        auto* e = static_cast<CMidiEvent*>(list.StepEvent(key, false));
        if (!inMask(*e, slotMask)) continue;
        m_backwardKey = here;
        m_backwardTime = e->GetOwnTime();
        m_backwardMarks = marksOf(*e);
        return 1;
    }
    m_backwardKey = kAtStart;
    m_backwardTime = 0;
    m_backwardMarks = 0;
    return 0;
}

void TrackCursor::Seek(std::int32_t tick, std::uint32_t slotMask) {
    // The tick already lies strictly between the two events, so the track is in place.
    if (HasBackward() && HasForward() && m_backwardTime < tick && tick < m_forwardTime) return;
    if (tick <= 0) {
        m_forwardKey = kUnset;
        m_timeOffset = 0;
        m_repeatCounter = 0;
        StepForward(slotMask);
        return;
    }
    // Overshoots first, then steps back. With events at 0, 480, 480 and 960, seeking 480 goes
    // forward to 960 and back twice: both events at 480 then lie ahead and the one at 0 behind.
    while (m_forwardKey == kUnset || (m_forwardKey != kAtEnd && m_forwardTime <= tick))
        if (!StepForward(slotMask)) break;
    while (HasBackward() && m_backwardTime >= tick)
        if (!StepBackward(slotMask)) break;
}

// ---- the cursor ----

CMidiCursor::CMidiCursor(CMidiSequence& sequence, int firstTrack, int lastTrack, std::uint32_t slotMask,
                         std::int32_t startTick, std::int32_t lowerTick, std::int32_t upperTick,
                         std::uint16_t filterMask, std::uint16_t filterValue, bool repeats)
    : m_sequence(sequence),
      m_map(sequence.GetDocument().GetMeasureMap()),
      m_slotMask(slotMask == 0 ? kAllSlots : slotMask),
      m_lowerTick(lowerTick),
      m_upperTick(upperTick),
      m_repeats(repeats) {
    m_levels[0] = RepeatLevel{};
    m_map.Lock();
    // Level 0 stands for the range itself; its measure is where a repeat end goes back to when no
    // repeat start was met before it.
    if (m_lowerTick != 0) m_levels[0].measure = std::max(0, m_map.FindMeasure(m_lowerTick, 0));
    // The marks live in the map, so starting a cursor also wipes those of any other walk over the
    // same map. This has to come before the visit counted below.
    m_map.ResetPlayMarks();

    m_currentMeasure = std::max(0, m_map.FindMeasure(startTick, 0));
    m_previousMeasure = m_currentMeasure;
    if (CMeasureRecord* r = m_map.MeasureAt(m_currentMeasure)) {
        ++r->visitCount;
        if (r->HasFlag(CMeasureRecord::kRepeatStart)) pushRepeat(m_currentMeasure);
    }

    const int arrayEnd = sequence.GetTrackArraySize();
    lastTrack = std::min(lastTrack, arrayEnd - 1);
    auto passes = [&](const CMidiTrack& t) { return filterMask == 0 || (t.GetFlags() & filterMask) == filterValue; };
    // Track 0 is added without the filter test, and only when the loop below starts after it, so
    // it cannot appear twice.
    if ((slotMask & kWithTrackZero) && firstTrack > 0)
        if (CMidiTrack* t = sequence.GetTrack(0)) m_tracks.emplace_back(*t);
    for (int i = std::max(firstTrack, 0); i <= lastTrack; ++i)
        if (CMidiTrack* t = sequence.GetTrack(i); t && passes(*t)) m_tracks.emplace_back(*t);
    if (startTick != 0) {
        for (TrackCursor& c : m_tracks) c.Seek(startTick, kAllSlots);
        ChooseCurrent();
    }
}

CMidiCursor::~CMidiCursor() { m_map.Unlock(); }

// Has to run after the tracks move, since both indices and both bound flags depend on their
// positions. Strict comparisons give a tie to the lower index: forward times 480, 240, 240 choose
// entry 1. A backward event at tick 0 is never chosen.
void CMidiCursor::ChooseCurrent() {
    m_backwardIndex = m_forwardIndex = -1;
    std::int32_t latest = 0;
    std::int32_t earliest = 0;
    for (int i = 0; i < static_cast<int>(m_tracks.size()); ++i) {
        const TrackCursor& c = m_tracks[static_cast<std::size_t>(i)];
        if (c.HasBackward()) {
            const std::int32_t t = c.GetBackwardTime();
            if (t > 0 && inWindow(t) && (m_backwardIndex < 0 || t > latest)) {
                m_backwardIndex = i;
                latest = t;
            }
        }
        if (c.HasForward()) {
            const std::int32_t t = c.GetForwardTime();
            if (inWindow(t) && (m_forwardIndex < 0 || t < earliest)) {
                m_forwardIndex = i;
                earliest = t;
            }
        }
    }
    m_backwardAtBound = m_backwardIndex >= 0 && latest == m_lowerTick;
    m_forwardAtBound = m_forwardIndex >= 0 && earliest == m_upperTick;
}

CMidiEvent* CMidiCursor::CurrentForward() const {
    if (m_forwardIndex < 0) return nullptr;
    const TrackCursor& c = m_tracks[static_cast<std::size_t>(m_forwardIndex)];
    CMidiEvent* e = c.GetForwardEvent();
    // At the upper tick only note-offs are shown: a note that ends with the range is closed, and
    // one that would start there stays out.
    if (m_forwardAtBound && !(c.GetForwardMarks() & TrackCursor::kNoteOffMark)) return nullptr;
    return e;
}

CMidiEvent* CMidiCursor::CurrentBackward() const {
    if (m_backwardIndex < 0) return nullptr;
    const TrackCursor& c = m_tracks[static_cast<std::size_t>(m_backwardIndex)];
    CMidiEvent* e = c.GetBackwardEvent();
    // The mirror case: at the lower tick only note-ons are shown.
    if (m_backwardAtBound && !(c.GetBackwardMarks() & TrackCursor::kNoteOnMark)) return nullptr;
    return e;
}

std::int32_t CMidiCursor::ForwardTimeOffset() const {
    return m_forwardIndex < 0 ? 0 : m_tracks[static_cast<std::size_t>(m_forwardIndex)].GetTimeOffset();
}

// Steps back plainly through the tracks; repeats, jumps and the current measure play no part.
int CMidiCursor::StepBackward() {
    if (m_backwardIndex >= 0) m_tracks[static_cast<std::size_t>(m_backwardIndex)].StepBackward(m_slotMask);
    else
        for (TrackCursor& c : m_tracks) c.StepBackward(m_slotMask);
    ChooseCurrent();
    // Has to follow ChooseCurrent, which sets both flags anew.
    m_backwardAtBound = m_forwardAtBound = false;
    return m_backwardIndex >= 0 ? 1 : 0;
}

void CMidiCursor::SeekAll(std::int32_t tick) {
    for (TrackCursor& c : m_tracks) c.Seek(tick, m_slotMask);
    ChooseCurrent();
    m_previousMeasure = m_currentMeasure;
    // A tick outside the map gives -1, for which MeasureAt returns null and no visit is counted.
    m_currentMeasure = m_map.FindMeasure(tick, 0);
    if (CMeasureRecord* r = m_map.MeasureAt(m_currentMeasure)) ++r->visitCount;
}

int CMidiCursor::PassAt(std::int32_t tick) const {
    const int m = m_map.FindMeasure(tick, 0);
    const CMeasureRecord* current = m_map.MeasureAt(m_currentMeasure);
    // When the current measure ends a nested repeat, a tick in neither the current nor the
    // previous measure is taken to lie outside that repeat, so it gets the pass of the level
    // below.
    if (m != m_previousMeasure && m != m_currentMeasure && m_depth > 0 && current &&
        current->HasFlag(CMeasureRecord::kAnyRepeatEnd))
        return m_levels[static_cast<std::size_t>(m_depth - 1)].pass;
    return m_levels[static_cast<std::size_t>(m_depth)].pass;
}

// Opens a level at pass 1. While the current level has passes left, the new one goes on top with
// kNestedLevel set; otherwise it replaces the finished level in place. In pass 1 of 2 of an outer
// repeat, an inner start raises the depth by one.
void CMidiCursor::pushRepeat(int measure) {
    const CMeasureRecord* r = m_map.MeasureAt(measure);
    const std::uint8_t count = r ? static_cast<std::uint8_t>(r->repeatCount & 0x7F) : 1;
    RepeatLevel* level = &m_levels[static_cast<std::size_t>(m_depth)];
    std::uint8_t nested = 0;
    if (level->pass < level->passes()) {
        if (m_depth + 1 >= kMaxRepeatLevels) return;  // a full stack: the section plays once
        level = &m_levels[static_cast<std::size_t>(++m_depth)];
        nested = kNestedLevel;
    }
    *level = RepeatLevel{1, static_cast<std::uint8_t>(count | nested), measure};
}

void CMidiCursor::popRepeat() {
    // A level that replaced another lacks the nested flag and stays where it is; with no passes
    // left, the next pushRepeat overwrites it.
    if (m_depth > 0 && (m_levels[static_cast<std::size_t>(m_depth)].count & kNestedLevel)) --m_depth;
}

int CMidiCursor::measureOfLowerTick() const {
    return m_lowerTick == 0 ? 0 : std::max(0, m_map.FindMeasure(m_lowerTick, 0));
}

int CMidiCursor::StepForward() {
    if (!m_repeats) m_finished = false;
    // With repeats on, the end is final: later calls return 0 without moving a track.
    if (m_finished) return 0;
    if (m_forwardIndex >= 0) m_tracks[static_cast<std::size_t>(m_forwardIndex)].StepForward(m_slotMask);
    else
        for (TrackCursor& c : m_tracks) c.StepForward(m_slotMask);
    ChooseCurrent();
    // With no event left, t is kNoTime, so the walk still goes through the measures after the last
    // event, and a repeat there can bring the tracks back.
    const std::int32_t t =
        m_forwardIndex >= 0 ? m_tracks[static_cast<std::size_t>(m_forwardIndex)].GetForwardTime() : kNoTime;

    if (m_repeats && m_map.GetCount() > 0 && !walkMeasures(t)) {
        m_finished = true;
        return 0;
    }
    // A repeat or jump has sought to another place.
    return m_forwardIndex >= 0 && m_tracks[static_cast<std::size_t>(m_forwardIndex)].GetForwardTime() <= m_upperTick ? 1 : 0;
}

// Steps 3 and 4 of a forward step: from the current measure m up to the measure holding t. A
// measure that ends at or before t is left by its repeat (back to the level's start while passes
// remain), by a pending jump, past an ending that does not play on this pass, or to the next
// measure. Leaving by a repeat or jump seeks every track to the new measure.
bool CMidiCursor::walkMeasures(std::int32_t t) {
    // A t equal to a measure's end is only a look ahead: passes, levels, jump marks and the stop
    // mask change once t lies past the end. Events at the end tick thus come before the measure is
    // left, and a repeat is not counted anew for each of them.
    CMeasureRecord* current = m_map.MeasureAt(m_currentMeasure);
    if (!current || (current->flags & m_stopMask) != 0) return false;
    if (m_currentMeasure != m_previousMeasure) ++current->visitCount;
    m_previousMeasure = m_currentMeasure;

    const bool hasForward = m_forwardIndex >= 0;
    const std::int32_t b =
        m_backwardIndex >= 0 ? m_tracks[static_cast<std::size_t>(m_backwardIndex)].GetBackwardTime() : 0;
    int m = m_currentMeasure;
    // Each measure is entered at most once per pass of a jump or repeat; the bound only stops a
    // damaged map from looping.
    for (int guard = 0; guard <= 4 * CMeasureMap::kMaxMeasures; ++guard) {
        const CMeasureRecord* mr = m_map.MeasureAt(m);
        if (!mr) return true;
        const std::int32_t mEnd = mr->GetEnd();
        if (mEnd > t) {
            if (mr->start >= b) m_currentMeasure = m;
            return true;
        }
        // A measure that one step plays through without it becoming current is entered all the
        // same: a jump that waits for a later pass (To Coda) counts it.
        if (m != m_currentMeasure && mEnd < t)
            if (CMeasureRecord* passed = m_map.MeasureAt(m)) ++passed->visitCount;
        RepeatLevel& level = m_levels[static_cast<std::size_t>(m_depth)];
        int n;
        if (hasForward && inWindow(t)) {
            if (mr->HasFlag(CMeasureRecord::kRepeatEnd) ||
                (level.pass >= 2 && mr->HasFlag(CMeasureRecord::kRepeatEndLater))) {
                // With 2 passes, pass 1 goes back to the level's start and becomes pass 2; on the
                // next arrival 2 < 2 fails and the walk goes on to m + 1.
                if (level.pass < level.passes()) {
                    n = level.measure;
                    if (mEnd < t) ++level.pass;
                } else {
                    n = m + 1;
                    if (mEnd < t) popRepeat();
                }
            } else {
                n = m + 1;
            }
        } else if ((m_depth == 0 && m_map.GetMeasureStart(level.measure) == m_lowerTick) ||
                   level.pass >= level.passes()) {
            const CMeasureRecord* next = m_map.MeasureAt(m + 1);
            // After the last event the walk goes on only for a pending jump: with kNoJump or a
            // taken jump in the next measure the cursor ends here.
            if (!next || !next->AppliesOnPass(mr->passByte)) return false;
            n = m + 1;
        } else {
            // Passes remain although no event is ahead, so the section plays again from its start.
            ++level.pass;
            n = level.measure;
        }

        n = resolveJumps(n, mEnd, t);
        // Read again, since popRepeat may have changed the depth and a jump the level's start.
        // Going back to the level's own start must not open a second level for it.
        const RepeatLevel& now = m_levels[static_cast<std::size_t>(m_depth)];
        if (mEnd < t && n != now.measure)
            if (const CMeasureRecord* nr = m_map.MeasureAt(n); nr && nr->HasFlag(CMeasureRecord::kRepeatStart))
                pushRepeat(n);

        // After a jump with a stop mask, the first measure sharing a flag with it is not played; at
        // its very start only note-offs still play.
        if (const CMeasureRecord* nr = m_map.MeasureAt(n); nr && (nr->flags & m_stopMask) != 0) {
            if (mEnd < t) return false;
            m_forwardAtBound = true;
            m_currentMeasure = m;
            return true;
        }
        if (n == m + 1) {
            if (t == mEnd) {
                m_currentMeasure = m;
                return true;
            }
            m = n;
            continue;
        }
        if (mEnd < t) {
            const CMeasureRecord* nr = m_map.MeasureAt(n);
            const std::int32_t target = nr ? nr->start : m_lowerTick;
            // The distance of the move in document ticks: going from an end at 1536 back to a
            // start at 384 gives -1152.
            m_timeOffset = target - mEnd;
            m_pendingMarkerTick = target;
            // SeekAll sets the current measure from the tick, so n has to be written after it: an
            // n past the map seeks to the lower tick, which can lie in a real measure.
            SeekAll(target);
            m_currentMeasure = n;  // past the map: the next step finishes
        } else {
            // The event at the end tick belongs to measure m + 1, which is not the one to play
            // next, so only note-offs are shown there.
            m_forwardAtBound = true;
        }
        return true;
    }
    return false;
}

// Applies pending jumps and skips endings that do not play on the level's pass, until neither
// changes the next measure n.
int CMidiCursor::resolveJumps(int n, std::int32_t mEnd, std::int32_t t) {
    RepeatLevel& level = m_levels[static_cast<std::size_t>(m_depth)];
    // Jumps wait until each nested repeat is in its last pass; level 0 is not looked at.
    auto levelsDone = [&] {
        for (int i = 1; i <= m_depth; ++i)
            if (m_levels[static_cast<std::size_t>(i)].pass < m_levels[static_cast<std::size_t>(i)].passes()) return false;
        return true;
    };
    for (int guard = 0; guard < 2 * CMeasureMap::kMaxMeasures; ++guard) {
        CMeasureRecord* nr = m_map.MeasureAt(n);
        if (!nr) return n;
        if (!(nr->jumpCode & CMeasureRecord::kJumpTaken) && levelsDone()) {
            // With a condition of 2 and one visit so far, the measure plays normally; from two
            // visits on the jump can be made.
            if (nr->passCondition > nr->visitCount) return n;
            int target;
            switch (nr->jumpCode) {
            case CMeasureRecord::kJumpToTarget40: target = m_map.FindFlaggedMeasure(CMeasureRecord::kJumpTarget40); break;
            case CMeasureRecord::kJumpToTarget20: target = m_map.FindFlaggedMeasure(CMeasureRecord::kJumpTarget20); break;
            case CMeasureRecord::kJumpToTarget10: target = m_map.FindFlaggedMeasure(CMeasureRecord::kJumpTarget10); break;
            case CMeasureRecord::kJumpToRangeStart: target = measureOfLowerTick(); break;
            default: target = nr->jumpCode; break;
            }
            // Either no measure carries the target flag or the jump leads to its own measure: n
            // plays as it stands.
            if (target == n || target < 0) return n;
            if (mEnd < t) {
                m_stopMask = nr->stopMask;
                level.measure = measureOfLowerTick();
                // Without this mark a backward jump would be made again on each arrival, and the
                // walk would not get past it.
                nr->jumpCode |= CMeasureRecord::kJumpTaken;
            }
            n = target;
            continue;
        }
        // endingPasses has 32 bits, so passes above 32 are not tested and play the ending. With
        // only bit 0 set, pass 2 tests 1u << 1, misses, and the ending is skipped.
        if (nr->HasFlag(CMeasureRecord::kEnding) && level.pass != 0 && level.pass <= 32 &&
            !(nr->endingPasses & (1u << (level.pass - 1)))) {
            int k = n;
            const int count = m_map.GetCount();
            // Finds where the ending is over: just past its repeat end, or else at the next ending
            // or repeat start. For an ending in measures 4 and 5 with the repeat end in 5, k
            // becomes 6. Measure n is exempt from the second test, since it carries the ending
            // flag itself.
            for (; k < count; ++k) {
                const CMeasureRecord* kr = m_map.MeasureAt(k);
                if (kr->HasFlag(CMeasureRecord::kAnyRepeatEnd)) {
                    ++k;
                    break;
                }
                if (k > n && kr->HasFlag(CMeasureRecord::kRepeatStart | CMeasureRecord::kEnding)) break;
            }
            n = k;
            // The measure found may itself jump or be an ending for other passes, so it goes
            // through the same tests.
            continue;
        }
        return n;
    }
    return n;
}

}  // namespace midi
