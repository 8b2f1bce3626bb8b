// The measure map and the conductor track's tempo, time and key signatures that build it.
#include <gtest/gtest.h>

#include "midi/objects/measure_map.h"
#include "midi/objects/midi_sequence.h"
#include "midi_fixture.h"

namespace midi::testing_midi {
namespace {

CMeasureRecord measure(std::int32_t start, std::int32_t length) {
    CMeasureRecord r;
    r.start = start;
    r.length = length;
    r.numerator = 4;
    return r;
}

TEST(MeasureMap, FindMeasureBoundaries) {
    CMeasureMap map;
    EXPECT_EQ(map.FindMeasure(0), -1);  // empty
    for (int i = 0; i < 3; ++i) map.SetRecord(measure(i * 384, 384), -1);
    struct Case {
        std::int32_t tick;
        int from;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 0},    {383, 0, 0},  {384, 0, 1},    // a measure's end belongs to the next one
        {1151, 0, 2}, {1152, 0, -1}, {-1, 0, -1},  // past the last, before the first
        {100, 1, -1},                              // before the measure searched from
        {800, 3, -1},                              // from at the count
    };
    for (const Case& c : cases) EXPECT_EQ(map.FindMeasure(c.tick, c.from), c.expected) << c.tick << " from " << c.from;
}

TEST(MeasureMap, GetMeasureOutOfRangeAnswersTheSharedRecord) {
    CMeasureMap map;
    const CMeasureRecord& defaults = map.GetMeasure(-1);
    EXPECT_EQ(defaults.start, kNoTime);
    EXPECT_EQ(defaults.length, 96);
    EXPECT_EQ(defaults.tickRate, 192);
    EXPECT_EQ(defaults.numerator, 3);

    map.SetRecord(measure(0, 384), -1);
    map.SetRecord(measure(384, 200), -1);
    EXPECT_EQ(map.GetMeasure(1).length, 200);
    EXPECT_EQ(map.GetMeasure(7).length, 200);  // the last record copied
    {
        MeasureMapLock lock(map);
        EXPECT_EQ(&map.GetMeasure(0), map.MeasureAt(0));  // locked: the record itself
    }
}

TEST(MeasureMap, ExtendToTick) {
    CMeasureMap map;
    CMeasureRecord first = measure(0, 384);
    first.flags = CMeasureRecord::kRepeatEnd;
    map.SetRecord(first, -1);
    map.ExtendToTick(0);  // at the last measure's start: nothing appended
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.GetMapEndTick(), 384);
    map.ExtendToTick(100);  // inside the last measure: exactly one more
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.GetMeasureStart(1), 384);
    EXPECT_EQ(map.GetMeasure(1).flags, 0) << "appended measures carry no repeats";
    map.ExtendToTick(1000);  // until the last measure starts at or after the tick
    EXPECT_EQ(map.GetCount(), 4);
    EXPECT_EQ(map.GetMapEndTick(), 1536);
    map.ExtendToCount(2);  // holds more already: nothing
    EXPECT_EQ(map.GetCount(), 4);
    map.TruncateTo(1);
    EXPECT_EQ(map.GetCount(), 1);
}

class SequenceTiming : public MidiDocTest {
protected:
    SequenceTiming() { seq().InitNew(); }
    const CMeasureMap& map() { return doc.GetMeasureMap(); }
};

TEST_F(SequenceTiming, NewSequenceHasOffsetTempoAndMeter) {
    // Each insertion goes before the events of its tick.
    EXPECT_EQ(dumpTrack(*seq().GetTrack(0)), "meta88@0 meta81@0 meta84@0 meta89@0 eot@0 ");
    EXPECT_EQ(seq().GetTempoAt(0), 500000);
    EXPECT_EQ(seq().GetTimeSignatureAt(0), (TimeSignature{4, 2, 96, 8}));
    ASSERT_GT(map().GetCount(), 0);
    EXPECT_EQ(map().GetMeasureLength(0), 384);
    EXPECT_EQ(map().GetMeasure(0).tickRate, 192);
    EXPECT_GE(map().GetMapEndTick(), 10000) << "the map reaches past the document's length";
}

TEST_F(SequenceTiming, TempoZeroReplacesTheTempoOfItsTick) {
    seq().InsertTempo(250000, 0);
    seq().InsertTempo(0, 0);
    int tempos = 0;
    const CEventList& list = seq().GetTrack(0)->GetEvents();
    for (ListKey k = list.GetFirstKey(); k != kNoKey;)
        tempos += static_cast<CMidiEvent*>(list.StepEvent(k, true))->IsMetaType(CMidiMetaEvent::kTempo);
    EXPECT_EQ(tempos, 1);
    EXPECT_EQ(seq().GetTempoAt(0), 500000);
    EXPECT_EQ(seq().InsertTempo(1 << 24, 0), kNoKey) << "a tempo must fit 3 bytes";
}

