// What the score-to-MIDI creation writes back into the stems: each stem's voice becomes the lane
// it plays in, and its beam nibbles follow the beam groups of that lane. The notes and their
// times stay what they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/beam_groups.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/playback_options.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "model/layout/layout_hooks.h"
#include "model/model_hooks.h"
#include "model/score_model.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/spanners.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"

namespace conversion {
namespace {

using store::testing::ScoreFixture;
using store::testing::TestStem;

using store::kEditRow;
constexpr std::uint8_t kUp = store::StemRec::kUp;
constexpr std::uint8_t kDown = store::StemRec::kDown;
const store::ShortRect kHigh{0, 10, 8, 40};
const store::ShortRect kLow{0, 60, 8, 90};

class StemWriteBack : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlaybackOptions();
        f.build(1, 1, 1, 1);
        f.selectStaff(kEditRow, 0, 0, 0, 0);
    }
    void TearDown() override { RemoveAllLinkedMidiDocs(); }
    store::StaffBlockRef block() { return f.staff(kEditRow); }
    store::StemRec stem(int offset) { return store::StemRec(block().record(offset)); }
    void make() {
        if (!FindLinkedMidiDoc(f.ctx, f.header)) {
            ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
        }
        ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    }
    // The stems of the staff in stream order.
    std::vector<int> stems() {
        std::vector<int> out;
        for (int off = 0;;) {
            std::uint8_t* r = store::StepRecordInBlock(block(), off);
            if (!r) break;
            if (store::loadTag(r) == store::tagWord("stem")) out.push_back(static_cast<int>(r - block().record(0)));
        }
        return out;
    }
    // Every note: "key@start+length/voice".
    std::string notes() {
        const midi::CMidiSequence& seq = FindLinkedMidiDoc(f.ctx, f.header)->GetSequence();
        std::string s;
        for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
            const midi::CMidiTrack* track = seq.GetTrack(t);
            for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k)) {
                const midi::CMidiEvent* e = track->GetEventAt(k);
                if (!e->IsNoteOn()) continue;
                s += (s.empty() ? "" : " ") + std::to_string(e->GetNoteKey()) + "@" + std::to_string(e->GetOwnTime()) +
                     "+" + std::to_string(e->GetDuration()) + "/" + std::to_string(e->GetVoice());
            }
        }
        return s;
    }
    // A beam record after the stem (records after later stems first, so offsets hold).
    void beam(int stemOffset, bool first, int id, int count, int index) {
        const store::TagWord tag = first ? store::tagWord("beam") : store::tagWord("bea~");
        const int r = f.insertAfter(kEditRow, stemOffset, store::RecordTypeIndexOfTag(tag));
        if (first) {
            store::BeamRec(block().record(r)).setLinkId(static_cast<std::uint16_t>(id));
            store::BeamRec(block().record(r)).setStemCount(static_cast<std::uint8_t>(count));
        } else {
            store::BeamContRec(block().record(r)).setLinkId(static_cast<std::uint16_t>(id));
            store::BeamContRec(block().record(r)).setStemCount(static_cast<std::uint8_t>(count));
            store::BeamContRec(block().record(r)).setStemIndex(static_cast<std::uint8_t>(index));
        }
    }
    void barLine(int x) {
        const int offset = f.insertAt(kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord("barl")));
        store::BarLineRec(block().record(offset)).setStyle(1);
    }
    void beamed(int stemOffset, std::uint8_t levels) {
        stem(stemOffset).setStemFlags(std::uint8_t(stem(stemOffset).stemFlags() | store::StemRec::kBeamed));
        stem(stemOffset).setBeamLevels(levels);
    }

    ScoreFixture f;
};

