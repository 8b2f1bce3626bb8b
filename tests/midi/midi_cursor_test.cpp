// The multi-track cursor: time order across tracks, the window bounds, and repeats, endings and
// jumps of the measure map played in order.
#include <gtest/gtest.h>

#include "midi/objects/measure_map.h"
#include "midi/objects/midi_cursor.h"
#include "midi_fixture.h"

namespace midi::testing_midi {
namespace {

// A bar line's link event as the score conversion makes them (pseudo-event type 1).
class TestLink : public MidiImage<TestLink, CMidiEvent> {
public:
    // Keeps its own copy of the marks, so the caller's object may change or go afterwards.
    explicit TestLink(MeasureLinkMarks marks) : MidiImage(1), m_marks(marks) {}
    bool IsScoreLink() const override { return true; }
    bool GetMeasureLinkMarks(MeasureLinkMarks& marks) const override {
        marks = m_marks;
        return true;
    }

private:
    MeasureLinkMarks m_marks;
};

// Tests mark measures in the map with setMeasure, then play() walks a fresh cursor over the
// sequence and returns what sounded. As each measure has one note whose key tells its index, the
// string shows both the order and the time of the measures.
class Cursor : public MidiDocTest {
protected:
    static constexpr std::int32_t kBar = 384;

    // Track 1 holds one note per measure, key 60 + the measure's index, at the measure's start.
    Cursor() {
        seq().InitNew();
        for (int m = 0; m < kMeasures; ++m) addNote(*seq().GetTrack(1), m * kBar, 96, 60 + m);
    }
    CMeasureMap& map() { return doc.GetMeasureMap(); }
    // Changes a copy of the record and writes it back, so start, length and jump fields stay. The
    // flags replace the old ones, so a measure with two marks needs them joined in one call. In
    // endingPasses bit 0 stands for the first pass, bit 1 for the second.
    void setMeasure(int index, std::uint8_t flags, int repeatCount = 0, std::uint32_t endingPasses = 0) {
        CMeasureRecord r = map().GetMeasure(index);
        r.flags = flags;
        r.repeatCount = static_cast<std::uint8_t>(repeatCount);
        r.endingPasses = endingPasses;
        map().SetRecord(r, index);
    }
    // The measures played, as "measure@play time", the play time counting the jumps made.
    std::string play(std::int32_t lower = 0, std::int32_t upper = kNoTime) {
        CMidiCursor cursor(seq(), 0, kNoTrack, 0, lower, lower, upper);
        std::int64_t jumps = 0;
        std::string out;
        // The step limit turns a walk that never finishes into a failed comparison instead of a
        // hang.
        for (int steps = 0; steps < 10000; ++steps) {
            // The jump is counted before the note is read, since the cursor already stands past
            // it, and cleared so that it counts once. A jump from 768 back to 0 has offset -768,
            // so the note at tick 0 prints as 0 + 768 = 768.
            if (cursor.GetPendingMarkerTick() != kNoTime) {
                jumps += cursor.GetTimeOffset();
                cursor.ClearPendingMarker();
            }
            if (const CMidiEvent* e = cursor.CurrentForward(); e && e->IsNoteOn())
                out += std::to_string(e->GetNoteKey() - 60) + "@" + std::to_string(e->GetOwnTime() - jumps) + " ";
            if (!cursor.StepForward()) return out;
        }
        return out + "(endless)";
    }

