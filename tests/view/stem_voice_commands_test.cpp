// Stem and voice commands on selected stems of a staff written by clicks.
#include <gtest/gtest.h>

#include <vector>

#include "document/score_document.h"
#include "model/score_model.h"
#include "store/record_groups.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "view/click_dispatch.h"
#include "view/palette_manager.h"
#include "view/score_mouse.h"
#include "model/stem_voice_commands.h"

namespace view {
namespace {

using namespace edit_mode;
using model::StemVoiceCommands;

class StemVoice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(doc.onNewDocument()); }
    model::ScoreModel& model() { return *doc.scoreModel(); }
    platform::Point at(double across, int step) {
        model().SelectRowPart(0, 0);
        model().SelectRowPage(0, 0);
        model().SelectRowSystem(0, 0);
        model().SelectRowStaff(0, 0);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        return {r.left + int(r.width() * across), r.bottom - (step - 128) * r.height() / 8};
    }
    // A stem at `across` with notes at the steps (the first entered as the note, the others added).
    void chord(double across, std::vector<int> steps, int command = kNote1_4) {
        palette.ReleaseButtons(true);
        palette.SetEditMode(kModeMask, kInsert);
        palette.SelectCommand(command);
        ASSERT_GT(click(at(across, steps[0])), 0);
        palette.SetEditMode(kModeMask, kInsert | kChord);
        for (std::size_t i = 1; i < steps.size(); ++i) ASSERT_GT(click(at(across, steps[i])), 0);
    }
    int click(platform::Point p) {
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, p);
        return ClickDispatch(model(), palette).DispatchEditClick(palette.GetCurrentCommand(), {p.x, p.y, p.x, p.y}, zoom);
    }
    store::StaffBlockRef staff() {
        at(0, 132);
        return model().GetRowStaffBlock(0);
    }
    // Stems of the staff: (flags byte 18, voice byte 19).
    std::vector<std::pair<int, int>> stems() {
        std::vector<std::pair<int, int>> out;
        store::StaffBlockRef b = staff();
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("stem")) out.emplace_back(b.record(off)[18], b.record(off)[19]);
        return out;
    }
    // Marks the staff and all its stems selected.
    void selectAllStems() {
        store::StaffBlockRef b = staff();
        b.setFlags(std::uint8_t(b.flags() | 0x80));
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("stem")) b.record(off)[5] |= 0x01;
    }

    // The stem count of each column of the staff, in order.
    std::vector<int> columns() {
        std::vector<int> out;
        store::StaffBlockRef b = staff();
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("vrte")) out.push_back(b.record(off)[16]);
        return out;
    }
    void clearSelection() {
        store::StaffBlockRef b = staff();
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) b.record(off)[5] &= 0xFE;
    }
    void selectStem(int index) {
        store::StaffBlockRef b = staff();
        b.setFlags(std::uint8_t(b.flags() | 0x80));
        int n = 0;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("stem") && n++ == index) b.record(off)[5] |= 0x01;
    }

    document::CEMFDoc doc;
    PaletteManager palette;
    platform::ZoomRatio zoom{1, 1};
};

TEST_F(StemVoice, SplitVoicesMakesTwoStemsOfATwoNoteChordAndLeavesThreeNotesAlone) {
    chord(0.3, {130, 134});
    chord(0.6, {128, 132, 136});
    selectAllStems();
    EXPECT_EQ(StemVoiceCommands(model()).SplitVoices(), 1);
    const auto after = stems();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].first & 0xFC, 0x18) << "one note, up";
    EXPECT_EQ(after[1].first & 0xFC, 0x14) << "one note, down";
    EXPECT_EQ(after[2].first >> 4, 3) << "the three-note stem is left as it was";
}

TEST_F(StemVoice, FlipStemExchangesTheDirectionOfStemsWithOne) {
    chord(0.3, {130});
    chord(0.6, {134});
    const auto before = stems();
    selectAllStems();
    EXPECT_EQ(StemVoiceCommands(model()).FlipStems(), 2);
    const auto after = stems();
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].first & 0x0C, (before[i].first & 0x0C) ^ 0x0C) << i;
    EXPECT_EQ(StemVoiceCommands(model()).FlipStems(), 2) << "and back";
    EXPECT_EQ(stems(), before);
}

