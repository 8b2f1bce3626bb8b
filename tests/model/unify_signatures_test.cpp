// Unified clefs and time signatures and the rests of empty measures on a small score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "clipboard_scores.h"
#include "model/unify_signatures.h"
#include "store/bar_lines.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/short_rect.h"
#include "store/symbol_records.h"

namespace model {
namespace {

using testing::Document;

// Offsets of the records of a type in a staff, in stream order.
std::vector<int> recordsOf(Document& d, int system, int staff, int type) {
    // This moves the edit row and leaves it on the staff asked for. Tests that depend on the
    // selected staff must therefore select it again after calling this helper or one built on it.
    testing::selectStaff(*d.model, store::kEditRow, 0, system, staff);
    store::StaffBlockRef b = store::CurrentStaffBlock(*d.ctx, store::kEditRow);
    std::vector<int> out;
    // Each record holds its own length in byte 4, which leads to the next one; the walk stops at
    // the record that closes the staff.
    for (int off = 0; off < b.sendOffset(); off += b.record(off)[4])
        if (store::RecordTypeIndex(b.record(off)) == type) out.push_back(off);
    return out;
}
// The pointer leads straight into the staff's block. Records move when the staff is edited, so
// fetch it again after an insert or delete instead of keeping it.
std::uint8_t* recordAt(Document& d, int system, int staff, int off) {
    testing::selectStaff(*d.model, store::kEditRow, 0, system, staff);
    return store::CurrentStaffBlock(*d.ctx, store::kEditRow).record(off);
}
// The offsets are read afresh after each deletion, because removing a record changes the stream.
// The deletion works on the edit row, which recordsOf has just placed on this staff. A failed
// assertion leaves the helper and so ends the loop as well.
void removeAll(Document& d, int system, int staff, int type) {
    for (std::vector<int> r = recordsOf(d, system, staff, type); !r.empty(); r = recordsOf(d, system, staff, type))
        ASSERT_GE(store::DeleteRecordOfTypeAt(*d.ctx, type, {0xFFFF, r.back()}), 0);
}

class UnifyTest : public ::testing::Test {
protected:
    Document doc;
    // Two systems of two staves each.
    void SetUp() override { testing::buildClipboardScore(doc, 0, 2, 2); }
};

TEST_F(UnifyTest, EmptyMeasuresWiderThanTheStaffGetOneWholeRest) {
    // A narrow measure after the last bar line.
    ASSERT_NE(store::InsertBarLineAllStaves(*doc.ctx, testing::staffPoint(doc, 0, 0, 1660), 1), store::kNone);
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    // The height of the staff is the yardstick: a gap between bar lines narrower than this is not
    // a measure that wants a rest.
    const int h = store::CurrentStaffRect(*doc.ctx, store::kEditRow).get().height();
    // The last gap is 60 wide. If the staff were no taller than that, the test would prove nothing
    // about narrow gaps.
    ASSERT_LT(1660 - 1600, h);
    // Rests are stored as stem records, so counting stems finds notes and rests alike. Both limits
    // are left out of the range.
    const auto stemsIn = [&](int x0, int x1) {
        int n = 0;
        for (int off : recordsOf(doc, 0, 0, store::kTypeStem)) {
            const int x = store::FullRecordAnchorX(recordAt(doc, 0, 0, off));
            if (x > x0 && x < x1) ++n;
        }
        return n;
    };
    // Counted before the call, so that a rest wrongly added among the notes would be noticed.
    const int firstMeasure = stemsIn(0, 400);
    // The bar lines stand at 400, 800, 1200 and 1600, with the new one at 1660. Three wide empty
    // measures get one rest each, and the narrow gap after 1600 gets none.
    EXPECT_GT(InsertRestsInEmptyMeasures(*doc.model, 1), 0);
    struct Measure {
        int x0, x1, rests;
    };
    for (const Measure& m : {Measure{400, 800, 1}, Measure{800, 1200, 1}, Measure{1200, 1600, 1}, Measure{1600, 1660, 0}})
        EXPECT_EQ(stemsIn(m.x0, m.x1), m.rests) << "measure " << m.x0 << ".." << m.x1;
    EXPECT_EQ(stemsIn(0, 400), firstMeasure) << "a measure with notes is not empty";
    for (int off : recordsOf(doc, 0, 0, store::kTypeStem)) {
        const std::uint8_t* r = recordAt(doc, 0, 0, off);
        // The first measure holds the notes, so only stems beyond its bar line have to be rests.
        if (store::FullRecordAnchorX(r) > 400) {
            // The low four bits of byte 16 hold the note value, and 2 is a whole.
            EXPECT_EQ(r[16] & 0x0F, 2) << "a whole rest";
        }
    }
    // The rests of the first run count as content, so a second run finds nothing to fill.
    EXPECT_EQ(InsertRestsInEmptyMeasures(*doc.model, 1), 0) << "filled measures stay as they are";
}

// System 0 opens with one clef and changes to code 3 at x 600, and system 1 has lost its clef.
// With flag 1 the change stays and system 1 opens in code 3. With flag 0 the change is removed
// first, so system 1 opens in code 1.
TEST_F(UnifyTest, ClefsFollowTheClefInForceOrLoseTheirChanges) {
    struct Case {
        const char* name;
        int flag;
        int openingOfSystem1;  // the clef code system 1's first staff opens with
        bool changeKept;
    };
    for (const Case& c : {Case{"flag 1: the clef in force", 1, 3, true}, Case{"flag 0: changes deleted", 0, 1, false}}) {
        Document d;
        testing::buildClipboardScore(d, 0, 2, 2);
        // Leaves system 1's first staff without a clef, so the one found there later must come
        // from UnifyClefs.
        removeAll(d, 1, 0, store::kTypeClef);
        testing::selectStaff(*d.model, store::kEditRow, 0, 0, 0);
        ASSERT_GE(store::InsertClef(*d.ctx, testing::staffPoint(d, 0, 0, 600), 3), 0) << c.name;
        // The row is put back on the first staff so that both cases start from the same selection.
        testing::selectStaff(*d.model, store::kEditRow, 0, 0, 0);
        UnifyClefs(*d.model, c.flag);
        const std::vector<int> system1 = recordsOf(d, 1, 0, store::kTypeClef);
        ASSERT_FALSE(system1.empty()) << c.name << ": a staff without a clef gets one";
        // The top bit of the byte is not part of the clef code and is masked off.
        EXPECT_EQ(recordAt(d, 1, 0, system1.front())[16] & 0x7F, c.openingOfSystem1) << c.name;
        // Clefs of system 0's first staff: the opening one, and the change while it is kept.
        std::vector<int> changes, openings;
        // The opening clef stands left of x 300 and the inserted one near 600, so the position is
        // enough to tell them apart.
        for (int off : recordsOf(d, 0, 0, store::kTypeClef))
            (store::FullRecordAnchorX(recordAt(d, 0, 0, off)) > 300 ? changes : openings).push_back(off);
        EXPECT_EQ(openings.size(), 1u) << c.name;
        EXPECT_EQ(changes.size(), c.changeKept ? 1u : 0u) << c.name;
    }
}

TEST(UnifyTimeTest, WithoutATimeSignatureEveryStaffGetsCommonTime) {
    Document doc;
    testing::buildScore(doc, testing::newScoreSettings(0, 2, 2));
    // As the command runs them: clefs first, so that every staff has its opening group.
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    UnifyClefs(*doc.model, 1);
    for (int system = 0; system < 2; ++system)
        for (int staff = 0; staff < 2; ++staff) removeAll(doc, system, staff, store::kTypeTimeSig);
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    // With no time signature left anywhere, the call has to supply one itself and report that it
    // changed something.
    EXPECT_GT(UnifyTimeSignatures(*doc.model, 1), 0);
    // The score opens in common time; later systems carry on without repeating it.
    for (int staff = 0; staff < 2; ++staff) EXPECT_TRUE(recordsOf(doc, 1, staff, store::kTypeTimeSig).empty());
    for (int system = 0; system < 1; ++system)
        for (int staff = 0; staff < 2; ++staff) {
            const std::vector<int> t = recordsOf(doc, system, staff, store::kTypeTimeSig);
            ASSERT_EQ(t.size(), 1u) << system << "/" << staff;
            const std::uint8_t* r = recordAt(doc, system, staff, t[0]);
            // Byte 18 is the numerator and byte 19 the denominator. Common time is stored with 0
            // in place of a numerator, unlike a written 4/4.
            EXPECT_EQ(r[18], 0);
            EXPECT_EQ(r[19], 4);
        }
}


// A system that opens with a bar line (as every system of a new score does) keeps the time
// signature written after it.
TEST(UnifyTimeTest, AnOpeningBarLineDoesNotHideTheTimeSignatureAfterIt) {
    Document doc;
    testing::buildScore(doc, testing::newScoreSettings(0, 2, 2));
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    UnifyClefs(*doc.model, 1);
    for (int system = 0; system < 2; ++system)
        for (int staff = 0; staff < 2; ++staff) removeAll(doc, system, staff, store::kTypeTimeSig);
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    // The staff height is used as a measure of distance, which puts the time signature two heights
    // in, well to the right of the bar line at 0.
    const int h = store::CurrentStaffRect(*doc.ctx, store::kEditRow).get().height();
    ASSERT_NE(store::InsertBarLineAllStaves(*doc.ctx, testing::staffPoint(doc, 0, 0, 0), 129), store::kNone);
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    ASSERT_GE(store::InsertTimeSignatureAllStaves(*doc.ctx, testing::staffPoint(doc, 0, 0, 2 * h), 3, 4, 0), 0);
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    // If the opening bar line hid the 3/4 behind it, the score would count as having no time
    // signature and would get common time, 0 over 4, instead.
    UnifyTimeSignatures(*doc.model, 1);
    for (int staff = 0; staff < 2; ++staff) {
        const std::vector<int> t = recordsOf(doc, 0, staff, store::kTypeTimeSig);
        ASSERT_EQ(t.size(), 1u) << staff;
        const std::uint8_t* r = recordAt(doc, 0, staff, t[0]);
        // The bytes are widened to int so that a failure prints numbers and not characters.
        EXPECT_EQ(std::pair(int(r[18]), int(r[19])), std::pair(3, 4)) << staff;
    }
}

// Key signatures of a staff as text: "2#" at the opening, "@800:1b" for a change after the bar
// line made at 800 (the second one: keys laid out to their width move the bar lines on), "0" for
// a key without accidentals.
std::string keysOf(Document& d, int system, int staff) {
    std::string out;
    const std::vector<int> bars = recordsOf(d, system, staff, store::kTypeBarLine);
    for (int off : recordsOf(d, system, staff, store::kTypeKeySig)) {
        const std::uint8_t* r = recordAt(d, system, staff, off);
        // Bar lines are counted by their place in the stream and not by x, because laying out a
        // key moves them. A key after two bar lines is therefore written as @800, wherever the
        // second one now stands.
        const auto barsBefore = std::count_if(bars.begin(), bars.end(), [off](int bar) { return bar < off; });
        if (!out.empty()) out += " ";
        if (barsBefore > 0) out += "@" + std::to_string(400 * barsBefore) + ":";
        // Byte 21 is the number of accidentals and byte 20 their kind; with a count of 0 the kind
        // means nothing and is not printed.
        out += std::to_string(r[21]) + (r[21] == 0 ? "" : r[20] == store::KeySigRec::kSharps ? "#" : "b");
    }
    return out;
}

// Gives a staff an opening key after its clef and a change after the bar line made at 800 (the
// second); count 0 leaves either out. Positive counts are sharps, negative flats. A change equal
// to the opening key is printed as it stands (editing would refuse it), as a page may repeat it.
void setKeys(Document& d, int system, int staff, int opening, int change) {
    removeAll(d, system, staff, store::kTypeKeySig);
    const std::vector<int> clefs = recordsOf(d, system, staff, store::kTypeClef);
    ASSERT_FALSE(clefs.empty());
    // Every full record has its box at byte 8, and the opening key goes at the clef's right edge.
    const int clefRight = store::loadShortRect(recordAt(d, system, staff, clefs.front()) + 8).right;
    const auto insert = [&](int x, int count) {
        if (count == 0) return;
        testing::selectStaff(*d.model, store::kEditRow, 0, system, staff);
        const int kind = count > 0 ? store::KeySigRec::kSharps : store::KeySigRec::kFlats;
        // Both keys take the direct route when they are equal, the opening one too. With 2 and 2
        // each is written as a bare record; with 2 and -1 both go through the editing call.
        const int at = count == change && change == opening
                           ? store::InsertKeySignatureRecord(*d.ctx, x, kind, std::abs(count))
                           : store::InsertKeySignature(*d.ctx, x, kind, std::abs(count));
        ASSERT_GE(at, 0) << system << "/" << staff;
    };
    insert(clefRight, opening);
    // Read only after the opening key is in, since that key pushes the bar lines to the right and
    // older offsets would be stale.
    const std::vector<int> bars = recordsOf(d, system, staff, store::kTypeBarLine);
    ASSERT_GE(bars.size(), 2u);
    insert(store::loadShortRect(recordAt(d, system, staff, bars[1]) + 8).right + 10, change);
}

// Flag 1 treats a staff's line through the systems as a part of its own, which keeps its own key.
// Flag 0 lets the first staff decide for all. The cases go through missing, differing, changing
// and repeated keys under these two rules.
TEST(UnifyKeyTest, EveryStaffCarriesTheKeyInForceOfItsPartStaffOrOfTheFirstStaff) {
    struct Staff {
        // Signed counts as setKeys takes them: 2 is two sharps, -3 three flats, 0 no key.
        int opening, change;
    };
    struct Case {
        const char* name;
        int flag;
        Staff given[2][2];          // [system][staff]
        const char* want[2][2];
    };
    // The two cases with 2 then -1 in the first staff show the difference. Under flag 0 the change
    // to one flat reaches the lower staff, and system 1 opens in "1b". Under flag 1 it stays where
    // it is, and system 1 opens in "2#".
    const Case cases[] = {
        {"a staff without its key gets it", 1, {{{2, 0}, {2, 0}}, {{2, 0}, {0, 0}}}, {{"2#", "2#"}, {"2#", "2#"}}},
        {"the same with the first staff deciding", 0, {{{2, 0}, {2, 0}}, {{2, 0}, {0, 0}}}, {{"2#", "2#"}, {"2#", "2#"}}},
        {"each part staff opens in its key of the first system", 1, {{{2, 0}, {-3, 0}}, {{0, 0}, {2, 0}}},
         {{"2#", "3b"}, {"2#", "3b"}}},
        {"the first staff's key for all", 0, {{{2, 0}, {-3, 0}}, {{-3, 0}, {2, 0}}}, {{"2#", "2#"}, {"2#", "2#"}}},
        {"a change in one part staff stays in its system", 1, {{{2, -1}, {2, 0}}, {{0, 0}, {0, 0}}},
         {{"2# @800:1b", "2#"}, {"2#", "2#"}}},
        {"a change in the first staff goes to every staff", 0, {{{2, -1}, {2, 0}}, {{0, 0}, {0, 0}}},
         {{"2# @800:1b", "2# @800:1b"}, {"1b", "1b"}}},
        {"a change only below the first staff is dropped", 0, {{{2, 0}, {2, -1}}, {{0, 0}, {0, 0}}},
         {{"2#", "2#"}, {"2#", "2#"}}},
        {"a later key repeating the one in force goes", 0, {{{2, 2}, {2, 2}}, {{2, 0}, {2, 0}}},
         {{"2#", "2#"}, {"2#", "2#"}}},
        {"no key anywhere stays so", 1, {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}}, {{"", ""}, {"", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        testing::buildClipboardScore(d, 0, 2, 2);
        testing::selectStaff(*d.model, store::kEditRow, 0, 0, 0);
        UnifyClefs(*d.model, 1);  // every staff opens with a clef
        for (int system = 0; system < 2; ++system)
            for (int staff = 0; staff < 2; ++staff)
                setKeys(d, system, staff, c.given[system][staff].opening, c.given[system][staff].change);
        // Any staff but the first will do: it shows that the call restores the selection and does
        // not just end up at the start.
        testing::selectStaff(*d.model, store::kEditRow, 0, 1, 1);
        UnifyKeySignatures(*d.model, c.flag);
        // These two checks must come before keysOf, which moves the row itself.
        EXPECT_EQ(store::CurrentSystemIndex(*d.ctx, store::kEditRow), 1) << "row 0 is put back";
        EXPECT_EQ(store::CurrentStaffIndex(*d.ctx, store::kEditRow), 1);
        for (int system = 0; system < 2; ++system)
            for (int staff = 0; staff < 2; ++staff)
                EXPECT_EQ(keysOf(d, system, staff), c.want[system][staff]) << "system " << system << ", staff " << staff;
    }
}

// The unify question after recognition comes only for a score whose time signatures change on
// the top staves or whose keys disagree within a part staff.
TEST(UnifyNeededTest, TimeChangesOnTheTopStavesAndKeysThatDisagree) {
    // Time signatures of the first system: at its opening, after its second bar line on every
    // staff, or there on the lower staff only.
    enum Later { kNoLater, kLater, kLaterBelowOnly };
    struct Staff {
        int opening, change;
    };
    // The expected answer depends on two separate questions, times on the top staves and keys
    // within a part staff, so each case that expects true upsets only one of them.
    struct Case {
        const char* name;
        bool opening;
        Later later;
        Staff keys[2][2];    // [system][staff]
        bool needed;
    };
    // The last case is the subtle one: the first staff changes from two sharps to one flat, and
    // system 1 opens with one flat. That agrees with the key then in force, so nothing needs
    // unifying.
    const Case cases[] = {
        {"one opening time, each part staff in its own key", true, kNoLater,
         {{{2, 0}, {-3, 0}}, {{2, 0}, {-3, 0}}}, false},
        {"no signatures at all", false, kNoLater, {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}}, false},
        {"a second time on the top staff", true, kLater, {{{2, 0}, {2, 0}}, {{2, 0}, {2, 0}}}, true},
        {"a second time on a lower staff only", true, kLaterBelowOnly, {{{2, 0}, {2, 0}}, {{2, 0}, {2, 0}}}, false},
        {"the first time after two bar lines", false, kLater, {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}}, true},
        {"a later system opening in another key", true, kNoLater, {{{2, 0}, {2, 0}}, {{-1, 0}, {2, 0}}}, true},
        {"a staff without its part staff's key", true, kNoLater, {{{2, 0}, {2, 0}}, {{2, 0}, {0, 0}}}, true},
        {"a key first met after the part staff's first staff", false, kNoLater,
         {{{0, 0}, {0, 0}}, {{2, 0}, {0, 0}}}, true},
        {"a change after the first measure is the key from there on", true, kNoLater,
         {{{2, -1}, {2, 0}}, {{-1, 0}, {2, 0}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        testing::buildClipboardScore(d, 0, 2, 2);
        testing::selectStaff(*d.model, store::kEditRow, 0, 0, 0);
        UnifyClefs(*d.model, 1);
        // Times are cleared and keys placed first, because the position of each time signature is
        // worked out from the keys and bar lines already laid out.
        for (int system = 0; system < 2; ++system)
            for (int staff = 0; staff < 2; ++staff) {
                removeAll(d, system, staff, store::kTypeTimeSig);
                setKeys(d, system, staff, c.keys[system][staff].opening, c.keys[system][staff].change);
            }
        testing::selectStaff(*d.model, store::kEditRow, 0, 0, 0);
        const int h = store::CurrentStaffRect(*d.ctx, store::kEditRow).get().height();
        const auto insertTime = [&](int x, int numerator) {
            // The helpers have moved the edit row since, and the insert works from the staff it is
            // on.
            testing::selectStaff(*d.model, store::kEditRow, 0, 0, 0);
            ASSERT_GE(store::InsertTimeSignatureAllStaves(*d.ctx, testing::staffPoint(d, 0, 0, x), numerator, 4, 0), 0) << x;
        };
        if (c.opening) {
            // Right after the clef and the opening key.
            int x = store::loadShortRect(recordAt(d, 0, 0, recordsOf(d, 0, 0, store::kTypeClef).front()) + 8).right;
            // With an opening key the time has to follow that key, so the key's right edge
            // replaces the clef's.
            if (c.keys[0][0].opening != 0)
                x = store::loadShortRect(recordAt(d, 0, 0, recordsOf(d, 0, 0, store::kTypeKeySig).front()) + 8).right;
            insertTime(x + h / 4, 3);
        }
        if (c.later != kNoLater) {
            // Read after the opening time is in, as that may have moved the bar lines.
            const std::vector<int> bars = recordsOf(d, 0, 0, store::kTypeBarLine);
            ASSERT_GE(bars.size(), 2u);
            insertTime(store::loadShortRect(recordAt(d, 0, 0, bars[1]) + 8).right + h / 2, 2);
            // The insert puts the time on every staff, so the case is made by deleting it from the
            // top staff again. The row is still there, because recordsOf has just selected it.
            if (c.later == kLaterBelowOnly) {
                const std::vector<int> times = recordsOf(d, 0, 0, store::kTypeTimeSig);
                // Makes sure the last entry really is the later time and not the opening one.
                ASSERT_EQ(times.size(), c.opening ? 2u : 1u);
                ASSERT_GE(store::DeleteRecordOfTypeAt(*d.ctx, store::kTypeTimeSig, {0xFFFF, times.back()}), 0);
            }
        }
        testing::selectStaff(*d.model, store::kEditRow, 0, 1, 1);
        // The question must only look. Both systems are dumped before and after, and the row is
        // left on system 1 so that a moved selection would show.
        const std::string before = testing::dumpSystem(d, 0) + testing::dumpSystem(d, 1);
        EXPECT_EQ(NeedsSignatureUnification(*d.model), c.needed);
        EXPECT_EQ(store::CurrentSystemIndex(*d.ctx, store::kEditRow), 1) << "no row moves";
        EXPECT_EQ(testing::dumpSystem(d, 0) + testing::dumpSystem(d, 1), before);
    }
}

}  // namespace
}  // namespace model
