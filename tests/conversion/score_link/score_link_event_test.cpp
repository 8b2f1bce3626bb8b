// Link events of a score's MIDI: their chains through a track (next and previous link, system
// heads, page heads), the lookups by link code, and what measure links tell the measure map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/midi_link/score_link_event.h"
#include "conversion/midi_link/span_marker_event.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/midi_sequence.h"

namespace conversion {
namespace {

using midi::CMidiTrack;
using midi::ListKey;

class LinkChains : public ::testing::Test {
protected:
    void SetUp() override {
        doc.SetUndoRecording(false);
        doc.GetSequence().Clear();
        doc.GetSequence().AddTrack(true, 0, false, false);
        doc.GetSequence().AddTrack(true, 1, false, false);
        track = doc.GetSequence().GetTrack(1);
    }
    CScoreLinkEvent* add(int tick, int page, int system, int staff = 0) {
        auto* link = new CScoreLinkEvent();
        link->SetTime(tick);
        link->SetPosition(0, page, system, staff);
        const ListKey key = link->InsertAtScorePosition(*track);
        EXPECT_NE(key, midi::kNoKey);
        return AsScoreLinkEvent(track->GetEventAt(key));
    }
    // The links in chain order as "page.system@tick", system heads marked with '*'.
    std::string chain() const {
        std::string s;
        for (const CScoreLinkEvent* l = AsScoreLinkEvent(track->GetFirstLink()); l; l = l->GetNextLink()) {
            if (!s.empty()) s += ' ';
            s += std::to_string(l->GetPage()) + "." + std::to_string(l->GetSystem()) + "@" +
                 std::to_string(l->GetStart()) + (l->IsSystemHead(*track) ? "*" : "");
        }
        return s;
    }
    std::string systemHeads() const {
        std::string s;
        for (const CScoreLinkEvent* l = AsScoreLinkEvent(track->GetFirstSystemHead()); l; l = l->GetNextSystemHead())
            s += (s.empty() ? "" : " ") + std::to_string(l->GetPage()) + "." + std::to_string(l->GetSystem());
        return s;
    }