    static constexpr int kMeasures = 6;
};

TEST_F(Cursor, PlaysStraightThroughWithoutRepeats) {
    EXPECT_EQ(play(), "0@0 1@384 2@768 3@1152 4@1536 5@1920 ");
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
struct RepeatCase {
    const char* name;
    // measure index, structure flags, repeat count, ending passes
    struct Mark {
        int measure;
        std::uint8_t flags;
        int count;
        std::uint32_t endings;
    };
    std::vector<Mark> marks;
    const char* played;
};

class CursorRepeats : public Cursor, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(CursorRepeats, PlaysInOrder) {
    for (const auto& m : GetParam().marks) setMeasure(m.measure, m.flags, m.count, m.endings);
    EXPECT_EQ(play(), GetParam().played);
}

using R = CMeasureRecord;
// In ThreePasses measures 1 and 2 last 768 ticks together and play two extra times, so measure 3
// moves from 1152 to 1152 + 2 * 768 = 2688. In FirstAndSecondEnding the second pass goes from
// measure 1 straight to 3. In NestedRepeats the inner repeat runs twice again in the second outer
// pass, so measure 1 sounds four times. A repeat end with count 0 and no start still gives two
// passes.
INSTANTIATE_TEST_SUITE_P(
    Maps, CursorRepeats,
    ::testing::Values(
        RepeatCase{"EndWithoutStartRepeatsFromTheBeginning", {{1, R::kRepeatEnd, 0, 0}},
                   "0@0 1@384 0@768 1@1152 2@1536 3@1920 4@2304 5@2688 "},
        RepeatCase{"ThreePasses",
                   {{1, R::kRepeatStart, 3, 0}, {2, R::kRepeatEnd, 0, 0}},
                   "0@0 1@384 2@768 1@1152 2@1536 1@1920 2@2304 3@2688 4@3072 5@3456 "},
        RepeatCase{"FirstAndSecondEnding",
                   {{0, R::kRepeatStart, 2, 0}, {2, R::kEnding | R::kRepeatEnd, 0, 0x1}, {3, R::kEnding, 0, 0x2}},
                   "0@0 1@384 2@768 0@1152 1@1536 3@1920 4@2304 5@2688 "},
        RepeatCase{"NestedRepeats",
                   {{0, R::kRepeatStart, 2, 0}, {1, R::kRepeatStart | R::kRepeatEnd, 2, 0}, {2, R::kRepeatEnd, 0, 0}},
                   "0@0 1@384 1@768 2@1152 0@1536 1@1920 1@2304 2@2688 3@3072 4@3456 5@3840 "}),
    [](const auto& info) { return std::string(info.param.name); });

// A jump back to the start (D.C.) taken after measure 3, ending at the measure flagged as its stop.
TEST_F(Cursor, JumpToTheStartEndsAtTheStopMeasure) {
    // The jump sits on measure 4 and is taken at its start, tick 1536, so that measure's own note
    // never sounds.
    CMeasureRecord jump = map().GetMeasure(4);
    jump.jumpCode = CMeasureRecord::kJumpToRangeStart;
    jump.stopMask = CMeasureRecord::kJumpTarget10;
    map().SetRecord(jump, 4);
    // The first time through, measure 2 plays in spite of this flag; only after the jump does it
    // end the walk, before its note.
    setMeasure(2, CMeasureRecord::kJumpTarget10);
    EXPECT_EQ(play(), "0@0 1@384 2@768 3@1152 0@1536 1@1920 ");
}

TEST_F(Cursor, WindowOverARepeatedSectionPlaysEveryPass) {
    setMeasure(1, CMeasureRecord::kRepeatStart, 3);
    setMeasure(2, CMeasureRecord::kRepeatEnd);
    // The window is measured in document ticks, 384 to 1152, not in play time: the last pass still
    // sounds at 2304, while measure 3, starting at the upper bound, is left out.
    EXPECT_EQ(play(kBar, 3 * kBar), "1@384 2@768 1@1152 2@1536 1@1920 2@2304 ");
}

// Sixteen nested repeat starts: the fifteenth level is the last, and the walk still ends.
TEST_F(Cursor, FullRepeatStackRefusesFurtherLevels) {
    for (int m = 0; m < 17; ++m) addNote(*seq().GetTrack(1), (kMeasures + m) * kBar, 96, 70 + m);
    // Measures 0 to 21 all open a repeat and only measure 22 closes one. The checks cover just the
    // first three measures and that the walk ends within the step limit.
    for (int m = 0; m < kMeasures + 16; ++m) setMeasure(m, CMeasureRecord::kRepeatStart, 2);
    setMeasure(kMeasures + 16, CMeasureRecord::kRepeatEnd);
    const std::string played = play();
    EXPECT_EQ(played.find("(endless)"), std::string::npos);
    // Searching backward from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(played.rfind("0@0 1@384 2@768 ", 0), 0u);
}

TEST_F(Cursor, MeasureLinksMarkRepeatsInTheMap) {
    FakeScoreLink link;
    doc.SetScoreLink(&link);
    MeasureLinkMarks start;
    start.repeatFlags = CMeasureRecord::kRepeatStart;
    start.highestEnding = 2;
    MeasureLinkMarks end;
    end.repeatFlags = CMeasureRecord::kRepeatEnd;
    const MeasureLinkMarks plain;
    const MeasureLinkMarks links[] = {plain, start, plain, end, plain, plain};
    // One link per bar line. The closing one stands at 3 * 384 = 1152, where measure 2 ends, so it
    // is measure 2 that gets the repeat end.
    for (int m = 0; m < 6; ++m) {
        TestLink l(links[m]);
        l.SetTime(m * kBar);
        l.InsertIntoTrack(*seq().GetTrack(0), true, false, kOpenKey, false, false);
    }
    doc.RebuildMeasureMap();
    EXPECT_TRUE(map().GetMeasure(1).HasFlag(CMeasureRecord::kRepeatStart));
    EXPECT_EQ(map().GetMeasure(1).repeatCount, 2);
    EXPECT_TRUE(map().GetMeasure(2).HasFlag(CMeasureRecord::kRepeatEnd)) << "a repeat bar line closes the measure before it";
    EXPECT_EQ(play(), "0@0 1@384 2@768 1@1152 2@1536 3@1920 4@2304 5@2688 ");
    // The document holds a pointer to a local object, so it is cleared before that object goes.
    doc.SetScoreLink(nullptr);
}

class CursorBounds : public MidiDocTest {};

TEST_F(CursorBounds, TracksMergeInTimeOrderLowerTrackFirst) {
    CMidiTrack& a = emptyTrack(0);
    CMidiTrack& b = emptyTrack(1);
    // Track 1 gets its note first, so the expected order at tick 0 can't come from the order of
    // insertion. At tick 100 the note-off of track 0 likewise precedes the note-on of track 1.
    addNote(b, 0, 50, 61);
    addNote(a, 0, 100, 60);
    addNote(b, 100, 10, 62);
    CMidiCursor cursor(seq(), 0, 1, 0, 0, 0, kNoTime, 0, 0, false);
    std::string order;
    for (;;) {
        if (const CMidiEvent* e = cursor.CurrentForward(); e && e->IsNote())
            order += (e->IsNoteOn() ? "+" : "-") + std::to_string(e->GetNoteKey()) + "@" + std::to_string(e->GetOwnTime()) + " ";
        if (!cursor.StepForward()) break;
    }
    EXPECT_EQ(order, "+60@0 +61@0 -61@50 -60@100 +62@100 -62@110 ");
}

TEST_F(CursorBounds, UpperBoundPlaysNoteOffsOnlyAndTickZeroIsNeverBackward) {
    CMidiTrack& t = emptyTrack(0);
    addNote(t, 0, 100, 60);
    addNote(t, 100, 50, 61);
    // The upper bound is tick 100, where key 60 ends and key 61 begins: the note-off is still
    // played, the note-on is not.
    CMidiCursor cursor(seq(), 0, 0, 0, 0, 0, 100, 0, 0, false);
    std::string forward;
    for (;;) {
        if (const CMidiEvent* e = cursor.CurrentForward(); e && e->IsNote())
            forward += (e->IsNoteOn() ? "+" : "-") + std::to_string(e->GetNoteKey()) + " ";
        if (!cursor.StepForward()) break;
    }
    EXPECT_EQ(forward, "+60 -60 ");

    CMidiCursor back(seq(), 0, 0, 0, 50, 0, kNoTime, 0, 0, false);
    EXPECT_EQ(back.CurrentBackward(), nullptr) << "the events at tick 0 lie before the cursor but are no position";
    ASSERT_NE(back.CurrentForward(), nullptr);
    EXPECT_EQ(back.CurrentForward()->GetOwnTime(), 100);
    // Between the two notes' events at 100 and the last note-off at 150. Both events at 100 are
    // backward positions, so the first step back stays at that tick and the second, which would
    // reach tick 0, returns 0.
    back.SeekAll(125);
    ASSERT_NE(back.CurrentBackward(), nullptr);
    EXPECT_EQ(back.CurrentBackward()->GetOwnTime(), 100);
    EXPECT_EQ(back.StepBackward(), 1);
    EXPECT_EQ(back.CurrentBackward()->GetOwnTime(), 100);  // note-off 100 then note-on 100
    EXPECT_EQ(back.StepBackward(), 0) << "tick 0 is no backward position";
}

}  // namespace
}  // namespace midi::testing_midi
