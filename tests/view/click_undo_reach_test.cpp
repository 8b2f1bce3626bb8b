// How far the undo step of a click reaches: an edit whose effects run on past its staff or its
// system records what they reach, so that Undo gives all of it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/area_selection.h"
#include "store/score_dump.h"
#include "store/score_header.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "view/click_fixture.h"
#include "view/palette_commands.h"
#include "view/symbol_drag.h"

namespace view {
namespace {

using namespace edit_mode;

constexpr int kGlissandoLine = 16557, kArpeggioTool = 16556;

class UndoReach : public ClickFixture {
public:
    void SetUp() override {
        ClickFixture::SetUp();
        choose({kTrebleClef});
        for (int system : {0, 1})
            for (int staff : {0, 1}) ASSERT_EQ(click(at(0.005, 132, staff, system)), kClickWider);
    }
    std::string score() { return store::dump(*model().GetContext()); }
    // The kind of the newest undo step.
    int newestStep() {
        const store::ScoreHeader* h = doc.scoreHeader();
        return h->stepKinds[std::size_t(h->newestStep)];
    }
    // The page point at the middle of the stem of the note at the point.
    platform::Point stemAt(platform::Point p) {
        staffBytes(p);
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        platform::Point origin;
        model().GetStaffOrigin(origin, 0);
        int best = -1, bestDistance = 1 << 30;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            if (store::loadTag(b.record(off)) != store::tagWord("stem")) continue;
            const store::ShortRect box = store::loadShortRect(b.record(off) + 8);
            const int d = std::abs(origin.x + (box.left + box.right) / 2 - p.x);
            if (d < bestDistance) best = off, bestDistance = d;
        }
        const store::ShortRect box = store::loadShortRect(b.record(best) + 8);
        return {origin.x + (box.left + box.right) / 2, origin.y + (box.top + box.bottom) / 2};
    }
};

struct BarCase {
    const char* name;
    bool glissando, intoNextSystem;
    std::uint32_t mode;
    int step;
};

class BarlineReach : public UndoReach, public ::testing::WithParamInterface<BarCase> {};

// A bar line placed in a system whose glissando runs on into the next system records the whole
// score; one whose glissandos stay in their staff, or a changed bar line, records the system.
TEST_P(BarlineReach, PlacedOrChangedItIsUndoneWhole) {
    const BarCase& c = GetParam();
    choose({kNote1_4});
    const platform::Point from = at(0.6, 132), to = c.intoNextSystem ? at(0.3, 132, 0, 1) : at(0.8, 130);
    ASSERT_EQ(click(from), kClickSystem);
    ASSERT_EQ(click(to), kClickSystem);
    if (c.glissando) {
        choose({kGlissandoLine});
        ASSERT_GT(click(stemAt(from)), 0);
    }
    const platform::Point bar = at(0.4, 132);
    if (c.mode == kChange) {
        choose({kBarline});
        ASSERT_EQ(click(bar), kClickWider);
    }
    const std::string before = score();
    choose({c.mode == kChange ? kDoubleBarline : kBarline}, c.mode);
    ASSERT_EQ(click(bar), kClickWider);
    EXPECT_EQ(newestStep(), c.step);
    doc.OnEditUndo();
    EXPECT_EQ(score(), before);
}

const BarCase kBarCases[] = {
    {"no_glissando", false, false, kInsert, store::kStepSystem},
    {"glissando_within_the_staff", true, false, kInsert, store::kStepSystem},
    {"glissando_into_the_next_system", true, true, kInsert, store::kStepSnapshot},
    {"bar_line_changed", true, true, kChange, store::kStepSystem},
};
INSTANTIATE_TEST_SUITE_P(Clicks, BarlineReach, ::testing::ValuesIn(kBarCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The drag of a bar line opens its step by the same rule.
TEST_F(UndoReach, ABarLineDraggedInASystemWhoseGlissandoRunsOnRecordsTheWholeScore) {
    choose({kNote1_4});
    const platform::Point from = at(0.6, 132);
    ASSERT_EQ(click(from), kClickSystem);
    ASSERT_EQ(click(at(0.3, 132, 0, 1)), kClickSystem);
    choose({kBarline});
    const platform::Point bar = at(0.4, 132);
    ASSERT_EQ(click(bar), kClickWider);
    for (bool glissando : {false, true}) {
        SCOPED_TRACE(glissando);
        if (glissando) {
            choose({kGlissandoLine});
            ASSERT_EQ(click(stemAt(from)), kClickWider);
        }
        const std::string before = score();
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, bar);
        SymbolDrag drag(model(), zoom);
        ASSERT_TRUE(drag.Begin(bar));
        ASSERT_EQ(drag.Tag(), store::tagWord("barl"));
        EXPECT_EQ(model().OpenUndoLevel(), glissando ? store::kStepSnapshot : store::kStepSystem);
        platform::Rect area;
        EXPECT_TRUE(drag.Track({bar.x - 60, bar.y}, &area));
        EXPECT_TRUE(drag.End(&area));
        EXPECT_NE(score(), before);
        doc.OnEditUndo();
        EXPECT_EQ(score(), before);
    }
}

// Deleting a note (with a note value, in chord mode, or its tie) whose tie comes from the previous
// system takes the tie's start there with it: Undo gives both systems back.
TEST_F(UndoReach, ATieFromThePreviousSystemComesBackWithItsEndNote) {
    // The last two systems of the score: no system follows the end note's.
    choose({kNote1_4});
    const platform::Point last = at(0.9, 132, 0, 4), first = at(0.3, 132, 0, 5);
    ASSERT_EQ(model().GetRowSystemCount(0), 6);
    ASSERT_EQ(click(last), kClickSystem);
    ASSERT_EQ(click(first), kClickSystem);
    choose({kTie});
    ASSERT_EQ(click(last), kClickWider);
    ASSERT_NE(staffDump(first).find("tie-"), std::string::npos);
    struct Edit {
        const char* name;
        int command;
        std::uint32_t mode;
        int result;
    };
    const Edit edits[] = {
        {"note deleted", kNote1_4, kDeleteByGroup, kClickWider},
        {"note deleted in chord mode", kNote1_4, kDeleteByGroup | kChord, kClickWider},
        {"tie deleted at its end", kTie, kDeleteByGroup, kClickWider},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const std::string before = score();
        choose({e.command}, e.mode);
        EXPECT_EQ(click(first), e.result);
        EXPECT_EQ(staffDump(last).find("tieb"), std::string::npos);
        doc.OnEditUndo();
        EXPECT_EQ(score(), before);
    }
}

// A glissando into the next system loses its partner's mark when its end note is deleted, or when
// its start note becomes a chord: Undo gives the mark back in the other system too.
TEST_F(UndoReach, AGlissandoPartnerInTheOtherSystemComesBack) {
    choose({kNote1_4});
    const platform::Point last = at(0.9, 132), first = at(0.3, 132, 0, 1);
    ASSERT_EQ(click(last), kClickSystem);
    ASSERT_EQ(click(first), kClickSystem);
    choose({kGlissandoLine});
    ASSERT_EQ(click(stemAt(last)), kClickWider);
    struct Edit {
        const char* name;
        int command;
        std::uint32_t mode;
        platform::Point at;
        int result;
    };
    const Edit edits[] = {
        {"end note deleted", kNote1_4, kDeleteByGroup, first, kClickWider},
        {"end note deleted in chord mode", kNote1_4, kDeleteByGroup | kChord, first, kClickWider},
        {"start note made a chord", kNote1_4, kInsert | kChord, at(0.9, 136), kClickWider},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const std::string before = score();
        choose({e.command}, e.mode);
        EXPECT_EQ(click(e.at), e.result);
        EXPECT_EQ(model().MinGlissandoPartnerInSystem(0), 0);
        doc.OnEditUndo();
        EXPECT_EQ(score(), before);
    }
}

// A note deleted from a column whose arpeggio spans both staves takes the arpeggio's half off the
// other staff: Undo gives the other staff back too.
TEST_F(UndoReach, AnArpeggioAcrossTheStavesComesBackWhole) {
    choose({kNote1_4});
    ASSERT_EQ(click(at(0.5, 132, 0)), kClickSystem);
    ASSERT_EQ(click(at(0.5, 132, 1)), kClickSystem);
    const platform::Point from = at(0.45, 142, 0), to = at(0.55, 120, 1);
    ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, from);
    platform::Rect band{from.x, from.y, to.x, to.y};
    ASSERT_TRUE(model::SelectArea(model(), 0, band, true, 4));
    choose({kArpeggioTool});
    ASSERT_EQ(drag(at(0.48, 140, 0), at(0.48, 124, 1)), kClickSystem);
    for (int s : {0, 1}) {
        at(0.5, 132, s);
        model::ClearSelection(model(), 0, nullptr);
    }
    struct Edit {
        const char* name;
        int command;
        std::uint32_t mode;
        platform::Point at;
    };
    const Edit edits[] = {
        {"note deleted", kNote1_4, kDeleteByGroup, at(0.5, 132, 1)},
        {"note deleted in chord mode", kNote1_4, kDeleteByGroup | kChord, at(0.5, 132, 1)},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const std::string before = score();
        choose({e.command}, e.mode);
        EXPECT_GT(click(e.at), 0);
        EXPECT_NE(score(), before);
        doc.OnEditUndo();
        EXPECT_EQ(score(), before);
    }
}

}  // namespace
}  // namespace view
