// Glissando partners across bar lines and staff ends, and the marks the operations set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "model/column_cursor.h"
#include "model/draw/measure.h"
#include "model/recording_painter.h"
#include "model/staff_metrics.h"
#include "model/layout/glissando.h"
#include "staff_builder.h"
#include "store/byte_fields.h"
#include "store/layout_hooks.h"
#include "store/record_types.h"

namespace model {
namespace {

using testing::Document;
using testing::StaffBuilder;

class GlissandoTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 2, 1), 2);
        testing::selectStaff(engine(), 0, 0, 0, 0);
    }
    ScoreModel& engine() { return *doc.model; }
    std::uint8_t* rec(int off, int row = 0) { return engine().GetRowStaffBlock(row).record(off); }
    // A voice-1 stem at x with `notes` notes; its offset.
    int stem(int x, int notes = 1) {
        StaffBuilder b(engine(), 0);
        const int s = b.columnWithStem(x, 0x08);
        rec(s)[19] = 1;
        rec(s)[18] = std::uint8_t(0x08 | notes << 4);
        int after = s;
        for (int i = 0; i < notes; ++i) after = b.note(after, 130 - 2 * i);
        return s;
    }
    // Row 3 on row 0's staff, a cursor there.
    CStemCursor walker(int offset) {
        engine().CopyCursorPosition(3, 0, store::kLevelStaff);
        return CStemCursor(&engine(), 3, offset);
    }

    Document doc;
};

TEST_F(GlissandoTest, PartnerInTheNextMeasureButNotAcrossTwoBarLines) {
    const int a = stem(400);
    StaffBuilder(engine(), 0).barLine(500, 1);
    const int b = stem(600);
    StaffBuilder(engine(), 0).barLine(700, 2);
    StaffBuilder(engine(), 0).barLine(800, 3);
    const int c = stem(900);
    CStemCursor w = walker(a);
    EXPECT_EQ(w.FindNextGlissandoStem(), kGlissandoSameStaff);
    EXPECT_EQ(w.GetOffset(), b);
    CStemCursor w2 = walker(b);
    EXPECT_EQ(w2.FindNextGlissandoStem(), 0);  // two bar lines lie between b and c
    EXPECT_EQ(w2.GetOffset(), b);
    (void)c;
    CStemCursor back = walker(b);
    EXPECT_EQ(back.FindPreviousGlissandoStem(), kGlissandoSameStaff);
    EXPECT_EQ(back.GetOffset(), a);
}

TEST_F(GlissandoTest, TwoBarLinesBetweenFindNothing) {
    const int a = stem(400);
    StaffBuilder(engine(), 0).barLine(500, 1);
    StaffBuilder(engine(), 0).barLine(600, 2);
    stem(700);
    CStemCursor w = walker(a);
    EXPECT_EQ(w.FindNextGlissandoStem(), 0);
}

TEST_F(GlissandoTest, PartnerInTheNextSystemAndOnTheNextPage) {
    const int a = stem(400);
    StaffBuilder(engine(), 0).barLine(2000, 1);  // the final bar line right before 'send'
    testing::selectStaff(engine(), 0, 0, 1, 0);
    const int b = stem(300);
    testing::selectStaff(engine(), 0, 0, 0, 0);
    CStemCursor w = walker(a);
    EXPECT_EQ(w.FindNextGlissandoStem(), kGlissandoNextSystem);
    EXPECT_EQ(w.GetOffset(), b);
    EXPECT_EQ(w.FindPreviousGlissandoStem(), kGlissandoNextSystem);
    EXPECT_EQ(w.GetOffset(), a);
    // From the last system of page 1 to the first of page 2.
    testing::selectStaff(engine(), 0, 0, 1, 0);
    StaffBuilder(engine(), 0).barLine(2000, 2);
    testing::selectStaff(engine(), 0, 1, 0, 0);
    const int c = stem(300);
    testing::selectStaff(engine(), 0, 0, 1, 0);
    CStemCursor w2 = walker(b);
    EXPECT_EQ(w2.FindNextGlissandoStem(), kGlissandoNextPage);
    EXPECT_EQ(w2.GetOffset(), c);
}

TEST_F(GlissandoTest, AddMarksBothStemsButNotToAChord) {
    const int a = stem(400);
    const int b = stem(600);
    const int chord = stem(800, 2);
    CStemCursor first(&engine(), 0, a);
    EXPECT_EQ(first.AddGlissando(), kGlissandoSameStaff);
    EXPECT_EQ(rec(a)[28], 0x80);
    EXPECT_EQ(rec(b)[28], 0xC0);
    CStemCursor second(&engine(), 0, b);
    EXPECT_EQ(second.AddGlissando(), 0);  // the partner holds two notes
    EXPECT_EQ(rec(chord)[28], 0);
    EXPECT_EQ(rec(b)[28], 0xC0);
    platform::Rect r;
    first.GetGlissandoRect(r);
    EXPECT_EQ(r.left, store::loadShortRect(rec(a) + 8).right);
    EXPECT_EQ(r.right, store::loadShortRect(rec(b) + 8).left);
    // Removing it from either end clears both marks.
    EXPECT_EQ(second.RemoveGlissando(false), kGlissandoSameStaff);
    EXPECT_EQ(rec(a)[28], 0);
    EXPECT_EQ(rec(b)[28], 0);
    // The rows are where they were.
    EXPECT_EQ(engine().GetRowStaffIndex(0), 0);
}

