// The measures a staff spans, from its bar lines and the notes around them.
#include <gtest/gtest.h>

#include <vector>

#include "playback_ui/controllers/staff_bar_range.h"
#include "score_fixture.h"
#include "store/record_types.h"
#include "store/sign_records.h"

namespace playback_ui {
namespace {

using store::testing::ScoreFixture;

// Builds one-staff scores from short lists of records and checks which measures the range
// computation reports for each. Each Item becomes a record at its x, and only bar lines use the
// number. rangeOf creates a fresh score per call and returns the range by value, so the table of
// cases holds finished results before the loop compares them.
struct Item {
    int x;
    int type;        // store record type
    int number = 0;  // a bar line's running number
};

StaffBarRange rangeOf(std::initializer_list<Item> items) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    f.selectStaff(0, 0, 0, 0, 0);
    for (const Item& i : items) {
        if (i.type == store::kTypeColumn) {
            f.addColumn(0, i.x, {});
            continue;
        }
        const int at = f.insertAt(0, i.x, i.type);
        if (i.type == store::kTypeBarLine) store::BarLineRec(f.staff(0).record(at)).setMeasureNumber(std::int16_t(i.number));
    }
    return ComputeStaffBarRange(*f.ctx, 0);
}

TEST(StaffBarRangeTest, BarLinesAndTheNotesAroundThemGiveTheMeasures) {
    using store::kTypeBarLine;
    using store::kTypeColumn;
    struct Case {
        const char* what;
        StaffBarRange range;
        int first, last;
        bool ramp;
    };
    // A note left of the first bar line lowers the first measure by one (3 gives 2), and one right
    // of the last raises the last by one (4 gives 5). A negative bar line number counts by its
    // magnitude, so -8 ends the range at 8. Without a bar line both ends are -1.
    const Case cases[] = {
        {"bar lines only", rangeOf({{600, kTypeBarLine, 3}, {1200, kTypeBarLine, 4}}), 3, 4, false},
        {"notes before and after", rangeOf({{300, kTypeColumn}, {600, kTypeBarLine, 3}, {1200, kTypeBarLine, 4}, {1500, kTypeColumn}}),
         2, 5, false},
        {"notes only between", rangeOf({{600, kTypeBarLine, 3}, {900, kTypeColumn}, {1200, kTypeBarLine, 4}}), 3, 4, false},
        {"uncounted bar line", rangeOf({{600, kTypeBarLine, 7}, {1200, kTypeBarLine, -8}}), 7, 8, false},
        {"no bar line", rangeOf({{300, kTypeColumn}, {900, kTypeColumn}}), -1, -1, false},
        {"ritardando", rangeOf({{600, kTypeBarLine, 12}, {700, store::kTypeRitardando}}), 12, 12, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.range.first, c.first) << c.what;
        EXPECT_EQ(c.range.last, c.last) << c.what;
        EXPECT_EQ(c.range.rampBegins, c.ramp) << c.what;
    }
}

}  // namespace
}  // namespace playback_ui
