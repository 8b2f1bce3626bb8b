// The note stages on spans built in code, at 384 ticks per whole note on the 1/16 grid.
#include <gtest/gtest.h>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {
namespace {

NoteSpan note(std::int32_t start, std::int32_t end, int key, int velocity = 100) {
    NoteSpan s;
    s.start = start;
    s.end = end;
    s.key = static_cast<std::uint8_t>(key);
    s.velocity = static_cast<std::uint8_t>(velocity);
    return s;
}

ConversionTiming sixteenths() { return ConversionTiming{}; }

struct QuantiseCase {
    const char* name;
    NoteEndMode mode;
    LengthAdjust adjust;
    std::int32_t start, end;
    std::int32_t wantStart, wantEnd;
};

TEST(QuantiseSpans, StartsAndEndsLandOnTheGrid) {
    const QuantiseCase cases[] = {
        {"note-offs 13..100", NoteEndMode::NoteOffs, LengthAdjust::Justify, 13, 100, 24, 96},
        {"justify 40", NoteEndMode::Lengths, LengthAdjust::Justify, 0, 40, 0, 48},
        {"shorten 40", NoteEndMode::Lengths, LengthAdjust::Shorten, 0, 40, 0, 24},
        {"lengthen 40", NoteEndMode::Lengths, LengthAdjust::Lengthen, 0, 40, 0, 48},
        {"justify 35", NoteEndMode::Lengths, LengthAdjust::Justify, 0, 35, 0, 24},
        // A note never loses its length to the grids: it keeps one step.
        {"shortened to nothing keeps a step", NoteEndMode::Lengths, LengthAdjust::Shorten, 0, 10, 0, 24},
        {"staccato keeps a step", NoteEndMode::NoteOffs, LengthAdjust::Justify, 0, 4, 0, 24},
        {"both ends on one step keep a step", NoteEndMode::NoteOffs, LengthAdjust::Justify, 30, 31, 24, 48},
        {"no length in the file stays so", NoteEndMode::NoteOffs, LengthAdjust::Justify, 30, 30, 24, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionTiming t = sixteenths();
        t.endMode = c.mode;
        t.lengthAdjust = c.adjust;
        SpanList spans{note(c.start, c.end, 60)};
        quantiseSpans(spans, t);
        EXPECT_EQ(spans[0].start, c.wantStart);
        EXPECT_EQ(spans[0].end, c.wantEnd);
    }
}

TEST(QuantiseSpans, TupletGridsUseTwiceTheSteps) {
    ConversionTiming t = sixteenths();
    t.tuplets = true;
    t.setGrids(48, 48);  // 1/16 triplet: 8 ticks, starts on 16
    SpanList spans{note(33, 60, 60)};
    quantiseSpans(spans, t);
    EXPECT_EQ(spans[0].start, 32);
    EXPECT_EQ(spans[0].end, 64);  // 28 ticks rounded up to 32
}

// The step a short note keeps stops at the next note of its key; other keys do not count.
TEST(QuantiseSpans, AShortNoteKeepsRoomUpToItsKeysNextNote) {
    ConversionTiming t = sixteenths();
    t.tuplets = true;
    t.endMode = NoteEndMode::Lengths;
    t.lengthAdjust = LengthAdjust::Shorten;
    t.setGrids(48, 24);  // starts on 16, lengths on 32
    SpanList spans{note(0, 10, 60), note(0, 10, 62), note(16, 40, 60), note(20, 30, 64)};
    quantiseSpans(spans, t);
    EXPECT_EQ(dump(spans), "n 0-16 k60 v100\nn 0-32 k62 v100\nn 16-48 k60 v100\nn 16-48 k64 v100\n");
}

TEST(NoteValueOfSpan, SpellsPlainDottedAndTripletValues) {
    struct Case {
        std::int32_t length;
        bool tuplets;
        int code, dots;
        bool triplet;
        std::int32_t leftover;
    } cases[] = {
        {384, false, 2, 0, false, 0},  {192, false, 3, 0, false, 0}, {72, false, 5, 1, false, 0},
        {168, false, 4, 2, false, 0},  {24, false, 6, 0, false, 0},  {90, false, 4, 0, false, 0},
        {120, false, 4, 0, false, 24}, {32, true, 5, 0, true, 0},    {128, true, 3, 0, true, 0},
        {768, false, 2, 2, false, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ConversionTiming t = sixteenths();
        t.tuplets = c.tuplets;
        NoteSpan s = note(0, c.length, 60);
        EXPECT_EQ(noteValueOfSpan(s, t), c.leftover);
        EXPECT_EQ(s.valueCode, c.code);
        EXPECT_EQ(s.dots, c.dots);
        EXPECT_EQ(s.triplet, c.triplet);
    }
}

TEST(SplitChords, TwoVoicesCutOnlyWhatDoesNotFit) {
    SpanList spans{note(0, 96, 72), note(0, 96, 67), note(0, 48, 60)};
    splitChordsForVoices(spans, 2);
    sortChordsByKey(spans);
    EXPECT_EQ(dump(spans),
              "n 0-48 k72 v100 t\n"
              "n 0-48 k67 v100 t\n"
              "n 0-48 k60 v100\n"
              "n 48-96 k72 v85\n"
              "n 48-96 k67 v85\n");

    SpanList equal{note(0, 96, 72), note(0, 96, 67), note(0, 96, 60)};
    splitChordsForVoices(equal, 2);
    EXPECT_EQ(equal.size(), 3u);
}

TEST(SplitChords, SingleVoiceCutsAtTheNextStart) {
    SpanList spans{note(0, 192, 60), note(96, 192, 64)};
    splitChordsSingleVoice(spans);
    sortChordsByKey(spans);
    EXPECT_EQ(dump(spans),
              "n 0-96 k60 v100 t\n"
              "n 96-192 k64 v100\n"
              "n 96-192 k60 v85\n");
}

TEST(ChooseClef, TrebleOnlyWhenStrictlyNearerToSeventy) {
    EXPECT_EQ(chooseClef({note(0, 1, 60)}), Clef::Bass);
    EXPECT_EQ(chooseClef({note(0, 1, 61)}), Clef::Treble);
    EXPECT_EQ(chooseClef({note(0, 1, 50), note(0, 1, 70)}), Clef::Bass);
    EXPECT_EQ(chooseClef({}), Clef::Treble);
}

TEST(AssignVoices, SubChordsGoToFreeVoices) {
    ConversionTiming t = sixteenths();
    t.voiceCount = 2;
    Voices voices;
    // A melody over a held bass.
    SpanList spans{note(0, 96, 72), note(0, 384, 48), note(96, 192, 74), note(96, 192, 76)};
    sortChordsByKey(spans);
    auto r = assignVoices(spans, voices, t);
    EXPECT_EQ(r.highestVoice, 1);
    EXPECT_EQ(dump(voices[0].spans), "n 0-96 k72 v100\nn 96-192 k76 v100\nn 96-192 k74 v100\n");
    EXPECT_EQ(dump(voices[1].spans), "n 0-384 k48 v100\n");

    // The piece of a cut note that lands in another voice stays tied to it, across the voices;
    // a tie whose piece found no place is dropped.
    Voices parted;
    SpanList cut{note(0, 24, 76), note(0, 48, 72), note(48, 96, 72), note(192, 240, 60)};
    cut[1].tieFlags = kTiedToNext;
    cut[3].tieFlags = kTiedToNext;
    assignVoices(cut, parted, t);
    EXPECT_EQ(dump(parted[0].spans), "n 0-24 k76 v100\nn 48-96 k72 v100\nn 192-240 k60 v100\n");
    EXPECT_EQ(dump(parted[1].spans), "n 0-48 k72 v100 t\n");
}

// Notes that find no free voice are placed all the same, within two voices: beside the chord of a
// busy voice that starts with them, or in the voice that frees first, cut there; whatever a
// chord's end cuts off comes back as a tied piece in the same voice.
TEST(AssignVoices, ChordsWithoutAFreeVoiceArePlacedAllTheSame) {
    struct Case {
        const char* name;
        SpanList spans;
        const char* voice0;
        const char* voice1;
    };
    const Case cases[] = {
        {"a third part joins the chord nearest in pitch that starts with it",
         {note(0, 96, 72), note(0, 192, 60), note(0, 384, 48)},
         "n 0-96 k72 v100\n",
         "n 0-192 k60 v100\nn 0-192 k48 v100 t\nn 192-384 k48 v85\n"},
        {"a chord while both voices sound takes the voice that frees first",
         {note(0, 192, 72), note(0, 384, 60), note(96, 192, 76)},
         "n 0-96 k72 v100 t\nn 96-192 k76 v100\nn 96-192 k72 v85\n",
         "n 0-384 k60 v100\n"},
        {"a key struck again ends the sounding one",
         {note(0, 192, 72), note(0, 384, 60), note(96, 144, 72)},
         "n 0-96 k72 v100\nn 96-144 k72 v100\n",
         "n 0-384 k60 v100\n"},
        {"a shorter note joining a chord cuts the chord",
         {note(0, 96, 72), note(0, 384, 67), note(0, 192, 60)},
         "n 0-96 k72 v100\n",
         "n 0-192 k67 v100 t\nn 0-192 k60 v100\nn 192-384 k67 v85\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionTiming t = sixteenths();
        t.voiceCount = 2;
        Voices voices;
        SpanList spans = c.spans;
        sortChordsByKey(spans);
        const auto r = assignVoices(spans, voices, t);
        EXPECT_EQ(r.highestVoice, 1);
        EXPECT_EQ(dump(voices[0].spans), c.voice0);
        EXPECT_EQ(dump(voices[1].spans), c.voice1);
        EXPECT_TRUE(voices[2].spans.empty());
    }
}

TEST(AssignVoices, OneChordSharedAtItsWidestStep) {
    ConversionTiming t = sixteenths();
    t.splitOverlappingChords = true;
    Voices voices;
    SpanList spans{note(0, 96, 76), note(0, 96, 72), note(0, 96, 60), note(0, 96, 55)};
    assignVoices(spans, voices, t);
    EXPECT_EQ(voices[0].spans.size(), 2u);
    EXPECT_EQ(voices[1].spans.size(), 2u);
    EXPECT_EQ(voices[1].spans[0].key, 60);

    Voices unison;
    SpanList same{note(0, 96, 60), note(0, 96, 60), note(0, 96, 60)};
    assignVoices(same, unison, t);
    EXPECT_EQ(unison[0].spans.size(), 1u);
    EXPECT_EQ(unison[1].spans.size(), 2u);
}

const MeasureSpan kFourFour[] = {{0, 384, 4, 4}, {384, 768, 4, 4}};

TEST(InsertMeasureMarkers, AWholeNoteAcrossTheBarBecomesTwoTiedPieces) {
    ConversionTiming t = sixteenths();
    Voices voices;
    voices[0].spans = {note(192, 576, 60), note(600, 600, 62)};
    insertMeasureMarkers(voices, 1, kFourFour, t);
    EXPECT_EQ(dump(voices[0].spans),
              "| 0-384 m0\n"
              "n 192-384 k60 v100 t\n"
              "| 384-768 m1\n"
              "n 384-576 k60 v85\n"  // the zero-length note is gone
              "| 768-1152 m2\n");
    EXPECT_EQ(voices[0].spans[3].measure, 1);
}

// Smoothing puts the upper part in voice 0 and shares a chord with a voice resting under it;
// a measure a tie runs through keeps its voices.
TEST(SmoothVoices, UpperPartFirstAndChordsShared) {
    ConversionTiming t = sixteenths();
    t.smoothVoices = true;
    Voices voices;
    voices[0].spans = {note(0, 384, 48), note(384, 576, 72), note(384, 576, 67), note(384, 576, 60),
                       note(1152, 1536, 50)};
    voices[1].spans = {note(0, 384, 72), note(576, 768, 48), note(768, 1344, 74)};
    const MeasureSpan measures[] = {{0, 384, 4, 4}, {384, 768, 4, 4}, {768, 1152, 4, 4}, {1152, 1536, 4, 4}};
    insertMeasureMarkers(voices, 2, measures, t);
    EXPECT_EQ(dump(voices[0].spans),
              "| 0-384 m0\n"
              "n 0-384 k72 v100\n"
              "| 384-768 m1\n"
              "n 384-576 k72 v100\n"
              "n 384-576 k67 v100\n"
              "| 768-1152 m2\n"
              "| 1152-1536 m3\n"
              "n 1152-1536 k50 v100\n"
              "| 1536-1920 m4\n");
    EXPECT_EQ(dump(voices[1].spans),
              "| 0-384 m0\n"
              "n 0-384 k48 v100\n"
              "| 384-768 m1\n"
              "n 384-576 k60 v100\n"
              "n 576-768 k48 v100\n"
              "| 768-1152 m2\n"
              "n 768-1152 k74 v100 t\n"
              "| 1152-1536 m3\n"
              "n 1152-1344 k74 v85\n"
              "| 1536-1920 m4\n");
}

// Voices whose ranges overlap over the measure keep their measure, but a chord of the upper
// voice that lies under the lower voice's chord beside it changes voices with it. Segments of
// different length are widened first: a half note against two quarters moves as one. A pair
// that would overlap what follows stays, and so does one whose lower note starts while the upper
// voice's note before it still sounds (measure 2: the E flat struck under a shorter G, the D
// after them lower): moved up, it would be written after that note, and the measure would grow.
TEST(SmoothVoices, CrossedChordsChangeVoices) {
    ConversionTiming t = sixteenths();
    t.smoothVoices = true;
    Voices voices;
    voices[0].spans = {note(0, 96, 72), note(96, 192, 64), note(192, 384, 72),
                       note(384, 480, 72), note(480, 576, 60), note(576, 672, 70), note(672, 768, 72),
                       note(792, 840, 79), note(960, 1056, 74)};
    voices[1].spans = {note(0, 96, 60), note(96, 192, 76), note(192, 384, 60),
                       note(384, 480, 60), note(480, 672, 74), note(672, 768, 60),
                       note(816, 864, 75)};
    const MeasureSpan measures[] = {{0, 384, 4, 4}, {384, 768, 4, 4}, {768, 1152, 4, 4}};
    insertMeasureMarkers(voices, 2, measures, t);
    EXPECT_EQ(dump(voices[0].spans),
              "| 0-384 m0\n"
              "n 0-96 k72 v100\n"
              "n 96-192 k76 v100\n"
              "n 192-384 k72 v100\n"
              "| 384-768 m1\n"
              "n 384-480 k72 v100\n"
              "n 480-672 k74 v100\n"
              "n 672-768 k72 v100\n"
              "| 768-1152 m2\n"
              "n 792-840 k79 v100\n"
              "n 960-1056 k74 v100\n"
              "| 1152-1536 m3\n");
    EXPECT_EQ(dump(voices[1].spans),
              "| 0-384 m0\n"
              "n 0-96 k60 v100\n"
              "n 96-192 k64 v100\n"
              "n 192-384 k60 v100\n"
              "| 384-768 m1\n"
              "n 384-480 k60 v100\n"
              "n 480-576 k60 v100\n"
              "n 576-672 k70 v100\n"
              "n 672-768 k60 v100\n"
              "| 768-1152 m2\n"
              "n 816-864 k75 v100\n"
              "| 1152-1536 m3\n");
}

TEST(InsertMeasureMarkers, DivideByBeatsCutsOffBeatNotesButNotTriplets) {
    ConversionTiming t = sixteenths();
    t.divideByBeats = true;
    Voices voices;
    voices[0].spans = {note(48, 192, 60), note(224, 288, 62)};
    insertMeasureMarkers(voices, 1, std::span(kFourFour, 1), t);
    EXPECT_EQ(dump(voices[0].spans),
              "| 0-384 m0\n"
              "n 48-96 k60 v100 t\n"
              "n 96-192 k60 v85\n"
              "n 224-288 k62 v100\n"  // a triplet quarter is kept whole
              "| 384-768 m1\n");
}

TEST(SpellRhythms, RestsFillGapsAndLongValuesAreTied) {
    ConversionTiming t = sixteenths();
    Voices voices;
    // A quarter after an eighth rest, then five eighths: a half tied to an eighth.
    voices[0].spans = {note(48, 144, 67), note(144, 384, 64)};
    insertMeasureMarkers(voices, 1, std::span(kFourFour, 1), t);
    spellRhythms(voices, 1, std::span(kFourFour, 1), t);
    EXPECT_EQ(dump(voices[0].spans),
              "| 0-384 m0\n"
              "r 0-48 c5\n"
              "n 48-144 k67 v100 c4\n"
              "n 144-336 k64 v100 c3 t\n"
              "n 336-384 k64 v85 c5\n"
              "| 384-768 m1\n");
    EXPECT_EQ(voices[0].spans[2].stemFlags, kStemUp);
    EXPECT_EQ(voices[0].spans[4].stemFlags, kStemUp | kStemFlagged);
}

TEST(SpellRhythms, ChordNotesFollowTheirHeadAndTheMeasureIsClosedWithRests) {
    ConversionTiming t = sixteenths();
    Voices voices;
    voices[1].spans = {note(0, 120, 64), note(0, 120, 60)};
    insertMeasureMarkers(voices, 2, std::span(kFourFour, 1), t);
    spellRhythms(voices, 2, std::span(kFourFour, 1), t);
    EXPECT_EQ(dump(voices[1].spans),
              "| 0-384 m0\n"
              "n 0-96 k64 v100 c4 t\n"
              "n 0-96 k60 v100 c-4 t\n"
              "n 96-120 k64 v85 c6\n"
              "n 96-120 k60 v85 c-6\n"
              "r 120-312 c3\n"
              "r 312-384 c5.\n"
              "| 384-768 m1\n");
    EXPECT_EQ(voices[1].spans[1].stemFlags, kStemDown);
    EXPECT_TRUE(voices[0].spans.size() == 2u);  // an empty voice gets no rests here
}

TEST(BeamMeasure, EighthsBeamInPairsOfBeats) {
    ConversionTiming t = sixteenths();
    SpanList spans;
    for (int i = 0; i < 8; ++i) {
        NoteSpan n = note(i * 48, i * 48 + 48, 60);
        n.valueCode = 5;
        n.stemFlags = kStemUp | kStemFlagged;
        spans.push_back(n);
    }
    beamMeasure(spans, kFourFour[0], 0, t);
    std::string beams;
    for (const auto& s : spans) beams += std::to_string(s.beamsLeft) + std::to_string(s.beamsRight) + " ";
    EXPECT_EQ(beams, "01 11 11 10 01 11 11 10 ");
    EXPECT_EQ(spans[0].stemFlags, kStemUp | kStemBeamed);
}

}  // namespace
}  // namespace conversion::midi_to_score
