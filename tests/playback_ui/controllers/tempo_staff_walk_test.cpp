// The tempo controller's walk over a staff: points derived from the staff's tempo words,
// metronome marks and ritardando lines, placed on the x axis, and committed back by time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "playback_ui/controllers/controller_curve.h"
#include "playback_ui/controllers/staff_bar_range.h"
#include "playback_ui/controllers/tempo_buffer.h"
#include "playback_ui/controllers/tempo_staff_walk.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_types.h"
#include "store/score_header.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace playback_ui {
namespace {

using store::testing::ScoreFixture;

constexpr int kStaffRef = 3;
constexpr int kWidth = store::testing::kStaffRight - store::testing::kStaffLeft;

// One staff in 4/4: a quarter-tempo word before the first bar line, a metronome mark in
// measure 2 and a ritardando from 100 % to 50 % over measure 3 into the closing bar line.
class TempoStaffWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.build(1, 1, 1, 1);
        f.selectStaff(0, 0, 0, 0, 0);
        f.ctx->tempo = 120;
        signature(20);
        word(40, 90);
        column(100, 0);
        column(200, 192);
        bar(300, 2);
        column(350, 0);
        mark(400, 60);
        column(500, 192);
        bar(600, 3);
        ritardando(620, 900, 1, 100);
        column(650, 0);
        column(800, 192);
        ritardandoEnd(900, 1, 50);
        bar(950, 4);
        setBox(f.staff(0).sendOffset(), 1400, 1400);
        buffer.AttachToContext(f.ctx);
    }

    void setBox(int at, int left, int right) {
        store::RecordView r(f.staff(0).record(at));
        store::ShortRect b = r.box();
        b.left = std::int16_t(left);
        b.right = std::int16_t(right);
        r.setBox(b);
    }
    int put(int x, int type, int right = -1) {
        const int at = f.insertAt(0, x, type);
        setBox(at, x, right < 0 ? x : right);
        return at;
    }
    void signature(int x) {
        store::TimeSigRec r(f.staff(0).record(put(x, store::kTypeTimeSig)));
        r.setNumerator(4);
        r.setDenominator(4);
    }
    void word(int x, int bpm) {
        store::TempoWordRec(f.staff(0).record(put(x, store::kTypeTempoWord, x + 40))).setBeatsPerMinute(std::uint32_t(bpm));
    }
    void mark(int x, int bpm) {
        store::TempoMarkRec r(f.staff(0).record(put(x, store::kTypeTempoMark, x + 40)));
        r.setUnitWord(4);
        r.setBeatsPerMinute(std::uint16_t(bpm));
    }
    void column(int x, std::uint32_t tick) {
        const int at = f.addColumn(0, x, {});
        setBox(at, x, x);
        store::ColumnRec(f.staff(0).record(at)).setTick(tick);
    }
    void bar(int x, int number) {
        store::BarLineRec(f.staff(0).record(put(x, store::kTypeBarLine))).setMeasureNumber(std::int16_t(number));
    }
    void ritardando(int left, int right, int link, int percent) {
        store::ValueLineStartRec r(f.staff(0).record(put(left, store::kTypeRitardando, right)));
        r.setLinkId(std::uint16_t(link));
        r.setStartValue(std::int16_t(percent));
    }
    void ritardandoEnd(int x, int link, int percent) {
        const int at = f.insertAt(0, x, store::kTypeRitardandoEnd);
        store::ValueLineEndRec r(f.staff(0).record(at));
        r.setLinkId(std::uint16_t(link));
        r.setEndValue(std::int16_t(percent));
    }

    TempoStaff staff() {
        const StaffBarRange range = ComputeStaffBarRange(*f.ctx, 0);
        return {0, kWidth, range.first, range.last, 384};
    }
    std::string curveText() const {
        std::string out;
        char line[64];
        for (const CGrCtPoint& p : curve.Points()) {
            std::snprintf(line, sizeof line, "x=%g v=%d f=%d\n", p.x, p.value, p.flags);
            out += line;
        }
        return out;
    }
    std::vector<std::uint8_t> block() const {
        const store::ScoreContext& c = *f.ctx;
        if (!c.tempoBlock || c.tempoBlockSize <= 0) return {};
        return {c.tempoBlockData, c.tempoBlockData + c.tempoBlockSize};
    }

    ScoreFixture f;
    CGrCtTempoBuffer buffer;
    CGrCtCurve curve;
};

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char two[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Sources take the time their x interpolates to; a user point drawn on the curve keeps its
// measure and offset, an edited one takes its new value, and only user points reach the block.
TEST_F(TempoStaffWalkTest, DerivePlaceAndCommitOneStaff) {
    buffer.SetTempoPoint(2, 96, 100);
    DeriveStaffTempoPoints(*f.ctx, staff(), buffer, kStaffRef, false);
    EXPECT_EQ(buffer.Dump(),
              "[0] nMeasure=1  dX=0  nValue=90  bFlags=26\n"
              "[1] nMeasure=2  dX=64  nValue=60  bFlags=26\n"
              "[2] nMeasure=2  dX=96  nValue=100  bFlags=0\n"
              "[3] nMeasure=3  dX=0  nValue=100  bFlags=25\n"
              "[4] nMeasure=3  dX=32  nValue=95  bFlags=25\n"
              "[5] nMeasure=3  dX=64  nValue=90  bFlags=25\n"
              "[6] nMeasure=3  dX=96  nValue=84  bFlags=25\n"
              "[7] nMeasure=3  dX=128  nValue=79  bFlags=25\n"
              "[8] nMeasure=3  dX=160  nValue=73  bFlags=25\n"
              "[9] nMeasure=3  dX=192  nValue=68  bFlags=25\n"
              "[10] nMeasure=3  dX=224  nValue=62  bFlags=25\n"
              "[11] nMeasure=3  dX=256  nValue=57  bFlags=25\n"
              "[12] nMeasure=3  dX=288  nValue=51  bFlags=25\n"
              "[13] nMeasure=3  dX=320  nValue=100  bFlags=26\n");

    ASSERT_EQ(PlaceStaffTempoPoints(*f.ctx, staff(), buffer, TempoStartIndex(buffer, staff().firstMeasure), curve), 14);
    // The word and the mark at their box left, the user point between its columns, the first
    // ramp point on the bar line it falls on and the rest spread over the line's box, the
    // closing point where its time falls between the last column and the bar line.
    EXPECT_EQ(curveText(),
              "x=40 v=90 f=26\n"
              "x=400 v=60 f=26\n"
              "x=425 v=100 f=0\n"
              "x=600 v=100 f=25\n"
              "x=648 v=95 f=25\n"
              "x=676 v=90 f=25\n"
              "x=704 v=84 f=25\n"
              "x=732 v=79 f=25\n"
              "x=760 v=73 f=25\n"
              "x=788 v=68 f=25\n"
              "x=816 v=62 f=25\n"
              "x=844 v=57 f=25\n"
              "x=872 v=51 f=25\n"
              "x=900 v=100 f=26\n");
    EXPECT_EQ(curve.DefaultValue(), 120);

    curve.Points()[2].value = 110;
    curve.Points()[2].flags = kTempoPointChanged;
    curve.SetPoint(450, 70, kTempoPointChanged);
    ASSERT_TRUE(CommitStaffTempoCurve(*f.ctx, staff(), buffer, curve));
    EXPECT_EQ(buffer.Dump(),
              "[0] nMeasure=2  dX=96  nValue=110  bFlags=0\n"
              "[1] nMeasure=2  dX=128  nValue=70  bFlags=0\n");
    EXPECT_EQ(hex(block()), "0200" "60000000" "6e00" "0000"
                            "0200" "80000000" "4600" "0000");
}

// The staff laid out wider: the points are drawn at their new x and committing the unchanged
// curve gives the block back byte for byte.
TEST_F(TempoStaffWalkTest, PointsFollowTheirMusicWhenTheStaffReflows) {
    buffer.SetTempoPoint(2, 96, 100);
    buffer.SetTempoPoint(2, 128, 70);
    ASSERT_TRUE(buffer.WriteBack());
    const std::vector<std::uint8_t> before = block();

    store::ScoreContext& c = *f.ctx;
    for (std::uint8_t* rec = store::FirstRecord(c, 0); rec; rec = store::NextRecord(c, 0)) {
        store::RecordView r(rec);
        if (r.length() < 16) continue;
        store::ShortRect b = r.box();
        b.left = std::int16_t(b.left * 3 / 2);
        b.right = std::int16_t(b.right * 3 / 2);
        r.setBox(b);
    }
    buffer.AttachToContext(f.ctx);
    DeriveStaffTempoPoints(*f.ctx, staff(), buffer, kStaffRef, false);
    PlaceStaffTempoPoints(*f.ctx, staff(), buffer, TempoStartIndex(buffer, staff().firstMeasure), curve);
    std::vector<double> users;
    for (const CGrCtPoint& p : curve.Points())
        if ((p.flags & kTempoKindMask) == kTempoUserPoint) users.push_back(p.x);
    EXPECT_EQ(users, (std::vector<double>{637, 675}));

    ASSERT_TRUE(CommitStaffTempoCurve(*f.ctx, staff(), buffer, curve));
    EXPECT_EQ(block(), before);
}

// Re-deriving a measure range adds only the sources whose time falls in it.
TEST_F(TempoStaffWalkTest, DerivingARangeKeepsToItsMeasures) {
    struct Case {
        int first, end;
        std::vector<int> values;
    };
    const Case cases[] = {
        {-1, -1, {90, 60, 60, 58, 54, 51, 48, 44, 41, 38, 34, 31, 60}},  // the ramp slows the mark's 60
        {1, 2, {90}},
        {2, 3, {60}},
        {3, 4, {120, 114, 108, 101, 94, 88, 81, 74, 68, 61, 120}},  // without the mark, the score's 120
        {4, 9, {}},
    };
    for (const Case& c : cases) {
        CGrCtTempoBuffer b;
        b.AttachToContext(f.ctx);
        DeriveStaffTempoPoints(*f.ctx, staff(), b, kStaffRef, true, c.first, c.end);
        std::vector<int> values;
        for (const TempoPoint& p : b.Entries()) {
            values.push_back(p.value);
            EXPECT_EQ(TempoStaffRef(p), kStaffRef);
            EXPECT_TRUE(p.flags & kTempoCallerFlag);
        }
        EXPECT_EQ(values, c.values) << c.first << ".." << c.end;
    }
}

}  // namespace
}  // namespace playback_ui
