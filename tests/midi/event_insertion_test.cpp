// Time-ordered insertion, replacement, repositioning and search in a track.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "midi_fixture.h"

namespace midi {
namespace {

using testing_midi::MidiDocTest;

// Checks where events land in a track by comparing the stored order with hand-written expectations
// in the small cases and with plain vectors in the random ones. For controllers, modelInsert
// applies the insertion rules to such a vector, controllersOf reads the track back in list order,
// and the two are compared by tick, controller and value. The random tests seed their generator
// with a constant, so a failing run repeats with the same sequence. Tracks come from emptyTrack()
// and already hold an End of Track event, which is expected to stay last while the vectors leave
// it out.
class EventInsertion : public MidiDocTest {};

CMidiMetaEvent tempoAt(std::int32_t microseconds, std::int32_t tick) {
    CMidiMetaEvent tempo = CMidiMetaEvent::Tempo(microseconds);
    tempo.SetTime(tick);
    return tempo;
}

TEST_F(EventInsertion, ReplaceOverTwoTemposLeavesOneWithTheOldKey) {
    CMidiTrack& track = emptyTrack();
    append(track, CMidiMetaEvent::Tempo(600000), 0);
    const ListKey second = append(track, CMidiMetaEvent::Tempo(700000), 0);
    // Here End of Track is still the first entry, with the appended tempos behind it. With kNoKey
    // as the anchor, MoveBefore links an entry at the end of the list.
    track.GetEvents().MoveBefore(kNoKey, track.GetEvents().GetFirstKey());  // End of Track last again
    ASSERT_EQ(testing_midi::dumpTrack(track), "meta81@0 meta81@0 eot@0 ");

    // The second argument chooses a forward walk, the third asks for replacement. The walk meets
    // both tempos at tick 0, drops the first when it finds the second, and writes the new value
    // over the second.
    const ListKey key = tempoAt(400000, 0).InsertIntoTrack(track, true, true, kOpenKey, false, true);
    // Replacement reuses the surviving entry, so a key held from before the insertion still finds
    // the event.
    EXPECT_EQ(key, second);
    EXPECT_EQ(testing_midi::dumpTrack(track), "meta81@0 eot@0 ");
    EXPECT_EQ(track.GetEventAt(key)->AsMetaEvent()->GetTempoValue(), 400000);
    // One change for the overwritten tempo and one removal for the dropped duplicate; nothing is
    // reported twice.
    EXPECT_EQ(listener.count(kHintEventChanged), 1);
    EXPECT_EQ(listener.count(kHintEventsRemoved), 1);
}

TEST_F(EventInsertion, WithoutReplaceANewEventGoesBeforeItsTick) {
    CMidiTrack& track = emptyTrack();
    const ListKey first = tempoAt(400000, 10).InsertIntoTrack(track, true, false, kOpenKey, false, false);
    // A forward walk stops at the first event of tick 10 and inserts in front of it. The backward
    // walk of the next insertion stops at the last event of that tick and inserts behind it.
    const ListKey before = tempoAt(500000, 10).InsertIntoTrack(track, true, false, kOpenKey, false, false);
    const ListKey after = tempoAt(600000, 10).InsertIntoTrack(track, false, false, kOpenKey, false, false);
    std::vector<ListKey> order;
    for (ListKey k = track.GetEvents().GetFirstKey(); k != kNoKey; k = track.GetEvents().GetNext(k)) order.push_back(k);
    // The last element is compared with itself, as the test holds no key for End of Track. What is
    // checked is the order of the three tempos and that exactly one entry follows them.
    EXPECT_EQ(order, (std::vector<ListKey>{before, first, after, order.back()}));
}

TEST_F(EventInsertion, InsertingAfterEndOfTrackMovesItAndKeepsItLast) {
    CMidiTrack& track = emptyTrack();
    CMidiControlChange volume(0, 7, 90);
    // End of Track stands at tick 0, so this event lies beyond the end. It must be linked in front
    // of End of Track, whose tick then rises to 500, and the document length with it.
    volume.SetTime(500);
    volume.InsertIntoTrack(track, true, false, kOpenKey, false, false);
    EXPECT_EQ(testing_midi::dumpTrack(track), "b0@500 eot@500 ");
    EXPECT_EQ(doc.GetMidiDocLength(), 500);
}

TEST_F(EventInsertion, FindSimilarForwardFindsTheEventInEffectAtTheTick) {
    CMidiTrack& track = emptyTrack();
    const ListKey atZero = tempoAt(400000, 0).InsertIntoTrack(track, true, false, kOpenKey, false, false);
    const ListKey atHundred = tempoAt(450000, 100).InsertIntoTrack(track, true, false, kOpenKey, false, false);
    // The probe's tempo value plays no part in the search: it matches tempos of 400000 and 450000
    // alike. The tick to search at is passed separately.
    const CMidiMetaEvent probe = CMidiMetaEvent::Tempo(1);
    EXPECT_EQ(probe.FindSimilar(track, true, false, 0, kOpenKey), atZero);
    // Tick 99 is still governed by the tempo from tick 0, as the next one starts at 100. The third
    // argument, when true, accepts a match at the given tick itself and nothing earlier.
    EXPECT_EQ(probe.FindSimilar(track, true, false, 99, kOpenKey), atZero);
    EXPECT_EQ(probe.FindSimilar(track, true, false, 100, kOpenKey), atHundred);
    EXPECT_EQ(probe.FindSimilar(track, true, true, 99, kOpenKey), kNoKey);  // exact: nothing at 99

    CMidiTrack& other = emptyTrack();
    tempoAt(400000, 50).InsertIntoTrack(other, true, false, kOpenKey, false, false);
    // The tempo at tick 50 has not taken effect at tick 10, so the result is kNoKey and not the
    // next tempo to come.
    EXPECT_EQ(probe.FindSimilar(other, true, false, 10, kOpenKey), kNoKey);
}

TEST_F(EventInsertion, ReplaceKeepsOtherKindsAndControllersAtTheTick) {
    CMidiTrack& track = emptyTrack();
    track.InsertControlChange(0, 20, 7, 100);
    track.InsertControlChange(0, 20, 10, 64);
    track.InsertControlChange(1, 20, 7, 90);
    track.InsertProgramChange(0, 20, 5);
    // To be replaced, an event must agree in kind, channel and controller number. Controller 10,
    // channel 1's controller 7 and the program change share tick 20 but differ in one of these.
    track.InsertControlChange(0, 20, 7, 80);  // replaces the first only
    int volumes = 0;
    for (ListKey k = track.GetEvents().GetFirstKey(); k != kNoKey;) {
        // StepEvent returns the entry at k and moves k on to the next key, which is why the loop
        // header has no step of its own.
        auto* e = static_cast<CMidiEvent*>(track.GetEvents().StepEvent(k, true));
        if (e->IsController(7) && e->GetChannelSlot() == 0) {
            ++volumes;
            EXPECT_EQ(e->AsControlChange()->GetValue(), 80);
        }
    }
    EXPECT_EQ(volumes, 1);
    EXPECT_EQ(track.CountEvents(), 5);  // 3 controllers, a program change, End of Track
    ListKey key = kNoKey;
    EXPECT_EQ(track.GetControllerAt(0, 7, 1000, &key), 80);
    // The controller first appears at tick 20, so one tick earlier there is no value in effect and
    // the answer is -1.
    EXPECT_EQ(track.GetControllerAt(0, 7, 19, &key), -1);
}

// The rules of time-ordered insertion, applied to a plain vector, for comparing with the track.
struct ModelEvent {
    std::int32_t tick;
    // Decides alone whether two events of one tick match for replacement; the value is carried
    // along so that tests can tell events apart.
    int controller;
    int value;
};

// Walks to the new event's tick from the front or the back. Without replacement the walk ends at
// the first event met there. With it, the walk crosses the whole tick, keeps the last match it
// meets and erases earlier ones. Example, forward with replacement: controllers 7, 10, 7 at tick
// 20 and a new 7 leave 10 and the new 7, in that order.
void modelInsert(std::vector<ModelEvent>& m, ModelEvent ev, bool forward, bool replace) {
    const auto n = static_cast<int>(m.size());
    // Index of the first event met that is not before the new tick (forward) or not after it
    // (backward); -1 while there is none.
    int point = -1;
    int remembered = -1;
    // Returns whether the walk should go on. Without replacement that is false for a match and for
    // any other event of the tick.
    auto sameTick = [&](int i) {
        if (m[static_cast<std::size_t>(i)].controller == ev.controller) {
            if (!replace) return false;
            if (remembered >= 0) {
                m.erase(m.begin() + remembered);
                // Erasing shifts the later indexes down by one, so i and point must follow or they
                // would name the wrong event. This i is the lambda's own copy; the forward loop
                // corrects its index separately.
                if (i > remembered) --i;
                if (point > remembered) --point;
            }
            remembered = i;
            return true;
        }
        return replace;
    };
    if (forward) {
        for (int i = 0; i < static_cast<int>(m.size()); ++i) {
            const std::int32_t t = m[static_cast<std::size_t>(i)].tick;
            if (t < ev.tick) continue;
            // Set before the test for a later tick, so that an event whose tick is unoccupied goes
            // in front of the next later one.
            if (point < 0) point = i;
            if (t > ev.tick) break;
            const auto before = m.size();
            if (!sameTick(i)) break;
            // An erased match lay before i, so the next unvisited event now has index i. Stepping
            // back cancels the loop's increment, which would otherwise skip it.
            if (m.size() < before) --i;
        }
    } else {
        // An erase in this direction removes an index above i, so the events still to visit keep
        // their places and i needs no correction.
        for (int i = n - 1; i >= 0 && i < static_cast<int>(m.size()); --i) {
            const std::int32_t t = m[static_cast<std::size_t>(i)].tick;
            if (t > ev.tick) continue;
            if (point < 0) point = i;
            if (t < ev.tick) break;
            if (!sameTick(i)) break;
        }
    }
    if (replace && remembered >= 0) {
        // The new event takes the place of the surviving match, which is the last one of the tick
        // after a forward walk and the first one after a backward walk.
        m[static_cast<std::size_t>(remembered)] = ev;
        return;
    }
    // With no point found, the forward walk saw only earlier events and appends, while the
    // backward walk saw only later ones and inserts at the front. Otherwise forward goes before
    // the point and backward after it.
    if (forward) m.insert(point < 0 ? m.end() : m.begin() + point, ev);
    else m.insert(point < 0 ? m.begin() : m.begin() + point + 1, ev);
}

std::vector<ModelEvent> controllersOf(const CMidiTrack& track) {
    std::vector<ModelEvent> out;
    for (ListKey k = track.GetEvents().GetFirstKey(); k != kNoKey;) {
        auto* e = static_cast<CMidiEvent*>(track.GetEvents().StepEvent(k, true));
        // End of Track is no control change and drops out here. In a track of control changes
        // alone, an index in the result is therefore also the event's position in the list.
        if (auto* cc = e->AsControlChange()) out.push_back({cc->GetOwnTime(), cc->GetController(), cc->GetValue()});
    }
    return out;
}

// The comparison of two vectors finds this operator through the namespace of ModelEvent, so the
// two have to stay together.
bool operator==(const ModelEvent& a, const ModelEvent& b) {
    return a.tick == b.tick && a.controller == b.controller && a.value == b.value;
}

TEST_F(EventInsertion, RandomInsertionsFollowTheWalkRules) {
    doc.SetUndoRecording(false);
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        CMidiTrack& track = emptyTrack();
        std::vector<ModelEvent> model;
        // Rounds 0 to 3 give backward, forward, backward with replacement and forward with
        // replacement.
        const bool forward = round & 1;
        const bool replace = round & 2;
        for (int i = 0; i < 3000; ++i) {
            // 200 ticks and 3 controllers make at most 600 different pairs, so 3000 insertions
            // meet occupied ticks and matches often. Braces evaluate their values left to right,
            // which keeps the three random draws in a fixed order.
            ModelEvent ev{static_cast<std::int32_t>(rng() % 200), 1 + static_cast<int>(rng() % 3),
                          static_cast<int>(rng() % 128)};
            CMidiControlChange cc(0, ev.controller, ev.value);
            cc.SetTime(ev.tick);
            ASSERT_NE(cc.InsertIntoTrack(track, forward, replace, kOpenKey, false, false), kNoKey);
            modelInsert(model, ev, forward, replace);
        }
        EXPECT_TRUE(controllersOf(track) == model) << "forward " << forward << " replace " << replace;
        EXPECT_TRUE(track.GetLastEvent()->IsEndOfTrack());
    }
}

// Notes inserted in random order go after the events of their tick, note-on and note-off alike,
// in a track long enough that the time index places most of them.
TEST_F(EventInsertion, RandomNotesGoAfterTheEventsOfTheirTick) {
    doc.SetUndoRecording(false);
    doc.SetAllowOverlappingNotes(true);  // no note is cut or moved: each stays as inserted
    struct Placed {
        std::int32_t tick;
        int key;
        bool on;
        bool operator==(const Placed&) const = default;
    };
    std::vector<Placed> model;
    auto place = [&](Placed p) {
        // upper_bound yields the first event with a later tick, so a new one goes behind those
        // sharing its tick, in order of insertion.
        model.insert(std::upper_bound(model.begin(), model.end(), p.tick,
                                      [](std::int32_t t, const Placed& q) { return t < q.tick; }),
                     p);
    };
    std::mt19937 rng(5);
    CMidiTrack& track = emptyTrack();
    for (int i = 0; i < 4000; ++i) {
        const auto tick = static_cast<std::int32_t>(rng() % 3000);
        // At least 1, so a note and its own note-off never share a tick and it does not matter
        // which of them the model places first.
        const auto length = static_cast<std::int32_t>(1 + rng() % 40);
        const int key = 36 + static_cast<int>(rng() % 48);
        CMidiNote note(true);
        note.SetKey(key);
        note.SetTime(tick);
        ASSERT_NE(note.InsertWithNoteOff(track, true, false, kOpenKey, length, false, false), kNoKey);
        place({tick, key, true});
        place({tick + length, key, false});
    }
    std::vector<Placed> stored;
    for (ListKey k = track.GetEvents().GetFirstKey(); k != kNoKey;) {
        auto* e = static_cast<CMidiEvent*>(track.GetEvents().StepEvent(k, true));
        // AsNoteEvent gives null for End of Track, which keeps it out of the comparison.
        if (const CMidiNote* n = e->AsNoteEvent()) stored.push_back({n->GetOwnTime(), n->GetNoteKey(), n->IsNoteOn()});
    }
    EXPECT_TRUE(stored == model);
    EXPECT_TRUE(track.GetLastEvent()->IsEndOfTrack());
}

TEST_F(EventInsertion, RepositioningAfterTimeChangesKeepsTimeOrder) {
    doc.SetUndoRecording(false);
    std::mt19937 rng(11);
    CMidiTrack& track = emptyTrack();
    std::vector<ListKey> keys;
    std::vector<ModelEvent> model;
    for (int i = 0; i < 500; ++i) {
        CMidiControlChange cc(0, 1, i % 128);
        cc.SetTime(static_cast<std::int32_t>(rng() % 1000));
        keys.push_back(cc.InsertIntoTrack(track, false, false, kOpenKey, false, false));
    }
    model = controllersOf(track);
    for (int i = 0; i < 5000; ++i) {
        const ListKey key = keys[rng() % keys.size()];
        CMidiEvent* e = track.GetEventAt(key);
        // Where the event stood, and where the rules send it after the change.
        std::vector<ListKey> order;
        for (ListKey k = track.GetEvents().GetFirstKey(); k != kNoKey; k = track.GetEvents().GetNext(k)) order.push_back(k);
        // Position in the list, used below as an index into the model. This works because the
        // track holds control changes followed by End of Track.
        const auto at = static_cast<std::size_t>(std::find(order.begin(), order.end(), key) - order.begin());
        const std::int32_t tick = static_cast<std::int32_t>(rng() % 1000);
        std::vector<ModelEvent> m = controllersOf(track);
        ModelEvent moved = m[at];
        moved.tick = tick;
        m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
        // With the moved event taken out, index at names its former successor. The rest is in time
        // order, so at most one of these two conditions can hold.
        const bool laterBefore = at < m.size() && m[at].tick < tick;
        const bool earlierAfter = at > 0 && m[at - 1].tick > tick;
        // If the neighbours still fit the new tick, the event stays where it is, even among others
        // of the same tick.
        std::size_t to = at;
        // Moving later stops in front of the events at the new tick; moving earlier stops behind
        // them. With ticks 10 20 30 30 40, sending 10 to 30 puts it before both 30s, and sending
        // 40 to 20 puts it right behind the 20.
        if (laterBefore) to = static_cast<std::size_t>(std::find_if(m.begin(), m.end(), [&](auto& x) { return x.tick >= tick; }) - m.begin());
        else if (earlierAfter) {
            to = 0;
            for (std::size_t j = 0; j < m.size(); ++j)
                if (m[j].tick <= tick) to = j + 1;
        }
        m.insert(m.begin() + static_cast<std::ptrdiff_t>(to), moved);

        // Setting the time does not relink the event; ResortInTrack does that, returning 1 if it
        // had to move and 0 if it could stay.
        e->SetAbsoluteTime(tick);
        EXPECT_EQ(e->ResortInTrack(), laterBefore || earlierAfter ? 1 : 0);
        ASSERT_TRUE(controllersOf(track) == m) << "step " << i;
    }
    EXPECT_TRUE(track.GetLastEvent()->IsEndOfTrack());
    // The time index only needed rebuilding while it was first built.
    EXPECT_LE(track.GetIndexRebuildCount(), 2u);
}

// A track filled event by event next to the last one asks its time index nothing; the index
// stops following it and is built once when asked, and its answers are those of a walk.
TEST_F(EventInsertion, TheTimeIndexOfATrackFilledWithoutQuestionsIsBuiltWhenAsked) {
    doc.SetUndoRecording(false);
    CMidiTrack& track = emptyTrack();
    for (int i = 0; i < 2000; ++i) {
        CMidiControlChange cc(0, 1, i % 128);
        // Two events per tick, from 0 to 999, so a lookup has to find the first of a pair.
        cc.SetTime(i / 2);
        track.LinkEventInTimeOrder(static_cast<CMidiEvent*>(cc.CopyToBuffer()));
    }
    EXPECT_EQ(track.GetIndexRebuildCount(), 0u);
    const CEventList& list = track.GetEvents();
    // Tick 1000 lies past the last control change; there the walk stops at End of Track, and the
    // index must name that same key.
    for (std::int32_t tick : {0, 1, 500, 999, 1000}) {
        ListKey walked = list.GetFirstKey();
        while (walked != kNoKey && !track.GetEventAt(walked)->IsEndOfTrack() &&
               track.GetEventAt(walked)->GetOwnTime() < tick)
            walked = list.GetNext(walked);
        EXPECT_EQ(track.FirstEventAtOrAfter(tick), walked) << tick;
    }
    EXPECT_EQ(track.GetIndexRebuildCount(), 1u);
    // Asked after every link, it follows the track and is never built again.
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        CMidiControlChange cc(0, 2, 0);
        cc.SetTime(static_cast<std::int32_t>(rng() % 1000));
        ASSERT_NE(cc.InsertIntoTrack(track, true, false, kOpenKey, false, false), kNoKey);
    }
    EXPECT_EQ(track.GetIndexRebuildCount(), 1u);
    std::int32_t previous = 0;
    for (ListKey k = list.GetFirstKey(); k != kNoKey; k = list.GetNext(k)) {
        const CMidiEvent* e = track.GetEventAt(k);
        if (e->IsEndOfTrack()) break;
        EXPECT_LE(previous, e->GetOwnTime());
        previous = e->GetOwnTime();
    }
}

