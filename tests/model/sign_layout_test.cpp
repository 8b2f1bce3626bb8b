// Clef, key- and time-signature boxes from their glyphs at the staff's size, and the engine the
// store's edits reach through a score context.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine_fixture.h"
#include "model/layout/entry_points.h"
#include "model/layout/sign_layout.h"
#include "model/sign_glyphs.h"
#include "model/staff_metrics.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_tree.h"
#include "store/signatures.h"
#include "store/staff_block_editing.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using testing::Document;

// These must be the glyphs the key layout measures with, since the expected boxes below are built
// from their sizes.
constexpr int kSharpGlyph = 31, kFlatGlyph = 35, kNaturalGlyph = 39;

// Lays out records in row 0 of a one-staff score. The metrics are taken once in SetUp, so a test
// that resized the staff would compare against stale numbers.
class SignLayout : public ::testing::Test {
protected:
    // The row has to stand on the staff before the metrics are computed, as they describe the
    // staff the row is on. A zero line spacing would collapse the positions the tests derive from
    // it.
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 1, 1));
        testing::selectStaff(*doc.model, 0, 0, 0, 0);
        m = ComputeStaffMetrics(*doc.model, 0, nullptr);
        ASSERT_GT(m.lineSpacing, 0);
    }
    // Looked up on each call and not kept, because the tests insert and remove records between
    // uses.
    store::StaffBlockRef block() { return doc.model->GetRowStaffBlock(0); }
    std::uint8_t* rec(int off) { return block().record(off); }
    store::ShortRect box(int off) { return store::RecordView(rec(off)).box(); }
    platform::Point glyph(int code) { return GlyphPainter(m).GetGlyphSize(code); }
    // Walks the stream from its first record until nextRecord answers a negative offset. The
    // offsets come out in stream order and hold only until a record is inserted or removed before
    // them.
    std::vector<int> find(const char (&tag)[5]) {
        std::vector<int> out;
        store::StaffBlockRef b = block();
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord(tag)) out.push_back(off);
        return out;
    }
    // A bare key record at staff-relative x with the given cancelled key, key and clef in force.
    int keyRecord(int x, int oldKind, int oldCount, int kind, int count, int clef) {
        // The insertion is given a count of at least 1; a wanted count of 0 is written into the
        // record afterwards. A failed insertion is handed back as a negative offset for the caller
        // to assert on.
        const int off = store::InsertKeySignatureRecord(*doc.ctx, x, kind, count == 0 ? 1 : count);
        if (off < 0) return off;
        std::uint8_t* r = rec(off);
        // Bytes 18 and 19 hold the cancelled key and 20 and 21 the new one, each as kind and
        // count; kind 16 means sharps and 1 flats. Byte 22 is the clef that decides the staff
        // steps.
        r[18] = std::uint8_t(oldKind), r[19] = std::uint8_t(oldCount);
        r[20] = std::uint8_t(kind), r[21] = std::uint8_t(count), r[22] = std::uint8_t(clef);
        return off;
    }

    Document doc;
    StaffMetrics m;
};

