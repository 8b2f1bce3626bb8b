// Bar-line boxes: a bar placed or changed by a click gets the box its strokes and repeat dots
// need, the same anchor in every staff of the system, and reaches the neighbouring staff; the
// relayout over a scope fixes the bars of exactly that scope.
#include <gtest/gtest.h>

#include <vector>

#include "model/barline_layout.h"
#include "model/staff_metrics.h"
#include "store/bar_lines.h"
#include "store/byte_fields.h"
#include "store/stream_steps.h"
#include "view/click_fixture.h"
#include "view/palette_commands.h"

namespace view {
namespace {

using namespace edit_mode;

class BarlineLayout : public ClickFixture {
public:
    struct Bar {
        store::ShortRect box;
        int dx = 0;
        int anchor() const { return box.left + dx; }
    };
    void onStaff(int staff, int system = 0) {
        model().SelectRowPart(0, 0);
        model().SelectRowPage(0, 0);
        model().SelectRowSystem(0, system);
        ASSERT_EQ(model().SelectRowStaff(0, staff), store::kLevelStaff);
    }
    // The bar lines of a staff, left to right.
    std::vector<int> barsOf(int staff, int system = 0) {
        onStaff(staff, system);
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        std::vector<int> out;
        for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("barl")) out.push_back(off);
        return out;
    }
    Bar bar(int staff, int index = 0, int system = 0) {
        const int off = barsOf(staff, system).at(std::size_t(index));
        const std::uint8_t* r = model().GetRowStaffBlock(0).record(off);
        return {store::loadShortRect(r + 8), store::loadI16(r + 6)};
    }
    platform::Rect staffRect(int staff, int system = 0) {
        onStaff(staff, system);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        return r;
    }
    // Spoils the boxes of every bar line of a system, keeping each anchor.
    void spoil(int system) {
        for (int staff = 0; staff < 2; ++staff)
            for (int off : barsOf(staff, system)) {
                std::uint8_t* r = model().GetRowStaffBlock(0).record(off);
                const int anchor = store::loadShortRect(r + 8).left + store::loadI16(r + 6);
                store::storeShortRect(r + 8, {std::int16_t(anchor - 1), 3, std::int16_t(anchor + 1), 4});
                store::storeI16(r + 6, 1);
            }
    }
    int unit() {
        onStaff(0);
        return model::ComputeStaffMetrics(model(), 0, nullptr).lineThickness;
    }
};

// Widths in staff units (line thickness): strokes, the box, and the room left of the anchor.
TEST_F(BarlineLayout, EveryTypeGetsItsBoxInBothStavesAroundOneAnchor) {
    struct Case {
        int command, box, before;
    };
    const Case cases[] = {
        {kBarline, 5, 2},        // a thin line
        {kDoubleBarline, 8, 2},  // two lines
        {kLeftRepeat, 16, 2},    // dots on the right
        {kRightRepeat, 16, 8},   // dots on the left
        {kDoubleRepeat, 25, 8},  // dots on both sides
    };
    const int u = unit();
    ASSERT_GT(u, 0);
    const platform::Rect s0 = staffRect(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(barsOf(0).empty());
        choose({c.command});
        const platform::Point p = at(0.5, 132);
        ASSERT_EQ(click(p), kClickWider);
        const Bar top = bar(0), bottom = bar(1);
        EXPECT_EQ(top.anchor(), bottom.anchor()) << "one anchor in every staff";
        EXPECT_NEAR(top.anchor(), p.x - s0.left, 1) << "the strokes stay where the bar was put";
        for (const Bar& b : {top, bottom}) {
            EXPECT_EQ(b.box.right - b.box.left, c.box * u);
            EXPECT_EQ(b.dx, c.before * u);
        }
        // Vertically and in its id as a bar-line check leaves it: the check changes nothing.
        const auto laid0 = staffBytes(at(0.5, 132, 0)), laid1 = staffBytes(at(0.5, 132, 1));
        onStaff(0);
        store::CheckBarLines(*model().GetContext(), store::kLevelSystem, true);
        EXPECT_EQ(staffBytes(at(0.5, 132, 0)), laid0);
        EXPECT_EQ(staffBytes(at(0.5, 132, 1)), laid1);
        doc.OnEditUndo();
    }
}

TEST_F(BarlineLayout, ChangingTheTypeWidensTheBoxInPlaceAndUndoGivesTheStavesBack) {
    choose({kBarline});
    const platform::Point p = at(0.4, 132);
    ASSERT_EQ(click(p), kClickWider);
    const int anchor = bar(0).anchor();
    const auto before0 = staffBytes(at(0.4, 132, 0)), before1 = staffBytes(at(0.4, 132, 1));
    choose({kDoubleRepeat}, kChange);
    ASSERT_EQ(click(p), kClickWider);
    const int u = unit();
    for (int staff : {0, 1}) {
        EXPECT_EQ(bar(staff).anchor(), anchor) << staff;
        EXPECT_EQ(bar(staff).box.right - bar(staff).box.left, 25 * u) << "the dots on both sides are inside";
    }
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(at(0.4, 132, 0)), before0);
    EXPECT_EQ(staffBytes(at(0.4, 132, 1)), before1);
}