// A run appended in one go lands where linking its images one by one in time order would put
// them, whether it can be chained on (after the track's last event) or must be placed image by
// image; End of Track ends up last at the run's latest tick, and the time index still answers.
TEST_F(EventInsertion, AppendedRunsLandWhereOneByOneLinkingPutsThem) {
    doc.SetUndoRecording(false);
    struct Case {
        const char* name;
        std::vector<std::int32_t> existing, run;
    };
    const Case cases[] = {
        {"after the last event, sharing its tick", {0, 10}, {10, 10, 20, 50}},
        {"starting before the last event", {0, 100}, {50, 60, 150}},
        {"out of order", {}, {30, 10, 20}},
        {"into a track holding only End of Track", {}, {0, 5, 5}},
    };
    for (const Case& c : cases) {
        CMidiTrack& bulk = emptyTrack();
        CMidiTrack& single = emptyTrack();
        std::vector<CMidiEvent*> images;
        for (CMidiTrack* t : {&bulk, &single}) {
            for (std::int32_t tick : c.existing) {
                CMidiControlChange cc(0, 1, 0);
                cc.SetTime(tick);
                cc.InsertIntoTrack(*t, false, false, kOpenKey, false, false);
            }
            images.clear();
            for (std::size_t i = 0; i < c.run.size(); ++i) {
                // The value is the position in the run, so events of equal tick can be told apart.
                // The run 30 10 20 must come back with the values 1 2 0.
                CMidiControlChange cc(0, 2, static_cast<int>(i));
                cc.SetTime(c.run[i]);
                images.push_back(static_cast<CMidiEvent*>(cc.CopyToBuffer()));
            }
            if (t == &bulk) ASSERT_TRUE(bulk.AppendInTimeOrder(images)) << c.name;
            else for (CMidiEvent* image : images) single.LinkEventInTimeOrder(image);
        }
        EXPECT_TRUE(controllersOf(bulk) == controllersOf(single)) << c.name;
        // The dump adds what controllersOf leaves out: End of Track and its tick, which is 50 in
        // the first case.
        EXPECT_EQ(testing_midi::dumpTrack(bulk), testing_midi::dumpTrack(single)) << c.name;
        EXPECT_TRUE(bulk.GetLastEvent()->IsEndOfTrack()) << c.name;
        for (CMidiTrack* t : {&bulk, &single}) {  // the index answers for the appended events
            CMidiControlChange cc(0, 3, 99);
            // Tick 20 ties with an event in the first and third cases, falls between two events in
            // the second and lies past the last one in the fourth.
            cc.SetTime(20);
            cc.InsertIntoTrack(*t, false, false, kOpenKey, false, false);
        }
        EXPECT_TRUE(controllersOf(bulk) == controllersOf(single)) << c.name;
    }
}