TEST_F(SignLayout, ClefBoxesComeFromTheirGlyphsWithRoomForTheOctaveMark) {
    struct Case {
        const char* name;
        int code, glyph, topPercent;
        int octave;   // the small 8: -1 above the clef, 1 below, 0 none
        bool change;  // after an opening clef: drawn small, as its box is
    } cases[] = {
        {"treble", 1, 24, -30, 0, false},    {"bass", 2, 25, 0, 0, false},       {"alto", 4, 26, 0, 0, false},
        {"mezzo-soprano", 3, 26, 25, 0, false}, {"tenor", 5, 26, -25, 0, false}, {"treble 8va", 6, 24, -30, -1, false},
        {"treble 8vb", 7, 24, -30, 1, false}, {"bass 8va", 8, 25, 0, -1, false},  {"bass 8vb", 9, 25, 0, 1, false},
        {"bass clef change", 2, 28, 7, 0, true},
    };
    const int opening = 2 * m.lineSpacing;
    // The 8's height and a tenth of a space between it and the clef.
    const int eight = glyph(glyph::kOctaveMark).y + m.lineSpacing / 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int first = -1;
        // A change needs a clef before it, so a treble clef goes in at the opening first. The bass
        // clef that follows is then expected at the size of glyph 28 in place of 25.
        if (c.change) {
            first = store::InsertClef(*doc.ctx, {m.left + opening, m.top + m.height / 2}, 1);
            ASSERT_GE(first, 0);
        }
        const int x = c.change ? m.width / 2 : opening;
        const int off = store::InsertClef(*doc.ctx, {m.left + x, m.top + m.height / 2}, c.code);
        ASSERT_GE(off, 0);
        ASSERT_EQ(LayoutClefRecord(*doc.model, off, x, 0), off);
        const platform::Point g = glyph(c.glyph);
        // The division truncates toward zero, so negative offsets round differently from positive
        // ones: on a staff 100 high, 25 % gives 2550 / 100 = 25, but -30 % gives -2950 / 100 =
        // -29.
        const int top = (m.height * c.topPercent + 50) / 100;
        const store::ShortRect b = box(off);
        EXPECT_EQ(b.left, x);
        EXPECT_EQ(b.right, x + g.x);
        // An 8 above the clef raises only the top edge, and one below lowers only the bottom edge;
        // left and right stay those of the clef glyph.
        EXPECT_EQ(b.top, top - (c.octave < 0 ? eight : 0));
        EXPECT_EQ(b.bottom, top + g.y + (c.octave > 0 ? eight : 0));
        EXPECT_EQ(store::RecordView(rec(off)).anchorDx(), m.lineThickness);
        // The later record goes first: removing the opening clef before it would shift the offset
        // in off. Both must go so that the next case starts on a staff without clefs.
        ASSERT_GT(store::RemoveRecordAt(block(), off), 0);
        if (first >= 0) {
            ASSERT_GT(store::RemoveRecordAt(block(), first), 0);
        }
    }
    EXPECT_EQ(LayoutClefRecord(*doc.model, find("send")[0], opening, 0), -1) << "no clef there";
}

// Retraces the writing order, naturals first, and compares the box around them. Between keys of
// one kind only the dropped accidentals are cancelled: four sharps down to one gives naturals at
// 133, 137 and 134 and keeps the sharp at 136. A change from sharps to flats cancels every sharp.
TEST_F(SignLayout, KeyBoxesSpanTheCancellingNaturalsAndTheAccidentals) {
    struct Case {
        const char* name;
        int clef, oldKind, oldCount, kind, count;
        std::vector<int> naturals, accidentals;  // staff steps, in writing order
    } cases[] = {
        {"three sharps, treble", 1, 0, 0, 16, 3, {}, {136, 133, 137}},
        {"two flats, bass", 2, 0, 0, 1, 2, {}, {130, 133}},
        {"two sharps, alto", 4, 0, 0, 16, 2, {}, {135, 132}},
        {"three sharps cancelled before one flat", 1, 16, 3, 1, 1, {136, 133, 137}, {132}},
        {"four sharps down to one", 1, 16, 4, 16, 1, {133, 137, 134}, {136}},
        {"two flats cancelled, no key after", 1, 1, 2, 16, 0, {132, 135}, {}},
    };
    const int x = m.width / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int off = keyRecord(x, c.oldKind, c.oldCount, c.kind, c.count, c.clef);
        ASSERT_GE(off, 0);
        ASSERT_EQ(LayoutKeySignatureRecord(*doc.model, off, x, 0), off);
        const platform::Point n = glyph(kNaturalGlyph);
        const bool sharps = c.kind == 16;
        const platform::Point a = glyph(sharps ? kSharpGlyph : kFlatGlyph);
        // A sharp is centred on its step. A flat sits half a line spacing higher: with a height of
        // 50 and a spacing of 25 it is raised by 25 + 12 = 37.
        const int raise = a.y / 2 + (sharps ? 0 : m.lineSpacing / 2);
        // The top and bottom start at the 16-bit extremes so that the first glyph replaces both.
        // The variable at is the left edge of the next glyph, while right is the edge of the last
        // one placed.
        int right = x, top = 0x7FFF, bottom = -0x8000, at = x;
        for (int step : c.naturals) {
            top = std::min(top, m.PositionToY(step, 0) - n.y / 2);
            // Adding the full height to the rounded top keeps odd heights whole: a natural 51 high
            // runs from 25 above its step to 26 below.
            bottom = std::max(bottom, m.PositionToY(step, 0) - n.y / 2 + n.y);
            right = at + n.x;
            // Naturals stand one and a half widths apart, but the last one adds only its own width
            // to the box. With a width of 20, three naturals start at 0, 30 and 60; the box ends
            // at 80 and an accidental would start at 90.
            at += n.x * 3 / 2;
        }
        for (int step : c.accidentals) {
            top = std::min(top, m.PositionToY(step, 0) - raise);
            bottom = std::max(bottom, m.PositionToY(step, 0) - raise + a.y);
            right = at + a.x;
            // Accidentals touch each other with no gap, so their share of the width is the count
            // times one glyph.
            at += a.x;
        }
        const store::ShortRect b = box(off);
        EXPECT_EQ(b.left, x);
        EXPECT_EQ(b.right, right);
        EXPECT_EQ(b.top, top);
        EXPECT_EQ(b.bottom, bottom);
        ASSERT_GT(store::RemoveRecordAt(block(), off), 0);
    }
}