// A page read from an image writes every stem in the first voice: the lanes tell the voices
// apart by their sides, and the stems then carry the voice they play in. A user's voice stays.
TEST_F(StemWriteBack, EachStemTakesTheVoiceOfItsLane) {
    f.addColumn(kEditRow, 400, {TestStem{kUp, kHigh, {134}, 4}, TestStem{kDown, kLow, {128}, 3}});
    f.addColumn(kEditRow, 500, {TestStem{kUp, kHigh, {135}, 4}});
    f.addColumn(kEditRow, 600, {TestStem{kDown, kLow, {127}, 4}, TestStem{kUp, kHigh, {136}, 4}});
    const int user = f.addColumn(kEditRow, 700, {TestStem{kUp, kHigh, {133}, 4}}) + store::ColumnRec::kLength;
    store::ChangeRecordVoice(block(), block().record(user), 0x42);
    const std::vector<int> s = stems();
    ASSERT_EQ(s.size(), 6u);
    const std::int16_t before[4] = {block().stemsOfVoice(0), block().stemsOfVoice(1), block().stemsOfVoice(2),
                                    block().stemsOfVoice(3)};
    ASSERT_EQ(before[0], 5);

    make();
    const std::string played = "74@0+96/0 64@0+192/1 76@96+96/0 62@192+96/1 77@192+96/0 72@288+96/2";
    EXPECT_EQ(notes(), played);
    const int voices[6] = {0, 1, 0, 1, 0, 0x42};
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(stem(s[k]).voiceByte(), voices[k]) << "stem " << k;
    EXPECT_EQ(block().stemsOfVoice(0), 3);
    EXPECT_EQ(block().stemsOfVoice(1), 2);
    EXPECT_EQ(block().stemsOfVoice(2), 1);

    // Made again, the voices written decide the same lanes: nothing moves.
    make();
    EXPECT_EQ(notes(), played);
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(stem(s[k]).voiceByte(), voices[k]) << "stem " << k;
}

// The nibbles follow the groups of the lane: a sixteenth after an eighth shares one beam with it
// and two with the sixteenth after it; a stem that claims a beam but stands in no group loses it
// and draws its flag. A group of like values keeps its nibbles.
TEST_F(StemWriteBack, BeamNibblesFollowTheLanesGroups) {
    f.addColumn(kEditRow, 400, {TestStem{kUp, kHigh, {134}, 5}});
    f.addColumn(kEditRow, 450, {TestStem{kUp, kHigh, {135}, 6}});
    f.addColumn(kEditRow, 500, {TestStem{kUp, kHigh, {136}, 6}});
    f.addColumn(kEditRow, 550, {TestStem{kUp, kHigh, {134}, 5}});
    f.addColumn(kEditRow, 600, {TestStem{kUp, kHigh, {133}, 5}});
    f.addColumn(kEditRow, 650, {TestStem{kUp, kHigh, {132}, 5}});
    std::vector<int> s = stems();
    ASSERT_EQ(s.size(), 6u);
    beam(s[5], false, 8, 2, 1);
    beam(s[4], true, 8, 2, 0);
    beam(s[3], true, 9, 1, 0);
    beam(s[2], false, 7, 3, 2);
    beam(s[1], false, 7, 3, 1);
    beam(s[0], true, 7, 3, 0);
    s = stems();
    const std::uint8_t written[6] = {0x01, 0x22, 0x20, 0x00, 0x01, 0x10};
    for (std::size_t k = 0; k < s.size(); ++k) beamed(s[k], written[k]);

    make();
    const std::string played = "74@0+48/0 76@48+24/0 77@72+24/0 74@96+48/0 72@144+48/0 71@192+48/0";
    EXPECT_EQ(notes(), played);
    const std::uint8_t levels[6] = {0x01, 0x12, 0x20, 0x00, 0x01, 0x10};
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(stem(s[k]).beamLevels(), levels[k]) << "stem " << k;
    EXPECT_FALSE(stem(s[3]).isBeamed());
    EXPECT_TRUE(stem(s[3]).stemFlags() & store::StemRec::kHasFlag);
    EXPECT_TRUE(stem(s[2]).isBeamed());
    // Without an engine no column is laid out, and no mark is left in the records.
    EXPECT_EQ(MarkedStemCount(), 0);
    for (const int o : s) EXPECT_EQ(block().record(o)[5] & 0x10, 0) << o;

    make();
    EXPECT_EQ(notes(), played);
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(stem(s[k]).beamLevels(), levels[k]) << "stem " << k;
}