TEST_F(StemVoice, VoicesAreGivenAndTakenBack) {
    chord(0.3, {130});
    chord(0.6, {134});
    selectAllStems();
    EXPECT_EQ(StemVoiceCommands(model()).SetSelectionVoice(2), 2);
    for (const auto& s : stems()) EXPECT_EQ(s.second & 0x43, 0x42);
    EXPECT_EQ(StemVoiceCommands(model()).SetDefaultVoices(), 1) << "one measure rebuilt for both stems";
    for (const auto& s : stems()) EXPECT_EQ(s.second & 0x40, 0);
}

// The voice command at a point: the stem there takes the voice as the user's, and the stem of its
// column that had that voice takes the moved stem's old one; a point on no stem changes nothing.
TEST_F(StemVoice, AStemMovedToAVoiceSwapsWithTheStemOfItsColumnThatHadIt) {
    chord(0.3, {130, 134});
    selectAllStems();
    ASSERT_EQ(StemVoiceCommands(model()).SplitVoices(), 1);
    clearSelection();
    // The lower stem in voice 2.
    store::StaffBlockRef b = staff();
    std::vector<int> offsets;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
        if (store::loadTag(b.record(off)) == store::tagWord("stem")) offsets.push_back(off);
    ASSERT_EQ(offsets.size(), 2u);
    store::ChangeRecordVoice(b, b.record(offsets[1]), 1);
    const auto before = stems();
    const int first = offsets[0];
    // The middle of the first stem's box, on the page.
    const store::ShortRect box = store::loadShortRect(b.record(first) + 8);
    platform::Point origin;
    model().GetStaffOrigin(origin, 0);
    const platform::Point middle{origin.x + (box.left + box.right) / 2, origin.y + (box.top + box.bottom) / 2};
    const int target = (before[1].second & 0x3F) + 1;  // 1-based: the second stem's voice
    EXPECT_EQ(model::SetStemVoiceAtPoint(model(), middle.x, middle.y, target), 1);
    const auto after = stems();
    EXPECT_EQ(after[0].second, (before[1].second & 0x3F) | 0x40) << "the user's voice";
    EXPECT_EQ(after[1].second, before[0].second & 0x3F) << "the old voice, not the user's";
    EXPECT_EQ(model::SetStemVoiceAtPoint(model(), origin.x - 50, middle.y, 1), 0) << "no stem there";
    EXPECT_EQ(stems(), after);
}

TEST_F(StemVoice, VerticalAlignmentSplitsAColumnAtItsSelectedStemAndJoinsColumnsThatTouch) {
    chord(0.3, {130, 134});
    chord(0.7, {132});
    selectAllStems();
    ASSERT_EQ(StemVoiceCommands(model()).SplitVoices(), 1);
    ASSERT_EQ(columns(), (std::vector<int>{2, 1}));
    const auto stemsBefore = stems();

    // Only the chord's second stem selected: its column splits there.
    clearSelection();
    selectStem(1);
    EXPECT_EQ(StemVoiceCommands(model()).VerticalAlignment(0), 1);
    EXPECT_EQ(columns(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(stems(), stemsBefore) << "the stems themselves are untouched";

    // Both halves selected: they stand over each other and become one column again; the far
    // quarter, though selected, stays on its own.
    clearSelection();
    selectAllStems();
    EXPECT_EQ(StemVoiceCommands(model()).CountSelectedColumns(false), 3);
    EXPECT_EQ(StemVoiceCommands(model()).VerticalAlignment(0), 1);
    EXPECT_EQ(columns(), (std::vector<int>{2, 1}));
}

TEST_F(StemVoice, NothingHappensWithoutASelection) {
    chord(0.3, {130, 134});
    const auto before = stems();
    EXPECT_EQ(StemVoiceCommands(model()).SplitVoices(), 0);
    EXPECT_EQ(StemVoiceCommands(model()).FlipStems(), 0);
    EXPECT_EQ(stems(), before);
}

}  // namespace
}  // namespace view
