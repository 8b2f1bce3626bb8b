// Link events of a score's MIDI: their chains through a track (next and previous link, system
// heads, page heads), the lookups by link code, and what measure links tell the measure map.
#include <gtest/gtest.h>

#include <string>

#include "conversion/midi_link/score_link_event.h"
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