// A "bea~" after a stem that no beam reaches: the stem stands in no group of its voice, opens
// one of its own and gets a "beam" with a new id. The staff is read again after the records
// moved, so every note still leads to its own head.
TEST_F(StemWriteBack, BeamRecordsAreRewrittenToTheLanesGroups) {
    f.addColumn(kEditRow, 400, {TestStem{kUp, kHigh, {134}, 4}});
    f.addColumn(kEditRow, 500, {TestStem{kUp, kHigh, {135}, 5}});
    std::vector<int> s = stems();
    beam(s[1], false, 7, 2, 1);
    s = stems();
    beamed(s[1], 0x10);
    // What follows each stem: "tag id count" of its beam record.
    const auto beamOf = [&](int k) -> std::string {
        const std::vector<int> now = stems();
        const std::uint8_t* r = block().record(now[static_cast<std::size_t>(k)] + store::StemRec::kLength);
        if (store::loadTag(r) == store::tagWord("beam"))
            return "beam " + std::to_string(store::loadU16(r + 16)) + " " + std::to_string(r[18]);
        if (store::loadTag(r) == store::tagWord("bea~"))
            return "bea~ " + std::to_string(store::loadU16(r + 8)) + " " + std::to_string(r[10]);
        return "none";
    };
    ASSERT_EQ(beamOf(1), "bea~ 7 2");

    make();
    // The eighth is a voice of its own: it waits for the quarter.
    const std::string played = "74@0+96/0 76@96+48/1";
    EXPECT_EQ(notes(), played);
    const std::string own = beamOf(1);
    EXPECT_EQ(own.substr(0, 5), "beam ");
    EXPECT_NE(own, "beam 7 1");
    EXPECT_EQ(own.substr(own.size() - 2), " 1");
    EXPECT_EQ(stem(stems()[1]).beamLevels(), 0x10);
    const midi::CMidiSequence& seq = FindLinkedMidiDoc(f.ctx, f.header)->GetSequence();
    const midi::CMidiTrack* track = seq.GetTrack(1);
    int heads = 0;
    for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k)) {
        const midi::CMidiEvent* e = track->GetEventAt(k);
        if (!e->IsNoteOn()) continue;
        ++heads;
        EXPECT_EQ(store::loadTag(block().record(e->GetScoreRecordOffset())), store::tagWord("not~"));
    }
    EXPECT_EQ(heads, 2);

    // Made again, the records already agree: nothing moves.
    const std::string tags = f.tags(kEditRow);
    make();
    EXPECT_EQ(notes(), played);
    EXPECT_EQ(beamOf(1), own);
    EXPECT_EQ(f.tags(kEditRow), tags);
}

// Beams written when a bar line closes the measure may grow a full staff block, which moves it:
// the reading goes on from the moved block (under ASan a stale pointer is a use after free) and
// plays every note once, the staff read again with its new records.
TEST_F(StemWriteBack, BeamRecordsThatGrowAFullBlockAtABarLineAreReadFromTheMovedBlock) {
    f.addColumn(kEditRow, 400, {TestStem{kUp, kHigh, {134}, 5}});
    f.addColumn(kEditRow, 450, {TestStem{kUp, kHigh, {135}, 5}});
    barLine(600);
    // Quarters after the bar line, then records that play nothing, until the next insertion has
    // to grow the block.
    constexpr int kQuarterBytes = store::ColumnRec::kLength + store::StemRec::kLength + store::NoteRec::kLength;
    int fillers = 0;
    while (block().freeBytes() >= store::kGrowthReserve + kQuarterBytes)
        f.addColumn(kEditRow, 700 + 40 * fillers++, {TestStem{kUp, kHigh, {132}, 4}});
    while (block().freeBytes() >= store::kGrowthReserve) f.insertAt(kEditRow, 2300, store::kTypeStdr);
    const int allocated = block().allocatedSize();
    std::vector<int> s = stems();
    // Beamed by their nibbles, with no beam records: the creation writes them.
    beamed(s[0], 0x01);
    beamed(s[1], 0x10);

    make();
    EXPECT_GT(block().allocatedSize(), allocated);
    s = stems();
    EXPECT_EQ(store::loadTag(block().record(s[0] + store::StemRec::kLength)), store::tagWord("beam"));
    EXPECT_EQ(store::loadTag(block().record(s[1] + store::StemRec::kLength)), store::tagWord("bea~"));
    std::string played = "74@0+48/0 76@48+48/0";
    for (int k = 0; k < fillers; ++k) played += " 71@" + std::to_string(384 + 96 * k) + "+96/0";
    EXPECT_EQ(notes(), played);
}