// Images linked in time order land after the last event of their tick, wherever they lie from the
// one placed before them: just after or before it (a chord's notes and their note-offs), at the
// front, or far from it (a jump back to an earlier measure), with later events (the link events of
// measures still to come) already at the end.
TEST_F(EventInsertion, LinkingInTimeOrderPlacesNearAndFarFromTheLastPlace) {
    doc.SetUndoRecording(false);
    std::mt19937 rng(7);
    CMidiTrack& track = emptyTrack();
    std::vector<ModelEvent> model;
    auto link = [&](std::int32_t tick, int controller) {
        CMidiControlChange cc(0, controller, static_cast<int>(model.size() % 128));
        cc.SetTime(tick);
        const ModelEvent ev{tick, controller, static_cast<int>(model.size() % 128)};
        ASSERT_NE(track.LinkEventInTimeOrder(static_cast<CMidiEvent*>(cc.CopyToBuffer())), kNoKey);
        // The first later event marks the place, behind those of the same tick. The model grows
        // only after its size has served as the value of both the image and its counterpart.
        const auto at = std::find_if(model.begin(), model.end(), [&](const ModelEvent& m) { return m.tick > tick; });
        model.insert(at, ev);
    };
    for (std::int32_t tick : {1000, 2000, 3000}) link(tick, 2);  // events of later measures first
    std::int32_t tick = 100;
    for (int i = 0; i < 600; ++i) {
        // Of ten steps, 0 jumps anywhere below tick 900, 1 to 3 move on by up to 29 ticks, 4 and 5
        // move back as far but not below 0, and 6 to 8 stay. Step 9 links at tick 0 without
        // changing tick, so the next step continues from the old place.
        const int step = static_cast<int>(rng() % 10);
        if (step == 0) tick = static_cast<std::int32_t>(rng() % 900);  // far from the last place
        else if (step < 4) tick += static_cast<std::int32_t>(rng() % 30);
        else if (step < 6) tick = std::max(0, tick - static_cast<std::int32_t>(rng() % 30));
        link(step == 9 ? 0 : tick, 1);  // now and then at the very front
        ASSERT_TRUE(controllersOf(track) == model) << "step " << i;
    }
    EXPECT_TRUE(track.GetLastEvent()->IsEndOfTrack());
}

}  // namespace
}  // namespace midi