TEST_F(SignLayout, AnEmptyKeyIsOneLineSpacingWideAndTheStaffHigh) {
    const int x = m.width / 2;
    // With nothing to cancel and nothing to write there is no glyph to measure, which is why the
    // box falls back to the staff's own dimensions.
    const int off = keyRecord(x, 16, 0, 16, 0, 1);
    ASSERT_GE(off, 0);
    ASSERT_EQ(LayoutKeySignatureRecord(*doc.model, off, x, 0), off);
    const store::ShortRect b = box(off);
    EXPECT_EQ(b.left, x);
    EXPECT_EQ(b.right, x + m.lineSpacing);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.bottom, m.height);
}

// The store re-places the staff's signatures through the engine it finds for its context: the
// key is as wide as its sharps and the time signature after it stands clear of it.
TEST_F(SignLayout, AKeyInsertedThroughTheStoreClearsTheTimeSignatureAfterIt) {
    const int clef = store::InsertClef(*doc.ctx, {m.left + 2 * m.lineSpacing, m.top + m.height / 2}, 1);
    ASSERT_GE(clef, 0);
    // The clef has to be laid out before its right edge is read, because the next two insertions
    // are placed from that edge.
    ASSERT_EQ(PlaceClefForStore(doc.ctx, clef, 2 * m.lineSpacing, 0), clef);
    const int clefRight = box(clef).right;
    // This call takes a point with the staff's left and top added in, whereas InsertKeySignature
    // below takes an x relative to the staff.
    ASSERT_GE(store::InsertTimeSignatureAllStaves(*doc.ctx, {m.left + clefRight + m.lineSpacing, m.top}, 3, 4, 0), 0);
    // The key goes in one unit past the clef, left of the time signature already standing there,
    // so the latter has to make room for four sharps.
    ASSERT_GE(store::InsertKeySignature(*doc.ctx, clefRight + 1, 16, 4), 0);
    // Searched only after both insertions, since the key enters the stream ahead of the time
    // signature and moves its offset.
    const std::vector<int> keys = find("kysg"), times = find("tmsg");
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(times.size(), 1u);
    ASSERT_LT(keys[0], times[0]);
    const store::ShortRect key = box(keys[0]), time = box(times[0]);
    EXPECT_EQ(key.width(), 4 * glyph(kSharpGlyph).x);
    EXPECT_GE(key.left, clefRight);
    EXPECT_GE(time.left, key.right);
    EXPECT_EQ(time.width(), glyph(41).x);
}

TEST(ScoreModelRegistry, FindsABareModelOverItsContextAndForgetsADestroyedOne) {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    auto bare = std::make_unique<ScoreModel>(header, ctx);
    EXPECT_EQ(FindScoreModel(ctx), bare.get());
    {
        // A second model over the same context must neither take over the entry while it lives nor
        // remove it when it is destroyed.
        ScoreModel visitor(header, ctx);
        EXPECT_EQ(FindScoreModel(ctx), bare.get()) << "the model made first keeps the context";
    }
    EXPECT_EQ(FindScoreModel(ctx), bare.get());
    {
        Document other;
        EXPECT_EQ(FindScoreModel(other.ctx), other.model.get());
        // Destroying one model drops only its own entry; the other document's stays findable.
        bare.reset();
        EXPECT_EQ(FindScoreModel(ctx), nullptr);
        EXPECT_EQ(FindScoreModel(other.ctx), other.model.get());
    }
    // The test made the header itself and destroys it last, after the model built on it is gone.
    store::DestroyScoreHeader(header);
}

}  // namespace
}  // namespace model
