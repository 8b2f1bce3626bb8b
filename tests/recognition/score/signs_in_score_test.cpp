// The clef, key and time signature of every staff of a recognised corpus page written into the
// score: the records its opening group holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/score_model.h"
#include "recognition/score/page_driver.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace recognition::score {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(QV_SHARED_DIR) / "omr-corpus";

struct Opening {
    int clef = 0, keyKind = 0, keyCount = 0, numerator = -1, denominator = -1;
    store::ShortRect clefBox, keyBox, timeBox;
    int staffHeight = 0;
};

// The first clef, key and time signature of a staff of the score's first page.
Opening openingOf(model::ScoreEngine& engine, int system, int staff) {
    using store::kEditRow;
    Opening o;
    EXPECT_EQ(engine.SelectRowPart(kEditRow, 0), store::kLevelScorePart);
    EXPECT_EQ(engine.SelectRowPage(kEditRow, 0), store::kLevelPage);
    EXPECT_EQ(engine.SelectRowSystem(kEditRow, system), store::kLevelSystem);
    EXPECT_EQ(engine.SelectRowStaff(kEditRow, staff), store::kLevelStaff);
    const store::StaffBlockRef b = store::CurrentStaffBlock(*engine.GetContext(), kEditRow);
    o.staffHeight = b.staffHeight();
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off)) {
        std::uint8_t* r = b.record(off);
        switch (store::RecordTypeIndex(r)) {
        case store::kTypeClef:
            if (!o.clef) o.clef = store::ClefRec(r).clefCode(), o.clefBox = store::RecordView(r).box();
            break;
        case store::kTypeKeySig:
            if (!o.keyKind)
                o.keyKind = store::KeySigRec(r).kind(), o.keyCount = store::KeySigRec(r).count(), o.keyBox = store::RecordView(r).box();
            break;
        case store::kTypeTimeSig:
            if (o.numerator < 0)
                o.numerator = store::TimeSigRec(r).numerator(), o.denominator = store::TimeSigRec(r).denominator(),
                o.timeBox = store::RecordView(r).box();
            break;
        default:
            break;
        }
    }
    return o;
}

TEST(SignsInScore, PianoPageOpensWithTrebleAndBassInGMajorThreeFour) {
    const fs::path page = kCorpus / "pages/pf-brahms-waltz-39-10/page-300-g4.tif";
    if (!fs::exists(page)) GTEST_SKIP() << "no corpus";
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    {
        model::ScoreModel engine(header, ctx);
        const BatchReport batch = recognizePages(engine, {page});
        ASSERT_TRUE(batch.allRecognized());
        const Opening upper = openingOf(engine, 0, 0), lower = openingOf(engine, 0, 1);
        EXPECT_EQ(upper.clef, 1);
        EXPECT_EQ(lower.clef, 2);
        for (const Opening& o : {upper, lower}) {
            EXPECT_EQ(o.keyKind, store::KeySigRec::kSharps);
            EXPECT_EQ(o.keyCount, 1);
            EXPECT_EQ(o.numerator, 3);
            EXPECT_EQ(o.denominator, 4);
            // The clef keeps the box it was read in, so the signatures after it stand clear of it.
            EXPECT_GT(o.clefBox.width(), o.staffHeight / 3);
            EXPECT_GT(o.clefBox.height(), o.staffHeight / 2);
            EXPECT_LE(o.clefBox.right, o.keyBox.left);
            EXPECT_LE(o.keyBox.right, o.timeBox.left);
        }
        // Later systems carry their clefs and keys; the time signature stands only at the start.
        const Opening next = openingOf(engine, 1, 1);
        EXPECT_EQ(next.clef, 2);
        EXPECT_EQ(next.keyCount, 1);
        EXPECT_EQ(next.numerator, -1);
    }
    store::DestroyScoreHeader(header);
    store::SetWorkingResolution(300);
}

}  // namespace
}  // namespace recognition::score
