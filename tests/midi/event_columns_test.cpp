// Events as rows of the event list: column texts and values, what may be entered, and edits.
#include <gtest/gtest.h>

#include "midi/objects/measure_map.h"
#include "midi_fixture.h"

namespace midi::testing_midi {
namespace {

// Checks events as the event list shows and edits them: a cell's text, its number, whether an
// entry is allowed, and what an edit does to the event, its partner and the measure map. Each test
// starts from a new sequence, places an event in track 1 or finds one in track 0, and then works
// through the column calls. A successful edit returns a hint telling whether the event changed or
// moved; a refused one returns 0. Times and lengths are in ticks, 96 to a quarter note.
class EventColumns : public MidiDocTest {
protected:
    EventColumns() { seq().InitNew(); }
    CMidiTrack& track() { return *seq().GetTrack(1); }
    template <class E>
    CMidiEvent& insert(E event, std::int32_t tick, CMidiTrack* into = nullptr) {
        // The parameter is a copy that ends with this call, so the reference returned is looked up
        // in the track by the key the insertion gives back.
        event.SetTime(tick);
        CMidiTrack& t = into ? *into : track();
        return *t.GetEventAt(event.InsertIntoTrack(t, true, false, kOpenKey, false, false));
    }
    // Finds the first meta event of the type in track 0, where a new sequence keeps its tempo and
    // time signature. It throws when there is none, so the tests can use the result without a
    // check.
    CMidiEvent& conductorEvent(int type) {
        const CEventList& list = seq().GetTrack(0)->GetEvents();
        // The loop has no step of its own because StepEvent moves the key on to the next event.
        for (ListKey k = list.GetFirstKey(); k != kNoKey;) {
            auto* e = static_cast<CMidiEvent*>(list.StepEvent(k, true));
            if (e->IsMetaType(type)) return *e;
        }
        throw std::logic_error("no such event");
    }
};

TEST_F(EventColumns, ControlChangeShowsItsControllerAndValue) {
    CMidiEvent& cc = insert(CMidiControlChange(2, 7, 90), 0);
    EXPECT_EQ(cc.GetColumnText(CMidiEvent::kColKind), "@ Volume");
    // Channels are stored from zero and shown from one, so 2 reads as 3.
    EXPECT_EQ(cc.GetColumnText(CMidiEvent::kColChannel), " 3");
    EXPECT_EQ(cc.GetColumnText(CMidiEvent::kColParam2), "  90");
    EXPECT_EQ(cc.GetColumnValue(CMidiEvent::kColParam2), 90);
    // The controller is already named in the kind column, so its own column stays blank and has no
    // value, though it keeps a label.
    EXPECT_EQ(cc.GetColumnText(CMidiEvent::kColParam1), "");
    EXPECT_EQ(cc.GetColumnValue(CMidiEvent::kColParam1), CMidiEvent::kNoValue);
    EXPECT_EQ(cc.GetColumnLabel(CMidiEvent::kColParam1), "P1");
    EXPECT_EQ(cc.GetColumnText(CMidiEvent::kColTime), "1:1:000");
}

TEST_F(EventColumns, ChannelIsEnteredFromOne) {
    CMidiEvent& cc = insert(CMidiControlChange(0, 10, 64), 0);
    struct Case {
        const char* text;
        bool valid;
    };
    for (const Case& c : {Case{"0", false}, Case{"17", false}, Case{"x1", false}, Case{"16", true}})
        EXPECT_EQ(cc.IsValidColumnText(CMidiEvent::kColChannel, c.text), c.valid) << c.text;
    EXPECT_EQ(cc.SetColumnText(CMidiEvent::kColChannel, "16"), kHintEventChanged);
    // The entry "16" is stored as slot 15, the highest; "17" is then refused.
    EXPECT_EQ(cc.GetChannelSlot(), 15);
    EXPECT_EQ(cc.SetColumnText(CMidiEvent::kColChannel, "17"), 0);
}

TEST_F(EventColumns, TempoIsShownAndEnteredInBeatsPerMinute) {
    CMidiEvent& tempo = conductorEvent(CMidiMetaEvent::kTempo);
    EXPECT_EQ(tempo.GetColumnValue(CMidiEvent::kColParam2), 120);
    EXPECT_EQ(tempo.GetColumnText(CMidiEvent::kColParam2), "120");
    // This text gives the stored microseconds per quarter note, while the column shows beats per
    // minute: 60000000 / 500000 = 120.
    EXPECT_EQ(tempo.GetParam2Text(), "500000");
    EXPECT_EQ(tempo.GetColumnText(CMidiEvent::kColKind), "# Tempo");
    EXPECT_FALSE(tempo.IsValidColumnValue(CMidiEvent::kColParam2, 601));
    EXPECT_EQ(tempo.SetColumnValue(CMidiEvent::kColParam2, 601), 0);
    // 600 is the highest tempo accepted, stored as 60000000 / 600 = 100000 microseconds.
    EXPECT_EQ(tempo.SetColumnValue(CMidiEvent::kColParam2, 600), kHintEventChanged);
    EXPECT_EQ(tempo.AsMetaEvent()->GetTempoValue(), 100000);
    // 600 beats a minute are 10 a second, and at 96 ticks each that makes 960 ticks a second.
    EXPECT_EQ(doc.GetMeasureMap().GetMeasure(0).tickRate, 960) << "the map follows the new tempo";
    // The edit is one undo step.
    seq().GetUndoList().UndoGroup(&seq().GetRedoList());
    // The event is looked up again, so the check reads what the track holds after the undo and not
    // an earlier reference.
    EXPECT_EQ(conductorEvent(CMidiMetaEvent::kTempo).AsMetaEvent()->GetTempoValue(), 500000);
}

TEST_F(EventColumns, SignatureColumns) {
    CMidiEvent& key = *seq().GetTrack(0)->GetEventAt(seq().InsertKeySignature(-3, true, 0));
    EXPECT_EQ(key.GetColumnText(CMidiEvent::kColParam2), "3 b");
    EXPECT_EQ(key.GetColumnText(CMidiEvent::kColParam2 + 1), "minor");
    EXPECT_EQ(key.GetParam2Text(), "3 b  Minor");
    // The sign carries the kind of accidental: -3 is three flats, shown as "3 b". Major or minor
    // has the next column.
    EXPECT_EQ(key.GetColumnValue(CMidiEvent::kColParam2), -3);
    EXPECT_FALSE(key.IsValidColumnText(CMidiEvent::kColParam2, "-8"));

    CMidiEvent& meter = conductorEvent(CMidiMetaEvent::kTimeSignature);
    EXPECT_EQ(meter.GetParam2Text(), "4/4   96   8");
    EXPECT_EQ(meter.GetColumnText(CMidiEvent::kColParam2 + 1), "4");
    EXPECT_EQ(meter.GetColumnCount(), 8);
    EXPECT_EQ(meter.SetColumnText(CMidiEvent::kColParam2, "3"), kHintEventChanged);
    // Only the numerator was edited, so a measure is now 3 quarters of 96 ticks, or 288.
    EXPECT_EQ(doc.GetMeasureMap().GetMeasureLength(0), 288);
}

TEST_F(EventColumns, NoteColumns) {
    CMidiEvent& on = *track().GetEventAt(addNote(track(), 0, 96, 60));
    EXPECT_EQ(on.GetColumnText(CMidiEvent::kColKind), "Note On");
    EXPECT_EQ(on.GetColumnLabel(CMidiEvent::kColParam1), "Pitch");
    EXPECT_EQ(on.GetColumnLabel(CMidiEvent::kColParam2), "Velocity");
    EXPECT_EQ(on.GetColumnValue(CMidiEvent::kColDuration), 96);
    EXPECT_EQ(on.GetColumnText(CMidiEvent::kColDuration), "0:1:000");
    EXPECT_EQ(on.GetColumnText(CMidiEvent::kColParam1), "C-5");
    EXPECT_EQ(on.GetColumnText(CMidiEvent::kColParam2), "120");
    EXPECT_FALSE(on.IsValidColumnText(CMidiEvent::kColParam2, "128"));

    EXPECT_EQ(on.SetColumnValue(CMidiEvent::kColTime, 480), kHintEventsMoved);
    // Setting the time does not put the event in its new place in the track; this call does, and
    // the notes are read only after it.
    on.ResortInTrack();
    EXPECT_EQ(dumpNotes(track()), "480-576 k60\n") << "the note-off moves with its note-on";
    EXPECT_EQ(on.SetColumnValue(CMidiEvent::kColParam1, 62), kHintEventChanged);
    EXPECT_EQ(on.GetPartner()->GetNoteKey(), 62) << "key and channel are the pair's";
    // Two beats are 2 * 96 = 192 ticks, so the note-off goes to 480 + 192 = 672 while the start
    // stays.
    EXPECT_EQ(on.SetColumnText(CMidiEvent::kColDuration, "0:2:000"), kHintEventsMoved);
    EXPECT_EQ(dumpNotes(track()), "480-672 k62\n");
}

TEST_F(EventColumns, LyricVersesAreColumns) {
    CMidiEvent& lyric = insert(CMidiMetaEvent::Text(CMidiMetaEvent::kLyric, "la"), 0);
    EXPECT_EQ(lyric.GetColumnValue(CMidiEvent::kColParam2), CMidiEvent::kTextValue);
    // Verses share one text, split by the character \x19. Filling the third verse when only the
    // first exists needs two separators, with an empty second verse between them.
    EXPECT_EQ(lyric.SetColumnText(CMidiEvent::kColParam2 + 2, "lu"), kHintEventChanged);
    EXPECT_EQ(lyric.AsMetaEvent()->GetText(), std::string("la\x19\x19lu"));
    EXPECT_EQ(lyric.GetColumnText(CMidiEvent::kColParam2 + 2), "lu");
    EXPECT_EQ(lyric.SetColumnText(CMidiEvent::kColParam2 + 2, ""), kHintEventChanged);
    EXPECT_EQ(lyric.AsMetaEvent()->GetText(), "la\x19") << "an empty last verse goes with the separator before it";
    // A verse column holds text, so a number is not a valid value for it.
    EXPECT_FALSE(lyric.IsValidColumnValue(CMidiEvent::kColParam2, 5));
}

}  // namespace
}  // namespace midi::testing_midi