// A patch of one measure holds the link offsets of measures it does not remake: when its reading
// has to move beam records it leaves the work to a whole creation, which finds them in place.
TEST_F(StemWriteBack, APatchThatMovesBeamRecordsLeavesTheWorkToAWholeCreation) {
    f.addColumn(kEditRow, 400, {TestStem{kUp, kHigh, {134}, 5}});
    f.addColumn(kEditRow, 500, {TestStem{kUp, kHigh, {135}, 5}});
    barLine(600);
    f.addColumn(kEditRow, 700, {TestStem{kUp, kHigh, {133}, 4}});
    barLine(800);
    f.addColumn(kEditRow, 900, {TestStem{kUp, kHigh, {132}, 4}});
    barLine(1000);
    const int last = f.addColumn(kEditRow, 1100, {TestStem{kUp, kHigh, {131}, 4}});
    std::vector<int> s = stems();
    beam(s[1], false, 7, 2, 1);
    beam(s[0], true, 7, 2, 0);
    s = stems();
    beamed(s[0], 0x01);
    beamed(s[1], 0x10);
    make();
    const std::string played = "74@0+48/0 76@48+48/0 72@384+96/0 71@768+96/0 69@1152+96/0";
    ASSERT_EQ(notes(), played);

    // An edit takes the first measure's 'beam' away and leaves its stems beamed; then the last
    // measure is patched. Its reading puts the 'beam' back, moving the first measure's records
    // under events the patch would keep.
    ASSERT_EQ(store::RemoveStemAttachment(*f.ctx, kEditRow, s[0], s[0] + store::StemRec::kLength), 1);
    beamed(s[0], 0x01);
    const int moved = last - store::BeamRec::kLength;
    EXPECT_EQ(PatchMidiOfMeasure(*f.ctx, kEditRow, moved), 0);
    EXPECT_EQ(store::loadTag(block().record(s[0] + store::StemRec::kLength)), store::tagWord("beam"));
    make();
    EXPECT_EQ(notes(), played);
    const midi::CMidiTrack* track = FindLinkedMidiDoc(f.ctx, f.header)->GetSequence().GetTrack(1);
    for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k)) {
        const midi::CMidiEvent* e = track->GetEventAt(k);
        if (!e->IsNoteOn()) continue;
        EXPECT_EQ(store::loadTag(block().record(e->GetScoreRecordOffset())), store::tagWord("not~"));
    }
}

// The document registry of a running program, reduced to the engine of the test's score.
class OneEngine : public model::NullLayoutServices {
public:
    explicit OneEngine(model::ScoreModel& engine) : m_engine(engine) { m_previous = model::installLayoutServices(this); }
    ~OneEngine() override { model::installLayoutServices(m_previous); }
    model::ScoreModel* FindScoreModel(store::ScoreContext* context) override {
        return context == m_engine.GetContext() ? &m_engine : nullptr;
    }

private:
    model::ScoreModel& m_engine;
    model::LayoutServices* m_previous = nullptr;
};