TEST_F(BarlineLayout, ABarAtTheStaffsEndStandsAgainstIt) {
    choose({kDoubleBarline});
    ASSERT_EQ(click(at(0.6, 132)), kClickWider);
    onStaff(0);
    const model::StaffMetrics m = model::ComputeStaffMetrics(model(), 0, nullptr);
    // Moved by hand to one line spacing before the end, then laid out.
    for (int staff : {0, 1})
        for (int off : barsOf(staff)) {
            std::uint8_t* r = model().GetRowStaffBlock(0).record(off);
            store::storeShortRect(r + 8, {std::int16_t(m.width - m.lineSpacing - 4), 0, std::int16_t(m.width - m.lineSpacing + 4), 10});
            store::storeI16(r + 6, 4);
        }
    const int off = barsOf(0).at(0);
    ASSERT_EQ(model::LayoutBarlineRecord(model(), off), off);
    for (int staff : {0, 1}) EXPECT_EQ(bar(staff).anchor(), m.width - 4 * m.lineThickness) << staff;
    EXPECT_EQ(model::LayoutBarlineRecord(model(), 0), -1) << "no bar line there";
}

TEST_F(BarlineLayout, RelayoutReachesTheSystemOrTheWholeScorePartAndPutsTheRowBack) {
    // A bar line in the first two systems.
    choose({kRightRepeat});
    for (int system : {0, 1}) {
        onStaff(0, system);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        const platform::Point p{r.left + r.width() / 2, r.top + r.height() / 2};
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, p);
        platform::Rect click{p.x, p.y, p.x, p.y};
        ASSERT_EQ(ClickDispatch(model(), palette).DispatchEditClick(kRightRepeat, click, zoom), kClickWider) << system;
    }
    const Bar good0 = bar(1, 0, 0), good1 = bar(1, 0, 1);
    struct Case {
        int scope;
        bool secondSystem;  // whether the second system's bars are laid out too
    };
    for (const Case c : {Case{store::kLevelSystem, false}, Case{store::kLevelScorePart, true}, Case{store::kLevelScore, true}}) {
        SCOPED_TRACE(c.scope);
        spoil(0);
        spoil(1);
        onStaff(1, 0);
        const std::uint32_t home = model().GetPackedCursorPosition(0);
        ASSERT_EQ(model::RelayoutAllBarlines(model(), c.scope), 1);
        EXPECT_EQ(model().GetPackedCursorPosition(0), home);
        EXPECT_EQ(bar(1, 0, 0).box, good0.box);
        EXPECT_EQ(bar(1, 0, 1).box == good1.box, c.secondSystem);
    }
}

}  // namespace
}  // namespace view
