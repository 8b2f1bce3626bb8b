/*
 * Checks that picking a note-on or duration grid adjusts the other one when the two would clash,
 * and that the conversion timing follows the result. Each case starts from fresh options, which
 * the choose functions change in place.
 */
#include <gtest/gtest.h>

#include "conversion/midi_to_score/conversion_options.h"

namespace conversion::midi_to_score {
namespace {

// A higher number is a finer grid here, and 5 and 7 are triplets. The grid not picked moves only
// when the pair would clash: note-on 8 over duration 6 stands, but duration 8 under note-on 6
// lifts note-on to 8.
TEST(ConversionOptions, GridsStayOfOneKindWithTheNoteOnGridFiner) {
    struct Case {
        const char* name;
        bool noteOn;  // which grid the user picks
        int pick;
        int startNoteOn, startDuration;
        int wantNoteOn, wantDuration;
        bool wantTuplets;
    } cases[] = {
        {"1/8 triplet note-on over 1/16", true, 5, 6, 6, 5, 5, true},
        {"plain note-on coarser than duration", true, 4, 6, 6, 4, 4, false},
        {"finer plain note-on keeps duration", true, 8, 6, 6, 8, 6, false},
        {"plain note-on over triplet duration", true, 6, 7, 7, 6, 6, false},
        {"triplet duration under plain note-on", false, 7, 6, 6, 7, 7, true},
        {"coarser duration keeps note-on", false, 4, 6, 6, 6, 4, false},
        {"finer duration pulls note-on", false, 8, 6, 6, 8, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MidiToScoreOptions o;
        o.noteOnGrid = c.startNoteOn;
        o.durationGrid = c.startDuration;
        if (c.noteOn) chooseNoteOnGrid(o, c.pick);
        else chooseDurationGrid(o, c.pick);
        EXPECT_EQ(o.noteOnGrid, c.wantNoteOn);
        EXPECT_EQ(o.durationGrid, c.wantDuration);
        EXPECT_EQ(o.tuplets, c.wantTuplets);
        // Checked apart from the wanted numbers, so a mistyped row cannot accept a mixed pair.
        EXPECT_EQ(isTripletGrid(o.noteOnGrid), isTripletGrid(o.durationGrid));
    }
}

TEST(ConversionOptions, TheFinestGridMeansNone) {
    for (bool noteOn : {true, false}) {
        MidiToScoreOptions o;
        if (noteOn) chooseNoteOnGrid(o, kGridNone);
        else chooseDurationGrid(o, kGridNone);
        EXPECT_TRUE(o.none);
        EXPECT_EQ(o.noteOnGrid, kGridNone);
        EXPECT_EQ(o.durationGrid, kGridNone);
        // Leaving none must replace kGridNone in both grids, whichever one was picked.
        chooseNone(o, false);
        EXPECT_EQ(o.noteOnGrid, kGridDefault);
        EXPECT_EQ(o.durationGrid, kGridDefault);
    }
}

TEST(ConversionOptions, TimingFollowsTheGrids) {
    MidiToScoreOptions o;
    chooseNoteOnGrid(o, 7);  // 1/16 triplet
    // Only the note-on grid was picked; the duration grid turned triplet with it, so both come out
    // as 8.
    const ConversionTiming t = timingFor(o, 384);
    EXPECT_EQ(t.noteOnGrid, 8);
    EXPECT_EQ(t.durationGrid, 8);
    EXPECT_TRUE(t.tuplets);
    EXPECT_EQ(timingFor(MidiToScoreOptions{}, 384).durationGrid, 24);
}

}  // namespace
}  // namespace conversion::midi_to_score