// Drawing the staff draws the glissando: a line from the start stem's anchor to its partner's,
// in the pen of the notes; without the marks there is none.
TEST_F(GlissandoTest, TheStaffsDrawingDrawsTheLine) {
    const int a = stem(400);
    const int b = stem(600);
    const auto lines = [&] {
        RecordingPainter p;
        const StaffMetrics m = ComputeStaffMetrics(engine(), 0, nullptr);
        draw::DrawMeasureSymbols(engine(), 0, p, m);
        std::vector<std::string> out;
        for (const std::string& l : p.lines)
            if (l.rfind("line ", 0) == 0) out.push_back(l);
        return out;
    };
    const std::vector<std::string> plain = lines();
    ASSERT_EQ(CStemCursor(&engine(), 0, a).AddGlissando(), kGlissandoSameStaff);
    const std::vector<std::string> with = lines();
    ASSERT_GT(with.size(), plain.size());
    platform::Point from, to;
    const StaffMetrics m = ComputeStaffMetrics(engine(), 0, nullptr);
    CStemCursor(&engine(), 0, a).GetGlissandoAnchorZoomed(from, m);
    CStemCursor(&engine(), 0, b).GetGlissandoAnchorZoomed(to, m);
    const std::string line = "line " + std::to_string(from.x) + "," + std::to_string(from.y) + " " +
                             std::to_string(to.x) + "," + std::to_string(to.y);
    EXPECT_NE(std::find_if(with.begin(), with.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; }),
              with.end());
}

TEST_F(GlissandoTest, ValidateClearsMarksWithoutAMatchingPartner) {
    const int a = stem(400);
    const int b = stem(600);
    rec(a)[28] = 0x80;
    rec(b)[28] = 0x80;  // the next stem starts a glissando of its own
    CStemCursor(&engine(), 0, a).ValidateGlissando();
    EXPECT_EQ(rec(a)[28], 0);
    EXPECT_EQ(rec(b)[28], 0);
    rec(b)[28] = 0xC0;  // an end without its start
    CStemCursor(&engine(), 0, b).ValidateGlissando();
    EXPECT_EQ(rec(b)[28], 0);
}

// The store's entry for glissandos across a system's edges, answered by the engine: the staff of
// the previous or next system that a still valid glissando reaches, a stale end mark dropped.
TEST_F(GlissandoTest, CrossingsOfTheSystemEdgesNameTheNeighbouringStaves) {
    // Page 0: system 0 stems a, b; system 1 stems c, d. Page 1: system 0 stem e; system 1 none.
    const int a = stem(400), b = stem(600);
    StaffBuilder(engine(), 0).barLine(2000, 1);
    testing::selectStaff(engine(), 0, 0, 1, 0);
    const int c = stem(300), d = stem(500);
    StaffBuilder(engine(), 0).barLine(2000, 2);
    testing::selectStaff(engine(), 0, 1, 0, 0);
    const int e = stem(300);
    struct Stem {
        int page, system, offset;
    };
    const Stem stems[] = {{0, 0, a}, {0, 0, b}, {0, 1, c}, {0, 1, d}, {1, 0, e}};
    const auto address = [](int page, int system) { return std::uint32_t(page << 16 | system << 8); };
    constexpr std::uint32_t kNone = 0xFFFFFFFF;

    struct Case {
        const char* name;
        std::array<std::uint8_t, 5> marks;  // a b c d e
        int page, system;                   // the staff asked about
        int result;
        std::uint32_t previous, next;
        std::array<std::uint8_t, 5> after;
    };
    const Case cases[] = {
        {"an end from the previous system", {0, 0x80, 0xC0, 0, 0}, 0, 1, 1, address(0, 0), kNone, {0, 0x80, 0xC0, 0, 0}},
        {"a start into the next system", {0, 0x80, 0xC0, 0, 0}, 0, 0, 1, kNone, address(0, 1), {0, 0x80, 0xC0, 0, 0}},
        {"an end from the previous page", {0, 0, 0, 0x80, 0xC0}, 1, 0, 1, address(0, 1), kNone, {0, 0, 0, 0x80, 0xC0}},
        {"within the staff", {0x80, 0xC0, 0, 0, 0}, 0, 0, 1, kNone, kNone, {0x80, 0xC0, 0, 0, 0}},
        {"a stale end beside another stem", {0, 0, 0xC0, 0, 0}, 0, 1, 1, kNone, kNone, {0, 0, 0, 0, 0}},
        {"a stale end alone", {0, 0, 0, 0, 0xC0}, 1, 0, 0, kNone, kNone, {0, 0, 0, 0, 0}},
        {"no stems", {0, 0, 0, 0, 0}, 1, 1, 0, kNone, kNone, {0, 0, 0, 0, 0}},
    };
    const auto setMarks = [&](const std::array<std::uint8_t, 5>& marks) {
        for (std::size_t i = 0; i < marks.size(); ++i) {
            testing::selectStaff(engine(), 3, stems[i].page, stems[i].system, 0);
            rec(stems[i].offset, 3)[28] = marks[i];
        }
    };
    const auto marks = [&] {
        std::array<std::uint8_t, 5> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            testing::selectStaff(engine(), 3, stems[i].page, stems[i].system, 0);
            out[i] = rec(stems[i].offset, 3)[28];
        }
        return out;
    };
    for (const Case& k : cases) {
        setMarks(k.marks);
        testing::selectStaff(engine(), 0, 0, 0, 0);
        std::uint32_t previous = 0, next = 0;
        EXPECT_EQ(store::layoutHooks().FindGlissandoCrossings(doc.ctx, 0, address(k.page, k.system), &previous, &next),
                  k.result)
            << k.name;
        EXPECT_EQ(previous, k.previous) << k.name;
        EXPECT_EQ(next, k.next) << k.name;
        EXPECT_EQ(marks(), k.after) << k.name;
        EXPECT_EQ(engine().GetPackedCursorPosition(0), address(0, 0)) << k.name << ": the row is put back";
    }
}

}  // namespace
}  // namespace model
