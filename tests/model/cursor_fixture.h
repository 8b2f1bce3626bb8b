// A score of two systems of two staves with cursor row 0 on the first staff, for the record
// cursor tests, and helpers to place records by their block coordinates.
#pragma once

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "model/record_cursor.h"
#include "store/record_types.h"

namespace model::testing {

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        buildScore(doc, newScoreSettings(0, 2, 2));
        selectStaff(model(), 0, 0, 0, 0);
    }
    ScoreModel& model() { return *doc.model; }
    store::StaffBlockRef block(int row = 0) { return model().GetRowStaffBlock(row); }
    int staffHeight(int row = 0) { return block(row).staffHeight(); }
    // A page rectangle from a rectangle in block coordinates of the row's staff.
    platform::Rect page(platform::Rect r, int row = 0) {
        const store::ShortRect s = block(row).rect().get();
        r.offset(s.left, s.top);
        return r;
    }
    platform::Point pagePoint(int x, int y, int row = 0) {
        const store::ShortRect s = block(row).rect().get();
        return {x + s.left, y + s.top};
    }
    // Inserts a zeroed record with a box given in block coordinates.
    int insert(const char (&tag)[5], int size, platform::Rect box, int row = 0) {
        CRecordCursor c(&model(), row, -1);
        return c.InsertAt(page(box, row), store::tagWord(tag), size);
    }
    // The tags of the stream in order.
    std::string streamTags(int row = 0);

    Document doc;
};

}  // namespace model::testing
