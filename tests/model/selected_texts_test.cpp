// The texts a selection covers take a text style: selected texts, and every text of a selected
// score part or of a wholly selected system; the test mode only looks.
#include <gtest/gtest.h>

#include <vector>

#include "cursor_fixture.h"
#include "model/area_selection.h"
#include "model/selected_texts.h"
#include "model/text_cursor.h"
#include "store/record_view.h"
#include "store/score_cursor.h"

namespace model::testing {
namespace {

class SelectedTexts : public CursorTest {
protected:
    void SetUp() override {
        CursorTest::SetUp();
        ASSERT_GE(model().m_TextStyles.GetSize(), 4);
        // One text on each staff of both systems: (system, staff) 00, 01, 10, 11.
        for (int system = 0; system < 2; ++system)
            for (int staff = 0; staff < 2; ++staff) {
                selectStaff(model(), 1, 0, system, staff);
                CTextCursor t(&model(), 1, -1);
                texts.push_back({system, staff, t.Insert(page({400, 10, 440, 30}, 1), "t")});
                ASSERT_GT(texts.back().offset, 0);
                ASSERT_EQ(t.SetTextStyle(1), 1);
            }
    }
    struct Text {
        int system, staff, offset;
    };
    CTextCursor cursorOf(const Text& t) {
        selectStaff(model(), 1, 0, t.system, t.staff);
        return CTextCursor(&model(), 1, t.offset);
    }
    std::vector<int> styles() {
        std::vector<int> out;
        for (const Text& t : texts) out.push_back(cursorOf(t).GetTextStyleIndex(false));
        return out;
    }
    std::vector<Text> texts;
};

TEST_F(SelectedTexts, SelectedTextsAndThoseOfSelectedSystemsOrPartsTakeTheStyle) {
    EXPECT_EQ(SetStyleOfSelectedTexts(model(), 3, true), 0) << "nothing selected";
    EXPECT_EQ(SetStyleOfSelectedTexts(model(), 3, false), 0);
    EXPECT_EQ(styles(), (std::vector<int>{1, 1, 1, 1}));

    // A text selected on its own (its staff marked as holding a selection: not wholly selected).
    cursorOf(texts[1]);
    store::RecordView(model().GetRowStaffBlock(1).record(texts[1].offset)).setSelected(true);
    store::StaffBlockRef staff = model().GetRowStaffBlock(1);
    staff.setFlags(std::uint8_t(staff.flags() | kStaffHoldsSelection));
    EXPECT_EQ(SetStyleOfSelectedTexts(model(), 3, true), 1);
    EXPECT_EQ(styles(), (std::vector<int>{1, 1, 1, 1})) << "the test changes nothing";
    EXPECT_EQ(SetStyleOfSelectedTexts(model(), 3, false), 1);
    EXPECT_EQ(styles(), (std::vector<int>{1, 3, 1, 1}));

    // The second system wholly selected.
    selectStaff(model(), 1, 0, 1, 0);
    store::SystemBlockRef system = store::CurrentSystemBlock(*model().GetContext(), 1);
    system.setFlags(std::uint8_t(system.flags() | kSystemWhollySelected));
    EXPECT_EQ(SetStyleOfSelectedTexts(model(), 2, false), 1);
    EXPECT_EQ(styles(), (std::vector<int>{1, 2, 2, 2}));

    // The score part selected: every text.
    model().MarkPartSelected(1, true);
    EXPECT_EQ(SetStyleOfSelectedTexts(model(), 0, false), 1);
    EXPECT_EQ(styles(), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace model::testing
