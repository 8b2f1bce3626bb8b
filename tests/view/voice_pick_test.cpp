// The voice pick: a press in voice-pick mode gives the symbol under it the current voice, as one
// undo step; a tie passes the voice on to the stems it joins.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/area_selection.h"
#include "store/byte_fields.h"
#include "store/stream_steps.h"
#include "view/click_fixture.h"
#include "view/palette_commands.h"
#include "view/voice_pick.h"

namespace view {
namespace {

using namespace edit_mode;

// Every test starts from one staff holding a clef and two tied quarters with a slur and a hairpin.
// The symbols are placed while the palette still inserts; only then does SetUp switch to
// voice-pick mode, as the tests' presses need. The helpers fetch the staff block anew on each call
// and work with byte offsets into it, so no test keeps a reference across an edit.
class VoicePick : public ClickFixture {
public:
    void SetUp() override {
        ClickFixture::SetUp();
        choose({kTrebleClef});
        ASSERT_EQ(click(at(0.005, 132)), kClickWider);
        // Two quarters of one pitch, tied, under a slur and over a hairpin.
        choose({kNote1_4});
        for (double a : {0.3, 0.5}) ASSERT_EQ(click(at(a, 132)), kClickSystem);
        choose({16414});
        ASSERT_GT(click(at(0.3, 132)), 0);
        choose({16436});
        ASSERT_GT(drag(at(0.28, 142), at(0.52, 140)), 0);
        choose({16504});
        ASSERT_GT(drag(at(0.28, 122), at(0.52, 120)), 0);
        palette.ReleaseButtons(true);
        palette.SetEditMode(kModeMask, kVoicePick);
    }
    void TearDown() override { palette.SetEditMode(kModeMask, kInsert); }

    store::StaffBlockRef block() {
        at(0.5, 132);
        return model().GetRowStaffBlock(0);
    }
    // Walks the records from offset 0 until nextRecord answers a negative offset, so the result is
    // in block order. The array reference admits only four-letter tags plus the terminator.
    // Callers index with at(), which throws when no such record exists.
    std::vector<int> offsetsOf(const char (&tag)[5]) {
        store::StaffBlockRef b = block();
        std::vector<int> out;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord(tag)) out.push_back(off);
        return out;
    }
    // A page point whose hit test answers the record (what a user sees on top there).
    platform::Point pointOn(int offset) {
        // The box is relative to the staff origin, which is added to get page points. The scan
        // goes row by row and takes the first point where no other record wins the hit test, since
        // the spanners' boxes may overlap their neighbours.
        const store::ShortRect box = store::loadShortRect(block().record(offset) + 8);
        platform::Point origin;
        model().GetStaffOrigin(origin, 0);
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x) {
                platform::Point p{origin.x + x, origin.y + y};
                // The hit test gets a copy, so p is returned unchanged whatever the call does to
                // its argument.
                platform::Point local = p;
                if (model::RecordAtPoint(model(), 0, local) == offset) return p;
            }
        ADD_FAILURE() << "no free point on record " << offset;
        return origin;
    }
    MouseAnswer press(platform::Point p) { return ScoreMouseController(model(), palette).Press(1, p, {}, zoom); }
    // The voice sits in the low four bits of byte 19 and counts from zero: m_nVoice 4 reads back
    // as 3. The mask keeps the upper bits out of the comparison.
    int stemVoice(int offset) { return block().record(offset)[19] & 0x0F; }
    // Read as a signed 16-bit value because -1 stands for all voices; a particular voice counts
    // from zero, as in stems.
    int spannerVoice(int offset) { return store::loadI16(block().record(offset) + 20); }
};

// References to arrays rather than pointers, because offsetsOf accepts only a char array of
// exactly five.
struct SpannerCase {
    const char (&begin)[5];
    const char (&end)[5];
};

TEST_F(VoicePick, EverySpannerTakesTheVoiceInBothRecordsAsOneUndoStep) {
    for (const SpannerCase c : {SpannerCase{"slur", "slu-"}, SpannerCase{"dyna", "dyn-"}, SpannerCase{"tieb", "tie-"}}) {
        SCOPED_TRACE(c.begin);
        const auto before = staffBytes(at(0.5, 132));
        // Both offsets are used again after each press, which holds only while a press rewrites
        // fields and does not move records.
        const int begin = offsetsOf(c.begin).at(0), end = offsetsOf(c.end).at(0);
        model().m_nVoice = 3;
        const MouseAnswer a = press(pointOn(begin));
        EXPECT_TRUE(a.edited);
        EXPECT_EQ(a.kind, MouseAnswer::kRedraw);
        EXPECT_EQ(spannerVoice(begin), 2);
        EXPECT_EQ(spannerVoice(end), 2);
        // No particular voice: the spanner plays for all of them.
        model().m_nVoice = 5;
        EXPECT_TRUE(press(pointOn(begin)).edited);
        EXPECT_EQ(spannerVoice(begin), -1);
        EXPECT_EQ(spannerVoice(end), -1);
        // Two presses, two undos. If a press recorded its begin and end records as separate steps,
        // two undos would take back only the second press and the bytes would differ. The undos
        // also give the next case the same starting block.
        doc.OnEditUndo();
        doc.OnEditUndo();
        EXPECT_EQ(staffBytes(at(0.5, 132)), before);
    }
}

TEST_F(VoicePick, AStemTakesTheVoiceAndNoVoiceLeavesItAlone) {
    // The second stem is pressed so that the first can show below that its neighbour stays as it
    // was.
    const int stem = offsetsOf("stem").at(1);
    const int old = stemVoice(stem);
    const auto before = staffBytes(at(0.5, 132));
    model().m_nVoice = 5;
    EXPECT_FALSE(press(pointOn(stem)).edited);
    EXPECT_EQ(staffBytes(at(0.5, 132)), before);
    // Picks a voice that differs from the present one: a stored 3 gets m_nVoice 1 (stored 0),
    // anything else gets 4 (stored 3). The press therefore has a real change to make.
    model().m_nVoice = old == 3 ? 1 : 4;
    EXPECT_TRUE(press(pointOn(stem)).edited);
    EXPECT_EQ(stemVoice(stem), model().m_nVoice - 1);
    EXPECT_EQ(stemVoice(offsetsOf("stem").at(0)), old);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(at(0.5, 132)), before);
}

TEST_F(VoicePick, ATieGivesTheVoiceToTheStemsItJoins) {
    model().m_nVoice = 4;
    EXPECT_TRUE(press(pointOn(offsetsOf("tieb").at(0))).edited);
    for (int stem : offsetsOf("stem")) EXPECT_EQ(stemVoice(stem), 3) << stem;
}

// Voice 2 is a particular voice, so a refusal here comes from what lies under the pointer. The
// dump covers the whole score, not just the staff.
TEST_F(VoicePick, EmptyPaperAndOtherSymbolsChangeNothing) {
    const std::string score = store::dump(*model().GetContext());
    model().m_nVoice = 2;
    EXPECT_FALSE(press(at(0.9, 140)).edited);
    EXPECT_FALSE(press(pointOn(offsetsOf("clef").at(0))).edited);
    EXPECT_EQ(store::dump(*model().GetContext()), score);
}

}  // namespace
}  // namespace view
