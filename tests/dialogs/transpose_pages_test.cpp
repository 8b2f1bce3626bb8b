// The Transpose sheet's page state: what each mode remembers, what it enables, the key names and
// the measure range check.
#include <gtest/gtest.h>

#include "dialogs/operations/transpose_pages.h"
#include "model/operations/transposer.h"

namespace dialogs {
namespace {

// Drives a TransposePages object through mode switches, setters and measure ranges, then reads
// back its choice, its enable flags and its validation result. No sheet is opened. The tests start
// from stored(), whose key -2 and clef 1 differ from the values set later, so a remembered value
// can be told from the stored one.
document::TransposeChoice stored(int mode) {
    document::TransposeChoice c;
    c.options.mode = mode;
    c.targetKey = -2;
    c.targetClef = 1;
    return c;
}

TEST(TransposePagesTest, ClefToKeyToClefRestoresTheClefChoices) {
    TransposePages pages(stored(model::Transposer::kChangeClef), 1, 16, 0, 0, false);
    pages.SetTargetClef(2);
    pages.SetPartChoice(2);
    // The part choice 2 belongs to the clef page: the key page must show its own 0, beside the
    // stored key -2.
    pages.SetMode(model::Transposer::kChangeKey);
    EXPECT_EQ(pages.choice().partChoice, 0);
    EXPECT_EQ(pages.choice().targetKey, -2);
    pages.SetTargetKey(3);
    pages.SetMode(model::Transposer::kChangeClef);
    EXPECT_EQ(pages.choice().targetClef, 2);
    EXPECT_EQ(pages.choice().partChoice, 2);
    pages.SetMode(model::Transposer::kChangeKey);
    EXPECT_EQ(pages.choice().targetKey, 3);
    pages.SetMode(model::Transposer::kChangePitch);
    EXPECT_EQ(pages.choice().partChoice, 0);
}

TEST(TransposePagesTest, EnablesFollowTheMode) {
    TransposePages pages(stored(model::Transposer::kChangeKey), 1, 16, 0, 0, false);
    EXPECT_TRUE(pages.enables().keyNames);
    EXPECT_TRUE(pages.enables().directions);  // Closest is stored
    // Direction 0 switches the directions off although the mode stays the same, so that flag
    // depends on both.
    pages.SetDirection(0);
    EXPECT_FALSE(pages.enables().directions);
    EXPECT_FALSE(pages.enables().halfSteps);
    pages.SetMode(model::Transposer::kChangePitch);
    EXPECT_TRUE(pages.enables().halfSteps);
    EXPECT_FALSE(pages.enables().keyNames);
    EXPECT_FALSE(pages.enables().voice);
    pages.SetPartChoice(1);
    EXPECT_TRUE(pages.enables().voice);
    // Positive numbers count sharps and negative ones flats: 2 is D major, -7 is Ab minor.
    EXPECT_EQ(TransposePages::MajorName(2), QStringLiteral("D Major"));
    EXPECT_EQ(TransposePages::MinorName(-7), QStringLiteral("Ab Minor"));
}

TEST(TransposePagesTest, SelectionAndMeasureRange) {
    TransposePages selected(stored(1), 1, 16, 3, 5, true);
    EXPECT_EQ(selected.choice().range, 1);
    EXPECT_EQ(selected.from(), 3);
    EXPECT_EQ(selected.through(), 5);
    TransposePages pages(stored(1), 1, 16, 0, 0, false);
    EXPECT_EQ(pages.choice().range, 0);
    EXPECT_EQ(pages.through(), 16);
    pages.SetRange(2);
    QString message;
    // Both bounds are inclusive: 0 and 17 fall outside 1..16, 5..4 runs backwards, and 16..16 is a
    // valid single measure.
    for (auto [from, through, ok] : {std::tuple{1, 16, true}, {0, 4, false}, {5, 4, false}, {4, 17, false}, {16, 16, true}}) {
        pages.SetMeasures(from, through);
        EXPECT_EQ(pages.Validate(&message), ok) << from << ".." << through;
    }
}

}  // namespace
}  // namespace dialogs