TEST_F(SequenceTiming, ChangesTakeEffectAtTheNextBarLine) {
    seq().InsertTimeSignature(3, 2, 0, 0, 100);   // 3/4 inside the first 4/4 measure
    seq().InsertTempo(250000, 900);                // twice as fast inside the third measure
    seq().GetTrack(0)->InsertKeySignature(-3, true, 10);
    EXPECT_EQ(map().GetMeasureLength(0), 384);
    EXPECT_EQ(map().GetMeasureStart(1), 384);
    EXPECT_EQ(map().GetMeasureLength(1), 288);
    EXPECT_EQ(map().GetNumerator(1), 3);
    EXPECT_EQ(map().GetMeasure(1).key, -3);
    EXPECT_TRUE(map().GetMeasure(1).IsMinor());
    EXPECT_EQ(map().GetMeasure(2).tickRate, 192);
    EXPECT_EQ(map().GetMeasure(3).tickRate, 384);
    EXPECT_EQ(seq().GetTrack(0)->GetKeySignatureAt(5), (std::pair<int, bool>{0, false}));
    EXPECT_EQ(seq().GetTrack(0)->GetKeySignatureAt(10), (std::pair<int, bool>{-3, true}));
}

TEST_F(SequenceTiming, KeySignatureBeforeTheFirstIsC) {
    CMidiTrack& track = emptyTrack(5);
    EXPECT_EQ(track.GetKeySignatureAt(1000), (std::pair<int, bool>{0, false}));
}

// Meters that would make measures of no length, read from a file or edited in a column, still
// give a map whose size stays bounded.
TEST_F(SequenceTiming, DamagedMetersKeepTheMapBounded) {
    CMidiTrack& conductor = *seq().GetTrack(0);
    const std::uint8_t zero[4] = {0, 2, 24, 8};    // no beats
    const std::uint8_t huge[4] = {1, 60, 24, 8};   // a denominator of 2^60
    const std::uint8_t tiny[4] = {1, 6, 24, 8};    // 6-tick measures
    for (const std::uint8_t* data : {zero, huge, tiny}) {
        CMidiMetaEvent meter(CMidiMetaEvent::kTimeSignature, std::span(data, 4));
        meter.SetTime(0);
        meter.InsertIntoTrack(conductor, true, true, kOpenKey, false, false);
        doc.SetMidiDocLength(100'000'000);
        doc.RebuildMeasureMap();
        EXPECT_GT(map().GetCount(), 0);
        EXPECT_LE(map().GetCount(), CMeasureMap::kMaxMeasures);
        EXPECT_GE(map().GetMapEndTick(), 100'000'000);
        EXPECT_GE(map().FindMeasure(99'999'999), 0);
    }
}

// The map's size follows the events: music keeps its meter's measures however long it plays, while
// one far event (a damaged or hostile file) gets a small map of longer measures.
TEST_F(SequenceTiming, MapSizeFollowsTheEvents) {
    CMidiTrack& track = emptyTrack();
    constexpr int kMeasures = 3000;  // 4/4 measures of 384 ticks, a note in each
    for (int m = 0; m < kMeasures; ++m) addNote(track, m * 384, 192);
    doc.SetMidiDocLength(kMeasures * 384);
    doc.RebuildMeasureMap();
    EXPECT_GE(map().GetCount(), kMeasures);
    EXPECT_EQ(map().GetMeasureLength(kMeasures - 1), 384);

    CMidDoc sparse;
    sparse.GetSequence().InitNew();
    const int n = sparse.GetSequence().AddTrack(false, kNoTrack, false, false);
    addNote(*sparse.GetSequence().GetTrack(n), 200'000'000, 96);
    sparse.SetMidiDocLength(200'000'096);
    sparse.RebuildMeasureMap();
    const CMeasureMap& far = sparse.GetMeasureMap();
    EXPECT_LE(far.GetCount(), 1100);
    EXPECT_GE(far.FindMeasure(200'000'050), 0) << "every tick still lies in a measure";
}

TEST_F(SequenceTiming, ApplyTimingAtSetsCurrentValues) {
    seq().InsertTempo(250000, 384);
    seq().InsertTimeSignature(6, 3, 0, 0, 384);
    seq().ApplyTimingAt(400, 0, 0, 0);
    EXPECT_EQ(doc.GetTickRate(), 384);
    EXPECT_EQ(doc.GetNumerator(), 6);
    EXPECT_EQ(doc.GetPower(), 3);
    EXPECT_EQ(doc.GetInitialTickRate(), 192) << "only tick 0 sets the initial values";
}

// In a document made from a score, a tempo marker stands for the tempo before it scaled by its
// percentage.
TEST_F(SequenceTiming, RelativeTempoMarkerResolvesToThePercentage) {
    FakeScoreLink link;
    doc.SetScoreLink(&link);
    const ListKey key = seq().InsertTempo(CMidiMetaEvent::kRelativeTempoMarker, 384, true, true, kOpenKey, 50);
    const auto* marker = seq().GetTrack(0)->GetEventAt(key)->AsMetaEvent();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetResolvedTempo(), 1000000);
    EXPECT_EQ(marker->GetShortMessage(), 0x89000000u | 1000000u);
    EXPECT_EQ(seq().GetTempoAt(500), 500000) << "markers are not tempos of their own";
    EXPECT_EQ(map().GetMeasure(1).tickRate, 96);
    doc.SetScoreLink(nullptr);
}

}  // namespace
}  // namespace midi::testing_midi
