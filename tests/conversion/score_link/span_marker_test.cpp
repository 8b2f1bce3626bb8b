// Hairpins in a score's MIDI: the velocities of their voice's notes run from the level at one end
// to the level at the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/midi_link/span_marker_event.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"

namespace conversion {
namespace {

class Spans : public ::testing::Test {
protected:
    void SetUp() override {
        doc.SetUndoRecording(false);
        doc.GetSequence().Clear();
        doc.GetSequence().AddTrack(true, 0, false, false);
        doc.GetSequence().AddTrack(true, 1, false, false);
        track = doc.GetSequence().GetTrack(1);
        auto* link = new CScoreLinkEvent();
        link->InsertAtScorePosition(*track);
        // Five notes of voice 0 a quarter apart, one of voice 1 among them.
        for (int i = 0; i < 5; ++i) addNote(i * 96, 0);
        addNote(96, 1);
    }
    void addNote(int tick, int voice) {
        midi::CMidiNote note(true, voice);
        note.SetKey(60 + voice);
        note.SetTime(tick);
        note.SetVelocity(80);
        note.SetReleaseVelocity(80);
        note.InsertWithNoteOff(*track, false, false, midi::kOpenKey, 48, false, false);
    }
    // Ends of a span of voice 0 from tick a to tick b with their levels.
    CSpanMarkerEvent* span(int a, int b, int levelA, int levelB) {
        CSpanMarkerEvent start(true, 0, 1, levelA), end(false, 0, 1, levelB);
        start.SetTime(a);
        end.SetTime(b);
        // The start stands before the notes of its tick, the end after those of its own.
        auto* s = AsSpanMarkerEvent(track->GetEventAt(start.InsertIntoTrack(*track, true, false, midi::kOpenKey, false, false)));
        auto* e = AsSpanMarkerEvent(track->GetEventAt(end.InsertIntoTrack(*track, false, false, midi::kOpenKey, false, false)));
        s->SetSpanPartner(e);
        e->SetSpanPartner(s);
        return s;
    }
    // Velocities of the note-ons of a voice in time order.
    std::vector<int> velocities(int voice) {
        std::vector<int> v;
        for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k)) {
            const midi::CMidiEvent* e = track->GetEventAt(k);
            if (e->IsNoteOn() && e->GetVoice() == voice) v.push_back(e->GetVelocity());
        }
        return v;
    }

    midi::CMidDoc doc;
    midi::CMidiTrack* track = nullptr;
};

TEST_F(Spans, LevelsRunFromTheFirstNoteToTheLastOneBeforeTheEnd) {
    struct Case {
        int levelA, levelB;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {85, 85, {80, 80, 80, 80, 80}},
        {60, 110, {55, 67, 80, 92, 105}},  // -25 at the first note, +25 at the last
        {110, 60, {105, 93, 80, 68, 55}},
    };
    for (const Case& c : cases) {
        CSpanMarkerEvent* s = span(0, 400, c.levelA, c.levelB);
        s->ApplySpan(1, false);
        EXPECT_EQ(velocities(0), c.expected) << c.levelA << " to " << c.levelB;
        EXPECT_EQ(velocities(1), std::vector<int>{80}) << "another voice keeps its velocities";
        s->ApplySpan(1, true);
        EXPECT_EQ(velocities(0), std::vector<int>(5, 80)) << "a reset restores them";
        s->GetSpanPartner()->RemoveFromTrack(track, false);
        s->RemoveFromTrack(track, false);
    }
}

TEST_F(Spans, ASpanOnOneTickChangesNothing) {
    CSpanMarkerEvent* s = span(96, 96, 40, 127);
    s->ApplySpan(1, false);
    EXPECT_EQ(velocities(0), std::vector<int>(5, 80));
    EXPECT_EQ(s->PartnerDistance(), 0);
}

}  // namespace
}  // namespace conversion
