// Lyric lines in the order the music plays.
#include <gtest/gtest.h>

#include "midi/objects/measure_map.h"
#include "midi_fixture.h"

namespace midi::testing_midi {
namespace {

// Puts lyric events on track 1 of a new sequence and writes the resulting lines as one string,
// "[text]start-end " for each, so that a test compares texts, ticks and order at once.
class LyricLines : public MidiDocTest {
protected:
    LyricLines() { seq().InitNew(); }
    CMidiTrack& track() { return *seq().GetTrack(1); }
    void lyric(std::string_view text, std::int32_t tick) {
        CMidiMetaEvent e = CMidiMetaEvent::Text(CMidiMetaEvent::kLyric, text);
        e.SetTime(tick);
        e.InsertIntoTrack(track(), true, false, kOpenKey, false, false);
    }
    std::string lines() {
        // Built again on each call, so the string reflects the events and measure marks set up
        // before it.
        doc.BuildLyricLines();
        std::string out;
        for (const auto& list : doc.GetLyricLines())
            for (const LyricLine& l : list) out += "[" + l.text + "]" + std::to_string(l.start) + "-" + std::to_string(l.end) + " ";
        return out;
    }
};

TEST_F(LyricLines, SkippedMeasureWithNotesGetsAnEmptyLine) {
    for (int m = 0; m < 3; ++m) addNote(track(), m * 384, 96);
    lyric("one", 0);
    lyric("three", 768);
    EXPECT_EQ(lines(), "[one]0-384 []384-768 [three]768-1536 [     ]1536-3072 [     ]3072-0 ");
}

TEST_F(LyricLines, SecondPassShowsTheSecondVerseLater) {
    addNote(track(), 0, 96);
    addNote(track(), 384, 96);
    const std::string verses = std::string("first") + char(CMidiMetaEvent::kVerseSeparator) + "second";
    lyric(verses, 0);
    // This is a copy; the repeat takes effect only through SetRecord. Measure 0 then plays twice,
    // and its second pass, at 384, shows the text after the separator.
    CMeasureRecord r = doc.GetMeasureMap().GetMeasure(0);
    r.flags = CMeasureRecord::kRepeatEnd;
    doc.GetMeasureMap().SetRecord(r, 0);
    EXPECT_EQ(lines(), "[first]0-384 [second]384-768 [     ]768-1536 [     ]1536-0 ");
}

TEST_F(LyricLines, ClosingLinesAtTickZero) {
    addNote(track(), 0, 96);
    lyric("only", 0);
    SetLyricSetting(0x100);
    EXPECT_EQ(lines(), "[only-]0-0 [     ]0-0 [     ]0-0 ");
    SetLyricSetting(0);
}

TEST_F(LyricLines, ClosingLinesOfALyricPastHalfTheTickRangeFollowIt) {
    addNote(track(), 0, 96);
    // 0x50000000 is 1342177280; twice that exceeds 2147483647, the largest 32-bit tick, where the
    // line's end is held.
    lyric("late", 0x50000000);
    EXPECT_EQ(lines(), "[late]1342177280-2147483647 [     ]2147483647-2147483647 [     ]2147483647-0 ");
}

}  // namespace
}  // namespace midi::testing_midi