// With the score's engine at hand, a group whose nibbles the creation changed is laid out again
// (its stems and beam take their places anew); a group whose nibbles stand is left as it is.
TEST_F(StemWriteBack, AGroupWhoseNibblesChangedIsLaidOutAgain) {
    for (const bool mixed : {true, false}) {
        SCOPED_TRACE(mixed ? "eighth and two sixteenths" : "three eighths");
        ScoreFixture g;
        g.build(1, 1, 1, 1);
        g.selectStaff(kEditRow, 0, 0, 0, 0);
        const int code = mixed ? 6 : 5;
        g.addColumn(kEditRow, 400, {TestStem{kUp, kHigh, {134}, 5}});
        g.addColumn(kEditRow, 450, {TestStem{kUp, kHigh, {135}, static_cast<std::uint8_t>(code)}});
        g.addColumn(kEditRow, 500, {TestStem{kUp, kHigh, {136}, static_cast<std::uint8_t>(code)}});
        const auto stemsOf = [&] {
            std::vector<int> out;
            for (int off = 0;;) {
                std::uint8_t* r = store::StepRecordInBlock(g.staff(kEditRow), off);
                if (!r) break;
                if (store::loadTag(r) == store::tagWord("stem")) out.push_back(static_cast<int>(r - g.staff(kEditRow).record(0)));
            }
            return out;
        };
        std::vector<int> s = stemsOf();
        ASSERT_EQ(s.size(), 3u);
        const auto attach = [&](int stemOffset, bool first, int index) {
            const store::TagWord tag = first ? store::tagWord("beam") : store::tagWord("bea~");
            const int r = g.insertAfter(kEditRow, stemOffset, store::RecordTypeIndexOfTag(tag));
            if (first) {
                store::BeamRec(g.staff(kEditRow).record(r)).setLinkId(7);
                store::BeamRec(g.staff(kEditRow).record(r)).setStemCount(3);
                store::BeamRec(g.staff(kEditRow).record(r)).setLevelSlope(static_cast<std::uint8_t>(code - 3));
            } else {
                store::BeamContRec(g.staff(kEditRow).record(r)).setLinkId(7);
                store::BeamContRec(g.staff(kEditRow).record(r)).setStemCount(3);
                store::BeamContRec(g.staff(kEditRow).record(r)).setStemIndex(static_cast<std::uint8_t>(index));
            }
        };
        attach(s[2], false, 2);
        attach(s[1], false, 1);
        attach(s[0], true, 0);
        s = stemsOf();
        const int middle = mixed ? 0x22 : 0x11;
        const std::uint8_t levels[3] = {0x01, std::uint8_t(middle), std::uint8_t(mixed ? 0x20 : 0x10)};
        for (int k = 0; k < 3; ++k) {
            store::StemRec st(g.staff(kEditRow).record(s[static_cast<std::size_t>(k)]));
            st.setStemFlags(std::uint8_t(st.stemFlags() | store::StemRec::kBeamed));
            st.setBeamLevels(levels[k]);
        }
        // What a layout of the group writes: the stems' boxes and the beam's line and heights.
        const auto geometry = [&] {
            std::vector<std::uint8_t> bytes;
            const store::StaffBlockRef b = g.staff(kEditRow);
            for (const int o : s) {
                const std::uint8_t* st = b.record(o);
                bytes.insert(bytes.end(), st + 8, st + 16);
                if (store::loadTag(st + store::StemRec::kLength) == store::tagWord("beam"))
                    bytes.insert(bytes.end(), st + store::StemRec::kLength + 8, st + store::StemRec::kLength + 24);
            }
            return bytes;
        };
        const std::vector<std::uint8_t> before = geometry();

        model::ModelHooks* previous = model::installModelHooks(nullptr);
        model::ScoreModel engine(g.header, g.ctx);
        model::installModelHooks(previous);
        const OneEngine registry(engine);
        ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*g.ctx), 1);
        if (mixed) {
            EXPECT_NE(geometry(), before);
        } else {
            EXPECT_EQ(geometry(), before);
        }
        EXPECT_EQ(MarkedStemCount(), 0);
        RemoveAllLinkedMidiDocs();
    }
}

// Once groups cut at bar lines are joined again, the columns whose stems a beam reaches across a
// bar line are laid out anew (their boxes made from their stems); the others stay as they were.
TEST_F(StemWriteBack, ColumnsABeamReachesAcrossABarLineAreLaidOutAgain) {
    const int before = f.addColumn(kEditRow, 400, {TestStem{kUp, kHigh, {134}, 5}});
    const int after = f.addColumn(kEditRow, 700, {TestStem{kUp, kHigh, {135}, 5}});
    const int plain = f.addColumn(kEditRow, 900, {TestStem{kUp, kHigh, {136}, 4}});
    stem(before + store::ColumnRec::kLength).setBeamCut(0x0F);
    stem(after + store::ColumnRec::kLength).setBeamCut(0xF0);
    const store::ShortRect stale{1, 1, 2, 2};
    for (const int c : {before, after, plain}) store::RecordView(block().record(c)).setBox(stale);

    model::ModelHooks* previous = model::installModelHooks(nullptr);
    model::ScoreModel engine(f.header, f.ctx);
    model::installModelHooks(previous);
    EXPECT_EQ(RelayoutBeamedColumns(*f.ctx, kEditRow, engine), 1);
    const store::ShortRect laidOut = store::RecordView(block().record(after)).box();
    EXPECT_NE(laidOut.right, stale.right);
    EXPECT_GT(laidOut.bottom, laidOut.top);
    EXPECT_EQ(store::RecordView(block().record(before)).box().right, stale.right);
    EXPECT_EQ(store::RecordView(block().record(plain)).box().right, stale.right);
}

}  // namespace
}  // namespace conversion
