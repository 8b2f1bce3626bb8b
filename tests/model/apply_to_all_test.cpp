#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "cursor_fixture.h"
#include "model/apply_to_all.h"
#include "model/record_cursor.h"

namespace model {
namespace {

using store::tagWord;
using testing::CursorTest;
using testing::selectStaff;

store::TagWord tagOf(const char* tag) { return store::loadTag(reinterpret_cast<const std::uint8_t*>(tag)); }

class ApplyToAllTest : public CursorTest {
protected:
    // A record of the tag on the staff (page, system, staff) with its word at `idOffset` = id.
    std::uint8_t* put(int system, int staff, const char* tag, int size, int x, int idOffset, int id) {
        selectStaff(model(), 2, 0, system, staff);
        CRecordCursor c(&model(), 2, -1);
        EXPECT_GT(c.InsertAt(page({x, 0, x + 10, 20}, 2), tagOf(tag), size), 0);
        if (idOffset) store::storeU16(c.GetData() + idOffset, std::uint16_t(id));
        return c.GetData();
    }
    // The record data again after later insertions moved it: by tag and id in the staff.
    std::uint8_t* find(int system, int staff, const char* tag, int idOffset, int id) {
        selectStaff(model(), 2, 0, system, staff);
        CRecordCursor c(&model(), 2, -1);
        while (c.FindNext(tagOf(tag)) >= 0) {
            if (store::loadU16(c.GetData() + idOffset) == id) return c.GetData();
        }
        ADD_FAILURE() << tag << " " << id;
        static std::uint8_t none[32];
        return none;
    }
};

TEST_F(ApplyToAllTest, SlursChangeTogetherWithTheirFarEnds) {
    put(0, 0, "slur", 42, 100, 16, 1);
    put(0, 0, "slu-", 42, 200, 16, 1);
    put(1, 1, "slur", 42, 100, 16, 2);
    put(1, 1, "slu-", 42, 200, 16, 2);
    SetAllSlurValues(model(), 3, 0);
    for (int id : {1, 2}) {
        const int system = id - 1;
        EXPECT_EQ(find(system, system, "slur", 16, id)[19], 0x83);
        EXPECT_EQ(find(system, system, "slu-", 16, id)[19], 0x83);
    }
    SetAllSlurValues(model(), 3, 1);
    EXPECT_EQ(find(1, 1, "slu-", 16, 2)[19], 0x03);
}

TEST_F(ApplyToAllTest, AHairpinContinuedInTheNextSystemEndsTheChangesOfItsStaff) {
    put(0, 0, "dyna", 22, 100, 16, 1);   // its "dyn-" stands in the next system
    put(0, 0, "dyna", 22, 300, 16, 2);   // a later hairpin of the same staff
    put(0, 0, "dyn-", 22, 400, 16, 2);
    put(1, 0, "dyn-", 22, 100, 16, 1);
    put(0, 1, "dyna", 22, 100, 16, 3);   // another staff, whole
    put(0, 1, "dyn-", 22, 200, 16, 3);
    std::uint8_t* decrescendo = put(1, 1, "dyna", 22, 100, 16, 4);
    decrescendo[18] = 1;
    put(1, 1, "dyn-", 22, 200, 16, 4);

    SetAllHairpinValues(model(), 40, 50, 0);
    EXPECT_EQ(find(0, 0, "dyna", 16, 1)[19], 0);
    EXPECT_EQ(find(0, 0, "dyna", 16, 2)[19], 0);
    EXPECT_EQ(find(0, 0, "dyn-", 16, 2)[19], 0);
    EXPECT_EQ(find(1, 0, "dyn-", 16, 1)[19], 0);
    EXPECT_EQ(find(0, 1, "dyna", 16, 3)[19], 40);
    EXPECT_EQ(find(0, 1, "dyn-", 16, 3)[19], 50);
    EXPECT_EQ(find(1, 1, "dyna", 16, 4)[19], 0) << "the flag selects the direction";
}

// One symbol kind per row: a qualifying start (with its partner) and one that does not qualify.
struct KindCase {
    const char* name;
    std::function<void(ScoreModel&)> apply;
    const char* tag;
    int size;
    int qualifyOffset;  // the byte whose value decides; -1 when every record qualifies
    std::uint8_t qualifying, other;
    int changedOffset, changedWidth, changedValue;
    const char* partner;  // with its id at partnerId, or null
    int partnerSize, partnerId, partnerOffset, partnerValue;
};

TEST_F(ApplyToAllTest, EveryKindChangesOnlyItsQualifyingRecords) {
    const KindCase cases[] = {
        {"crescendo", [](ScoreModel& m) { SetAllCrescendoValues(m, 90, 30, 1); }, "cres", 26, 20, 1, 0, 22, 2, 90,
         "cre^", 20, 10, 16, 30},
        {"accelerando", [](ScoreModel& m) { SetAllAccelerandoValues(m, 7, 8, 1); }, "acct", 26, 20, 8, 4, 22, 2, 7,
         "acc^", 20, 10, 16, 8},
        {"ritardando", [](ScoreModel& m) { SetAllRitardandoValues(m, 70, 80); }, "ritt", 26, -1, 0, 0, 22, 2, 70,
         "rit^", 20, 10, 16, 80},
        {"trill", [](ScoreModel& m) { SetAllTrillValues(m, 0x45); }, "tril", 22, -1, 0, 0, 19, 1, 0x45, nullptr},
        {"tempo word", [](ScoreModel& m) { SetAllTempoValues(m, 120, 3); }, "temp", 22, 16, 3, 4, 18, 4, 120, nullptr},
        {"dynamic", [](ScoreModel& m) { SetAllDynamicValues(m, 99, 5); }, "dyns", 18, 16, 5, 6, 17, 1, 99, nullptr},
        {"arpeggio", [](ScoreModel& m) { SetAllArpeggioValues(m, 96); }, "arpg", 24, -1, 0, 0, 22, 2, 96, nullptr},
    };
    auto read = [](const std::uint8_t* p, int width) {
        return width == 1 ? int(p[0]) : width == 2 ? int(store::loadU16(p)) : int(store::loadU32(p));
    };
    // Every kind's records in one score: the functions touch their own tag only. A qualifying
    // start (id 2i + 1) and, where a byte decides, one that does not (id 2i + 2), each with its
    // partner. Stale bytes in the changed field show what a write clears.
    int i = 0;
    for (const KindCase& k : cases) {
        const int system = i % 2, staff = (i / 2) % 2, x = 100 + 100 * i;
        for (int which = 0; which < (k.qualifyOffset < 0 ? 1 : 2); ++which) {
            const int id = 2 * i + 1 + which;
            std::uint8_t* r = put(system, staff, k.tag, k.size, x + 40 * which, k.partner ? 16 : 0, id);
            if (k.qualifyOffset >= 0) r[k.qualifyOffset] = which ? k.other : k.qualifying;
            std::memset(r + k.changedOffset, 0xEE, std::size_t(k.changedWidth));
            if (k.partner) {
                std::uint8_t* p = put(system, staff, k.partner, k.partnerSize,
                                      x + 40 * which + 20, k.partnerId, id);
                std::memset(p + k.partnerOffset, 0xEE, 2);
            }
        }
        ++i;
    }
    selectStaff(model(), 0, 0, 1, 1);
    store::CursorPosition before, after;
    store::GetCursorPosition(*doc.ctx, 0, before);
    for (const KindCase& k : cases) k.apply(model());
    store::GetCursorPosition(*doc.ctx, 0, after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "row 0 is put back";

    i = 0;
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.name);
        const int system = i % 2, staff = (i / 2) % 2;
        selectStaff(model(), 2, 0, system, staff);
        CRecordCursor c(&model(), 2, -1);
        ASSERT_GE(c.FindNext(tagOf(k.tag)), 0);
        EXPECT_EQ(read(c.GetData() + k.changedOffset, k.changedWidth), k.changedValue);
        if (k.partner) {
            const std::uint8_t* p = find(system, staff, k.partner, k.partnerId, 2 * i + 1);
            EXPECT_EQ(store::loadU16(p + k.partnerOffset), k.partnerValue);
        }
        if (k.qualifyOffset >= 0) {
            ASSERT_GE(c.FindNext(tagOf(k.tag)), 0);
            EXPECT_EQ(c.GetData()[k.changedOffset], 0xEE) << "not qualifying";
            if (k.partner) {
                const std::uint8_t* p = find(system, staff, k.partner, k.partnerId, 2 * i + 2);
                EXPECT_EQ(p[k.partnerOffset], 0xEE);
            }
        }
        ++i;
    }
}

}  // namespace
}  // namespace model
