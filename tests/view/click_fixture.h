// The score of a click test: a new document's score, a palette, points on its staves and the
// click as the view makes it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/score_document.h"
#include "model/score_model.h"
#include "store/score_dump.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "view/click_dispatch.h"
#include "view/palette_manager.h"
#include "view/score_mouse.h"

namespace view {

class ClickFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Link ids come from one counter of the process: every test starts it alike.
        store::SetLinkIdCounter(1);
        ASSERT_TRUE(doc.onNewDocument());
    }
    model::ScoreModel& model() { return *doc.scoreModel(); }

    // A page point on staff `staff` of system `system` of the first page: `step` half spaces
    // above the bottom line (128), `across` a fraction of the staff's width.
    platform::Point at(double across, int step, int staff = 0, int system = 0) {
        model().SelectRowPart(0, 0);
        model().SelectRowPage(0, 0);
        model().SelectRowSystem(0, system);
        EXPECT_EQ(model().SelectRowStaff(0, staff), store::kLevelStaff);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        return {r.left + int(r.width() * across), r.bottom - (step - 128) * r.height() / 8};
    }
    // The bytes of the staff the point lies in.
    std::vector<std::uint8_t> staffBytes(platform::Point p) {
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, p);
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        const std::uint8_t* data = b.record(0) - store::StaffBlockRef::kHeaderSize;
        return {data, data + store::StaffBlockRef::kHeaderSize + b.streamEnd()};
    }
    std::string staffDump(platform::Point p) {
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, p);
        return store::dumpStaff(model().GetRowStaffBlock(0));
    }
    // The click as the view makes it: the staff under the point, then the dispatch.
    int click(platform::Point p, ClickButtons buttons = {}) { return drag(p, p, buttons); }
    // A drag from `from` to `to` handed over as the insertion rectangle.
    int drag(platform::Point from, platform::Point to, ClickButtons buttons = {}) {
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, from);
        platform::Rect r{from.x, from.y, to.x, to.y};
        return ClickDispatch(model(), palette, buttons).DispatchEditClick(palette.GetCurrentCommand(), r, zoom);
    }
    void choose(const std::vector<int>& commands, std::uint32_t mode = edit_mode::kInsert) {
        palette.ReleaseButtons(true);
        palette.SetEditMode(edit_mode::kModeMask, mode);
        for (int c : commands) palette.SelectCommand(c);
    }

    document::CEMFDoc doc;
    PaletteManager palette;
    platform::ZoomRatio zoom{1, 1};
};

}  // namespace view