    midi::CMidDoc doc;
    CMidiTrack* track = nullptr;
};

TEST_F(LinkChains, LinksThreadInTimeOrderWithOneHeadPerSystemAndPage) {
    // Inserted out of order: the chains still follow time and score order.
    add(768, 0, 1);
    add(0, 0, 0);
    add(384, 0, 0);
    add(1152, 1, 0);
    add(384, 0, 1);  // the end of system 0 and the start of system 1 share a tick
    EXPECT_EQ(chain(), "0.0@0* 0.0@384 0.1@384* 0.1@768 1.0@1152*");
    EXPECT_EQ(systemHeads(), "0.0 0.1 1.0");
    EXPECT_EQ(track->GetLinkCount(), 5);
    EXPECT_EQ(AsScoreLinkEvent(track->GetPageHead(0))->GetStart(), 0);
    EXPECT_EQ(AsScoreLinkEvent(track->GetPageHead(1))->GetStart(), 1152);
}

TEST_F(LinkChains, TwoLinksAtOneTickShareTheStateAndOnlyTheFirstHeadsTheSystem) {
    CScoreLinkEvent* first = add(0, 0, 0);
    first->m_state = 0x22;  // bass clef, dynamics changed
    first->m_slurDepth[1] = 3;
    CScoreLinkEvent* second = add(0, 0, 0);
    EXPECT_EQ(second->m_state, 0x22);
    EXPECT_EQ(second->m_slurDepth[1], 3);
    EXPECT_TRUE(first->IsSystemHead(*track));
    EXPECT_FALSE(second->IsSystemHead(*track));
    // A later link inherits the clef only, not the whole state byte.
    CScoreLinkEvent* later = add(384, 0, 0);
    EXPECT_EQ(later->m_state, (1 & ~CScoreLinkEvent::kClefMask) | 0x02);
}

TEST_F(LinkChains, RemovalsHandTheHeadRolesOn) {
    CScoreLinkEvent* a = add(0, 0, 0);
    add(384, 0, 0);
    CScoreLinkEvent* c = add(768, 1, 0);
    // The system head goes: its successor on the same system heads it now.
    a->RemoveFromTrack(track, false);
    EXPECT_EQ(chain(), "0.0@384* 1.0@768*");
    EXPECT_EQ(systemHeads(), "0.0 1.0");
    EXPECT_EQ(AsScoreLinkEvent(track->GetPageHead(0))->GetStart(), 384);
    // The only link of a page goes: the page has no head any more.
    c->RemoveFromTrack(track, false);
    EXPECT_EQ(track->GetPageHead(1), nullptr);
    EXPECT_EQ(chain(), "0.0@384*");
    EXPECT_EQ(track->GetLinkCount(), 1);
}

TEST_F(LinkChains, EventsAfterALinkBecomeItsChildrenAndFallBackWhenItGoes) {
    add(0, 0, 0);
    midi::CMidiControlChange change(0, 7, 100);
    change.SetTime(500);
    const ListKey k = change.InsertIntoTrack(*track, true, false, midi::kOpenKey, false, false);
    CScoreLinkEvent* bar = add(400, 0, 0);
    midi::CMidiEvent* e = track->GetEventAt(k);
    EXPECT_EQ(e->GetParent(), bar);
    EXPECT_EQ(e->GetTime(), 100);  // relative to its measure
    EXPECT_EQ(e->GetOwnTime(), 500);
    bar->RemoveFromTrack(track, false);
    EXPECT_EQ(AsScoreLinkEvent(e->GetParent())->GetStart(), 0);
    EXPECT_EQ(e->GetOwnTime(), 500);
}

TEST_F(LinkChains, LinkCodesFindTheirLinks) {
    add(0, 0, 0);
    add(384, 0, 0);
    add(768, 0, 1);
    add(1152, 0, 1);
    add(1536, 0, 1);
    add(1920, 2, 0);
    struct Case {
        LinkCode code;
        int tick;  // -1: none
    };
    const Case cases[] = {
        {0x00000001, 0},    {0x00000002, 384},  {0x00000101, 768}, {0x00000103, 1536},
        {0x00000104, -1},   {0x00020001, 1920}, {0x00010001, -1},  {0x00000100, -1},
    };
    for (const Case& c : cases) {
        const ListKey key = FindLinkByCode(*track, c.code);
        SCOPED_TRACE(c.code);
        if (c.tick < 0) {
            EXPECT_EQ(key, midi::kNoKey);
            continue;
        }
        ASSERT_NE(key, midi::kNoKey);
        EXPECT_EQ(AsScoreLinkEvent(track->GetEventAt(key))->GetStart(), c.tick);
        EXPECT_EQ(GetLinkCode(*track, key), c.code);
    }
    EXPECT_EQ(FindLinkByCode(*track, kLinkCodeEnd), kLinkKeyEnd);
    EXPECT_EQ(CountLinksInSystem(*track, 0x00000100), 3);
    EXPECT_EQ(AsScoreLinkEvent(track->GetEventAt(FindLinkAtOrAfterCode(*track, 0x00000104)))->GetStart(), 1920);
    EXPECT_EQ(AsScoreLinkEvent(track->GetEventAt(FindLinkAtTick(*track, 1200)))->GetStart(), 1152);
    EXPECT_EQ(AsScoreLinkEvent(track->GetEventAt(FindLinkAtTick(*track, 5000)))->GetStart(), 1920);
}

// A track of four link events (two systems) with an event in each measure, for the moves.
class LinkMoves : public LinkChains {
protected:
    void SetUp() override {
        LinkChains::SetUp();
        links = {add(0, 0, 0), add(384, 0, 0), add(768, 0, 1), add(1152, 0, 1)};
        child(100, links[0]);
        child(500, links[1]);
        child(800, links[2]);
    }
    midi::CMidiEvent* child(int tick, CScoreLinkEvent* parent) {
        midi::CMidiControlChange change(0, 7, 100);
        change.SetTime(tick);
        const ListKey k = change.InsertIntoTrack(*track, true, false, midi::kOpenKey, false, false);
        midi::CMidiEvent* e = track->GetEventAt(k);
        e->SetParent(parent, false, true);
        return e;
    }
    midi::CMidiEvent* marker(int tick, CScoreLinkEvent* parent) {
        CSpanMarkerEvent m(true, 0, 1, 85);
        m.SetTime(tick);
        const ListKey k = m.InsertIntoTrack(*track, true, false, midi::kOpenKey, false, false);
        midi::CMidiEvent* e = track->GetEventAt(k);
        e->SetParent(parent, false, true);
        return e;
    }
    // The track in list order: L (link), C (controller), S (span marker) with their ticks.
    std::string events() const {
        std::string s;
        const midi::CEventList& list = track->GetEvents();
        for (ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = track->GetEventAt(k);
            // The track's own events at its start are left out.
            if (!e->IsScoreLink() && !e->IsController(7) && !AsSpanMarkerEvent(const_cast<midi::CMidiEvent*>(e)))
                continue;
            const char kind = e->IsScoreLink() ? 'L' : AsSpanMarkerEvent(const_cast<midi::CMidiEvent*>(e)) ? 'S' : 'C';
            s += (s.empty() ? "" : " ") + std::string(1, kind) + std::to_string(e->GetOwnTime());
        }
        return s;
    }
    std::vector<CScoreLinkEvent*> links;
};

TEST_F(LinkMoves, ShiftTimeMovesTheLaterLinksAndTheirMeasures) {
    struct Case {
        int link;
        int tick;
        int shift;
        const char* events;
    };
    const Case cases[] = {
        {1, 384, 0, "L0 C100 L384 C500 L768 C800 L1152"},
        {1, 484, 100, "L0 C100 L484 C600 L868 C900 L1252"},
        {1, 284, -100, "L0 C100 L284 C400 L668 C700 L1052"},
        // Below 0: the link stops at 0, the later ones move by the whole shift.
        {1, -50, -434, "L0 L0 C100 C116 L334 C366 L718"},
        // Back past the previous link's event: the list stays in time order.
        {1, 50, -334, "L0 L50 C100 C166 L434 C466 L818"},
        {3, 2000, 848, "L0 C100 L384 C500 L768 C800 L2000"},
        {0, 1000, 1000, "L1000 C1100 L1384 C1500 L1768 C1800 L2152"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        TearDown();
        SetUp();
        EXPECT_EQ(links[static_cast<std::size_t>(c.link)]->ShiftTime(c.tick), c.shift);
        EXPECT_EQ(events(), c.events);
        EXPECT_GE(doc.GetMidiDocLength(), links.back()->GetStart());
        // The chains still hold every link in order.
        EXPECT_EQ(track->GetLinkCount(), 4);
        EXPECT_EQ(AsScoreLinkEvent(track->GetFirstLink()), links[0]);
        EXPECT_EQ(links[0]->GetNextLink(), links[1]);
        EXPECT_EQ(links[2]->GetNextLink(), links[3]);
    }
}

TEST_F(LinkMoves, MovingBackTakesAlongTheMarkersOfItsMeasureThatHangElsewhere) {
    // A hairpin end of the measure before lies in this measure's time; one of its own too.
    marker(450, links[0]);
    marker(600, links[1]);
    ASSERT_EQ(events(), "L0 C100 L384 S450 C500 S600 L768 C800 L1152");
    links[1]->ShiftTime(300);
    EXPECT_EQ(events(), "L0 C100 L300 S366 C416 S516 L684 C716 L1068");
    // Moving on leaves them where they are.
    links[1]->ShiftTime(400);
    EXPECT_EQ(events(), "L0 C100 S366 L400 C516 S616 L784 C816 L1168");
    // A marker that would fall below 0 stays.
    SetUp();
    marker(450, links[0]);
    links[1]->ShiftTime(-600);
    EXPECT_EQ(events(), "L0 L0 L0 C32 C100 C116 L168 S450");
}

TEST_F(LinkChains, FindSystemLinksFindsTheLinksAroundASystem) {
    add(0, 0, 0);
    add(384, 0, 0);
    add(384, 0, 1);
    add(768, 0, 1);
    add(1152, 0, 1);
    add(1152, 1, 0);
    add(1536, 1, 0);
    auto startOf = [&](ListKey k) { return k ? AsScoreLinkEvent(track->GetEventAt(k))->GetStart() : -1; };
    auto systemOf = [&](ListKey k) {
        if (!k) return std::string("-");
        const CScoreLinkEvent* l = AsScoreLinkEvent(track->GetEventAt(k));
        return std::to_string(l->GetPage()) + "." + std::to_string(l->GetSystem()) + "@" + std::to_string(l->GetStart());
    };
    struct Case {
        int page, system;
        const char* before;
        const char* first;
        const char* last;
        const char* after;
        int startTick;
    };
    const Case cases[] = {
        {0, 0, "-", "0.0@0", "0.0@384", "0.1@384", 384},
        {0, 1, "0.0@384", "0.1@384", "0.1@1152", "1.0@1152", 1152},
        {0, 2, "0.1@1152", "-", "-", "1.0@1152", 1152},  // none on it
        {2, 0, "1.0@1536", "-", "-", "-", 1536},          // after every link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + "." + std::to_string(c.system));
        const SystemLinks found = FindSystemLinks(*track, 0, c.page, c.system, false);
        EXPECT_EQ(systemOf(found.before), c.before);
        EXPECT_EQ(systemOf(found.first), c.first);
        EXPECT_EQ(systemOf(found.last), c.last);
        EXPECT_EQ(systemOf(found.after), c.after);
        EXPECT_EQ(found.startTick, c.startTick);
    }
    EXPECT_EQ(startOf(FindSystemLinks(*track, 1, 0, 0, false).before), 1536);  // a later score part

    // Removal takes every link of the system with its measures' events.
    midi::CMidiControlChange change(0, 7, 100);
    change.SetTime(800);
    change.InsertIntoTrack(*track, true, false, midi::kOpenKey, false, false);
    const SystemLinks removed = FindSystemLinks(*track, 0, 0, 1, true);
    EXPECT_EQ(systemOf(removed.before), "0.0@384");
    EXPECT_EQ(systemOf(removed.after), "1.0@1152");
    EXPECT_EQ(removed.first, 0);
    EXPECT_EQ(chain(), "0.0@0* 0.0@384 1.0@1152* 1.0@1536");
    EXPECT_EQ(systemHeads(), "0.0 1.0");
    EXPECT_EQ(track->GetLinkCount(), 4);
    for (ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
        EXPECT_NE(track->GetEventAt(k)->GetOwnTime(), 800);

    // A system of a single link takes its own measure only, not the systems after it.
    add(1700, 1, 1);
    add(2000, 1, 2);
    for (int tick : {1800, 2100}) {
        midi::CMidiControlChange cc(0, 7, 90);
        cc.SetTime(tick);
        cc.InsertIntoTrack(*track, true, false, midi::kOpenKey, false, false);
    }
    FindSystemLinks(*track, 0, 1, 1, true);
    EXPECT_EQ(chain(), "0.0@0* 0.0@384 1.0@1152* 1.0@1536 1.2@2000*");
    std::vector<int> controllers;
    for (ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
        if (track->GetEventAt(k)->IsController(7)) controllers.push_back(track->GetEventAt(k)->GetOwnTime());
    EXPECT_EQ(controllers, std::vector<int>{2100});

    // Without links: the document's length.
    doc.GetSequence().Clear();
    doc.GetSequence().AddTrack(true, 0, false, false);
    doc.GetSequence().AddTrack(true, 1, false, false);
    track = doc.GetSequence().GetTrack(1);
    doc.SetMidiDocLength(960, true, false);
    const SystemLinks none = FindSystemLinks(*track, 0, 0, 0, true);
    EXPECT_EQ(none.before, 0);
    EXPECT_EQ(none.after, 0);
    EXPECT_EQ(none.startTick, 960);
}

TEST(StaffTracks, TracksFollowTheVoiceCountsOfTheStavesBeforeThem) {
    midi::CMidDoc doc;
    // Voice counts 2, 1, 3.
    EXPECT_EQ(doc.TrackOfStaffVoice(0, 1), 2);
    EXPECT_EQ(doc.TrackOfStaffVoice(1, 0), 3);
    EXPECT_EQ(doc.TrackOfStaffVoice(2, 2), 6);
    struct Case {
        int track, staff, voice;
    };
    const Case cases[] = {{1, 0, 0}, {2, 0, 1}, {3, 1, 0}, {4, 2, 0}, {6, 2, 2}, {0, 0, 0}, {-3, 3, 0}};
    for (const Case& c : cases) {
        int staff = -1, voice = -1;
        doc.StaffVoiceOfTrack(c.track, staff, voice);
        EXPECT_EQ(staff, c.staff) << "track " << c.track;
        EXPECT_EQ(voice, c.voice) << "track " << c.track;
    }
    // Asking for a higher voice grows the staff's count and moves the later staves' tracks.
    EXPECT_EQ(doc.TrackOfStaffVoice(1, 2), 5);
    EXPECT_EQ(doc.GetStaffVoiceCount(1), 3);
    EXPECT_EQ(doc.TrackOfStaffVoice(2, 0), 6);
    EXPECT_EQ(doc.TrackOfStaffVoice(3, -1), -3);  // a negative voice names a hidden track
    // Past the last track number a staff gets no track instead of wrapping onto another's.
    EXPECT_EQ(doc.TrackOfStaffVoice(4, 120), midi::kNoTrack);
    EXPECT_EQ(doc.TrackOfStaffVoice(31, 0), 1 + 2 + 3 + 3);
}

TEST(MeasureLinks, EndingsCountAndSpread) {
    struct Case {
        std::uint8_t repeatFlags;
        std::uint32_t mask;
        int count;
        int highest;
    };
    const Case cases[] = {
        {CMeasureLinkEvent::kRepeatEnd, 0, 0, 0},
        {CMeasureLinkEvent::kRepeatStart, 0, 2, 2},     // a repeat plays twice
        {CMeasureLinkEvent::kRepeatStart, 0b111, 3, 3},
        {0, 0b111, 3, 3},
        {0, 0b100, 1, 3},
        {CMeasureLinkEvent::kRepeatStart, 0b1, 2, 2},
    };
    for (const Case& c : cases) {
        CMeasureLinkEvent m;
        m.SetRepeatFlags(c.repeatFlags);
        m.SetEndingMask(c.mask);
        EXPECT_EQ(m.CountEndings(), c.count) << c.mask;
        EXPECT_EQ(m.HighestEnding(), c.highest) << c.mask;
    }
    CMeasureLinkEvent m;
    EXPECT_EQ(m.SpreadEndings(3), 1);  // an empty mask stays empty
    m.AddEnding(2);
    EXPECT_EQ(m.SpreadEndings(3), 5);
    EXPECT_EQ(m.GetEndingMask(), 0b1110u);
    midi::MeasureLinkMarks marks;
    ASSERT_TRUE(m.GetMeasureLinkMarks(marks));
    EXPECT_EQ(marks.highestEnding, 4);
    // A staff's own link keeps only the repeat-last-measure mark.
    CScoreLinkEvent staffLink;
    staffLink.SetMarkFlags(0xFFFF);
    EXPECT_EQ(staffLink.GetMarkFlags(), midi::CMidiEvent::kRepeatLastMeasure);
}

}  // namespace
}  // namespace conversion
