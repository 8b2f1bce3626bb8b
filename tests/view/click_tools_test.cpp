// The arpeggio and glissando tools: each edit one undo step that gives the score back byte for
// byte, refused where the music has no place for the symbol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/area_selection.h"
#include "store/byte_fields.h"
#include "store/stream_steps.h"
#include "view/click_fixture.h"
#include "view/palette_commands.h"
#include "view/symbol_drag.h"

namespace view {
namespace {

using namespace edit_mode;

constexpr int kArpeggio = 16556, kGlissando = 16557;

class Tools : public ClickFixture {
public:
    void SetUp() override {
        ClickFixture::SetUp();
        choose({kTrebleClef});
        ASSERT_EQ(click(at(0.005, 132)), kClickWider);
    }
    std::vector<int> offsetsOf(const char (&tag)[5]) {
        const platform::Point p = at(0.5, 132);
        staffBytes(p);
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        std::vector<int> out;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord(tag)) out.push_back(off);
        return out;
    }
    std::uint8_t* record(int offset) { return model().GetRowStaffBlock(0).record(offset); }
    // The middle of a record's box on the page.
    platform::Point middleOf(int offset) {
        const store::ShortRect box = store::loadShortRect(record(offset) + 8);
        platform::Point origin;
        model().GetStaffOrigin(origin, 0);
        return {origin.x + (box.left + box.right) / 2, origin.y + (box.top + box.bottom) / 2};
    }
    std::string score() { return store::dump(*model().GetContext()); }
};

TEST_F(Tools, AGlissandoJoinsTheNextSingleNoteAndGoesAgainAsOneStepEach) {
    choose({kNote1_4});
    ASSERT_EQ(click(at(0.3, 130)), kClickSystem);
    ASSERT_EQ(click(at(0.5, 135)), kClickSystem);
    const std::string before = score();
    const std::vector<int> stems = offsetsOf("stem");
    ASSERT_EQ(stems.size(), 2u);
    choose({kGlissando});
    // From the second note there is nothing to glide to.
    EXPECT_EQ(click(middleOf(stems[1])), kClickNothing);
    EXPECT_EQ(score(), before);
    EXPECT_EQ(click(middleOf(stems[0])), kClickStaff);
    offsetsOf("stem");
    EXPECT_EQ(record(stems[0])[28], 0x80);
    EXPECT_EQ(record(stems[1])[28], 0xC0);
    const std::string glided = score();
    choose({kGlissando}, kDeleteByGroup);
    EXPECT_EQ(click(middleOf(stems[0])), kClickStaff);
    offsetsOf("stem");
    EXPECT_EQ(record(stems[0])[28], 0);
    EXPECT_EQ(record(stems[1])[28], 0);
    doc.OnEditUndo();
    EXPECT_EQ(score(), glided);
    doc.OnEditUndo();
    EXPECT_EQ(score(), before);
}

TEST_F(Tools, AnArpeggioGoesOverTheSelectedChordAndIsReplacedAndDeleted) {
    choose({kNote1_4});
    ASSERT_EQ(click(at(0.4, 130)), kClickSystem);
    palette.SetEditMode(kModeMask, kInsert | kChord);
    ASSERT_EQ(click(at(0.4, 134)), kClickStaff);
    const platform::Point from = at(0.35, 142), to = at(0.45, 120);
    const std::string before = score();
    choose({kArpeggio});
    // Nothing selected: nothing to roll.
    EXPECT_EQ(drag(from, to), kClickNothing);
    EXPECT_EQ(score(), before);
    platform::Rect band{from.x, from.y, to.x, to.y};
    model::SelectArea(model(), 0, band, true, 4);
    EXPECT_EQ(drag(from, to), kClickStaff);
    std::vector<int> arpeggios = offsetsOf("arpg");
    ASSERT_EQ(arpeggios.size(), 1u);
    EXPECT_EQ(record(arpeggios[0])[20], 1) << "dragged downwards";
    for (int stem : offsetsOf("stem")) EXPECT_TRUE(record(stem)[27] & 0x80) << stem;
    // Change re-places it where it belongs; Delete by Group takes it and the stems' marks.
    const platform::Point on = middleOf(arpeggios[0]);
    choose({kArpeggio}, kChange);
    EXPECT_EQ(click(on), kClickStaff);
    choose({kArpeggio}, kDeleteByGroup);
    EXPECT_EQ(click(on), kClickStaff);
    EXPECT_TRUE(offsetsOf("arpg").empty());
    for (int stem : offsetsOf("stem")) EXPECT_FALSE(record(stem)[27] & 0x80) << stem;
    EXPECT_EQ(click(on), kClickNothing);
    for (int i = 0; i < 3; ++i) doc.OnEditUndo();
    EXPECT_TRUE(offsetsOf("arpg").empty());
    model::ClearSelection(model(), 0, nullptr);
    EXPECT_EQ(score(), before);
}

TEST_F(Tools, WithTheRangeKeyTwoPickedStemsTakeTheSlurBetweenThem) {
    choose({kNote1_4});
    for (double a : {0.3, 0.5, 0.7}) ASSERT_EQ(click(at(a, 130)), kClickSystem);
    const std::vector<int> stems = offsetsOf("stem");
    choose({16436});
    ScoreMouseController mouse(model(), palette);
    mouse.SetRangeKey(true);
    const auto press = [&](int stem) { return mouse.Press(1, middleOf(stem), {}, zoom); };
    const auto selected = [&](int stem) {
        offsetsOf("stem");
        return (record(stem)[5] & 1) != 0;
    };
    MouseAnswer a = press(stems[0]);
    EXPECT_EQ(a.kind, MouseAnswer::kRedraw);
    EXPECT_FALSE(a.edited);
    EXPECT_TRUE(selected(stems[0]));
    // The same stem again lets it go.
    EXPECT_FALSE(press(stems[0]).edited);
    EXPECT_FALSE(selected(stems[0]));
    EXPECT_FALSE(model().PartHasSelection(0) && selected(stems[0]));
    press(stems[0]);
    EXPECT_TRUE(offsetsOf("slur").empty());
    a = press(stems[2]);
    EXPECT_TRUE(a.edited);
    EXPECT_EQ(offsetsOf("slur").size(), 1u);
    for (int stem : stems) EXPECT_FALSE(selected(stem)) << stem;
    doc.OnEditUndo();
    EXPECT_TRUE(offsetsOf("slur").empty());
}

// Edit Shape: an arpeggio slides sideways only within reach of its column, and at the release it
// is placed beside the column again; each drag is one undo step. The tool clicked in Edit Shape
// re-places the arpeggio under the point.
TEST_F(Tools, AnArpeggioDraggedOrClickedInEditShapeEndsBesideItsColumn) {
    choose({kNote1_4});
    ASSERT_EQ(click(at(0.4, 130)), kClickSystem);
    palette.SetEditMode(kModeMask, kInsert | kChord);
    ASSERT_EQ(click(at(0.4, 134)), kClickStaff);
    const platform::Point from = at(0.35, 142), to = at(0.45, 120);
    platform::Rect band{from.x, from.y, to.x, to.y};
    model::SelectArea(model(), 0, band, true, 4);
    choose({kArpeggio});
    ASSERT_EQ(drag(from, to), kClickStaff);
    model::ClearSelection(model(), 0, nullptr);
    const int arpeggio = offsetsOf("arpg").at(0);
    int column = -1;
    for (int c : offsetsOf("vrte"))
        if (c < arpeggio) column = c;
    ASSERT_GE(column, 0);
    const auto gap = [&] {
        offsetsOf("arpg");
        return store::loadShortRect(record(column) + 8).left - store::loadShortRect(record(arpeggio) + 8).right;
    };
    const auto staff = [&] {
        offsetsOf("arpg");
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        return std::vector<std::uint8_t>(b.record(0), b.record(0) + b.streamEnd());
    };
    const auto before = staff();
    struct Case {
        int dx;
        int gap;
    };
    // Far to the left it stops at the widest gap; pushed into its column it comes back to the
    // narrowest one at the release.
    for (const Case c : {Case{-400, 19}, Case{400, 5}}) {
        SCOPED_TRACE(c.dx);
        const platform::Point press = middleOf(arpeggio);
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, press);
        SymbolDrag drag(model(), zoom);
        ASSERT_TRUE(drag.Begin(press));
        ASSERT_EQ(drag.Tag(), store::tagWord("arpg"));
        platform::Rect area;
        EXPECT_TRUE(drag.Track({press.x + c.dx, press.y + 30}, &area));
        EXPECT_TRUE(drag.End(&area));
        EXPECT_EQ(gap(), c.gap);
        doc.OnEditUndo();
        EXPECT_EQ(staff(), before);
    }
    // Out of place, then clicked with the tool in Edit Shape.
    store::ShortRect box = store::loadShortRect(record(arpeggio) + 8);
    const int push = gap() - 1;
    box.left = std::int16_t(box.left + push), box.right = std::int16_t(box.right + push);
    store::storeShortRect(record(arpeggio) + 8, box);
    ASSERT_EQ(gap(), 1);
    choose({kArpeggio}, kEditShape);
    EXPECT_EQ(click(middleOf(arpeggio)), kClickStaff);
    EXPECT_EQ(gap(), 5);
}

}  // namespace
}  // namespace view
