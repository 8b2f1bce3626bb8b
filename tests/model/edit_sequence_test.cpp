// Long random sequences of editing commands, each in its undo bracket, on a generated score:
// undoing them all gives back the score's exact dump, redoing them all the final one. A failing
// seed is printed; QV_EDIT_SEED=<seed> replays it alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/selection_edits.h"
#include "store/signatures.h"
#include "store/spanners.h"
#include "store/staff_records.h"
#include "store/stem_edits.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"
#include "store/undo_history.h"

namespace model {
namespace {

using store::ScoreContext;

// Where edits may go: inside the measures of a staff, between its first and last bar line, so
// that no edit changes the measure numbering it does not renumber itself.
struct StaffPlace {
    int system = 0;
    int staff = 0;
    store::ShortRect rect;  // page coordinates
    // Without a bar line in the staff, place leaves firstBar at -1 and lastBar at 0, and point
    // cannot be used.
    int firstBar = 0, lastBar = 0;  // staff-relative x
};

// Drives one document with edits drawn from a single seeded generator, so a seed repeats its
// sequence as long as the draws keep their number and order. Keeps a reference to the document,
// which has to outlive it. Call prepare first: the points for edits are drawn between the bar
// lines it sets.
class EditSequence {
public:
    EditSequence(testing::Document& d, unsigned seed, int systems, int staves)
        : m_d(d), m_rng(seed), m_systems(systems), m_staves(staves) {}

    ScoreContext& ctx() { return *m_d.model->GetContext(); }

    // Bar lines at fixed places in every system: four measures a system.
    void prepare() {
        for (int sy = 0; sy < m_systems; ++sy) {
            place(sy, 0);
            const store::ShortRect r = store::CurrentStaffRect(ctx(), store::kEditRow).get();
            for (int i = 1; i <= 4; ++i) {
                // Bar lines stand at 22, 44, 66 and 88 percent of the staff's width: on a staff
                // 1000 wide, at 220, 440, 660 and 880 from its left. One call serves the staves of
                // a system, so only staff 0 is visited.
                const int x = r.left + (r.right - r.left) * (i * 22) / 100;
                ASSERT_NE(store::InsertBarLineAllStaves(ctx(), {x, (r.top + r.bottom) / 2}, 1), store::kNone);
            }
        }
        store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx(), store::kEditRow);
        part.setFlags(std::uint8_t(part.flags() | store::kPlaceSpannersAsGiven));
        store::CheckBarLines(ctx(), store::kLevelScore, true);
        // Starts with nothing selected, so that "selection delete" works on the records it marks
        // itself.
        store::MarkSelection(ctx(), store::kLevelScore, false);
    }

    // Row 0 onto a staff; its place.
    StaffPlace place(int system, int staff) {
        // Moving row 0 is more than a lookup: the edit that follows acts on the staff row 0 stands
        // on. A place is therefore good only until the next call.
        testing::selectStaff(*m_d.model, store::kEditRow, 0, system, staff);
        StaffPlace p;
        p.system = system;
        p.staff = staff;
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx(), store::kEditRow);
        p.rect = b.rect().get();
        p.firstBar = -1;
        for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
            if (store::RecordTypeIndex(b.record(off)) == store::kTypeBarLine) {
                const int x = store::FullRecordAnchorX(b.record(off));
                // Set once, at the first bar line found; lastBar below is overwritten until the
                // walk ends.
                if (p.firstBar < 0) p.firstBar = x;
                p.lastBar = x;
            }
        return p;
    }
    StaffPlace randomPlace() { return place(pick(0, m_systems - 1), pick(0, m_staves - 1)); }

    // Both ends are included, and lo must not be above hi, so callers check for empty lists first.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    // A page point inside the measures at a staff step.
    platform::Point point(const StaffPlace& p, int step) {
        const int h = p.rect.bottom - p.rect.top;
        // Stays three half widths clear of the outer bar lines, which have to stand at least six
        // half widths apart for the range to be valid.
        const int x = pick(p.firstBar + 3 * store::RecordHalfWidth(), p.lastBar - 3 * store::RecordHalfWidth());
        // Step 128 is the bottom of the staff and a step is an eighth of its height, counted
        // upwards while y grows downwards. With h = 80, step 130 lies 20 above the bottom and step
        // 136 on the top.
        return {p.rect.left + x, p.rect.top + h - (step - 128) * h / 8};
    }
    // Reaches four steps beyond the staff on both sides: with a height of 80, from 40 below it to
    // 40 above.
    platform::Point randomPoint(const StaffPlace& p) { return point(p, pick(124, 140)); }

    // A stem of row 0's staff with a box: the middle of its box in page coordinates.
    bool randomStem(const StaffPlace& p, platform::Point& out, bool withNotes) {
        // Answers false and leaves `out` untouched when no stem fits, which "delete any" makes use
        // of.
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx(), store::kEditRow);
        std::vector<int> stems;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            const std::uint8_t* r = b.record(off);
            if (store::RecordTypeIndex(r) != store::kTypeStem || (r[16] & 0x80)) continue;
            const store::ShortRect box = store::loadShortRect(r + 8);
            // An empty box has no middle to aim at. The high four bits of byte 18 count the notes,
            // so withNotes false looks for stems without any, the rests.
            if (box.isEmpty() || ((r[18] >> 4) != 0) != withNotes) continue;
            stems.push_back(off);
        }
        if (stems.empty()) return false;
        const store::ShortRect box = store::loadShortRect(b.record(stems[std::size_t(pick(0, int(stems.size()) - 1))]) + 8);
        out = {p.rect.left + (box.left + box.right) / 2, p.rect.top + (box.top + box.bottom) / 2};
        return true;
    }

    // Lays the column row 0 stands on out again, as the score view does after an entry.
    void relayout(int column) {
        // Takes the answer of InsertNoteAtPoint as it comes; zero and negative answers are
        // skipped.
        if (column > 0) m_d.model->RelayoutNoteColumn(column, 1, store::kEditRow, 0);
    }

    // One command of the table. The functions get the sequence as an argument rather than
    // capturing it, because the table is built once and shared by the sequences of all seeds.
    struct Edit {
        const char* name;
        int level;  // 0: the command records its own step
        std::function<void(EditSequence&, const StaffPlace&)> run;
    };

    // The order and number of entries are part of what a seed means: run draws an index into this
    // list, so adding or moving an entry gives the seeds other edits. fillRing uses the entries
    // whose level equals kStepStaff.
    static const std::vector<Edit>& table() {
        using S = EditSequence;
        using P = StaffPlace;
        static const std::vector<Edit> edits = {
            {"note", 512, [](S& s, const P& p) {
                 const int dir = s.pick(0, 1) ? store::StemRec::kUp : store::StemRec::kDown;
                 // The new note's column is laid out again inside the same undo step, so that undo
                 // has to take back the layout as well.
                 s.relayout(store::InsertNoteAtPoint(s.ctx(), s.randomPoint(p), s.pick(2, 5), s.pick(0, 1), dir, 1, 0, -1, 0));
             }},
            {"beamed note", 512, [](S& s, const P& p) {
                 const int dir = s.pick(0, 1) ? store::StemRec::kUp : store::StemRec::kDown;
                 s.relayout(store::InsertNoteAtPoint(s.ctx(), s.randomPoint(p), 5, 0, dir | store::StemRec::kBeamed, 1,
                                                     s.pick(0, 1) ? 0x10 : 0x01, -1, 1));
             }},
            {"rest", 512, [](S& s, const P& p) {
                 s.relayout(store::InsertNoteAtPoint(s.ctx(), s.randomPoint(p), s.pick(2, 5), 0, 0, 0, 0, -1, 0));
             }},
            {"chord note", 512, [](S& s, const P& p) {
                 // In a staff without a fitting stem the edit does nothing, yet its step is still
                 // opened and committed. The same goes for the other edits that start from
                 // randomStem.
                 platform::Point at;
                 // Aims up to 30 dots above or below the middle of the stem's box, so the new note
                 // lands at varying heights.
                 if (s.randomStem(p, at, true)) store::AddNoteToStemAtPoint(s.ctx(), {at.x, at.y + s.pick(-30, 30)}, 0);
             }},
            {"grace", 512, [](S& s, const P& p) {
                 store::InsertGraceNote(s.ctx(), s.randomPoint(p), 5, 0, store::StemRec::kUp, 1, 0);
             }},
            {"move", 512, [](S& s, const P& p) {
                 platform::Point at;
                 if (s.randomStem(p, at, true)) store::MoveNoteToPoint(s.ctx(), at, {at.x, at.y + s.pick(-40, 40)});
             }},
            {"delete note", 512, [](S& s, const P& p) {
                 platform::Point at;
                 if (s.randomStem(p, at, true)) store::DeleteNoteAtPoint(s.ctx(), at);
             }},
            {"change stem", 512, [](S& s, const P& p) {
                 platform::Point at;
                 if (s.randomStem(p, at, true))
                     store::ChangeStemAtPoint(s.ctx(), at, s.pick(2, 6), s.pick(0, 2), store::StemRec::kDown, 1, 0, 0, {});
             }},
            {"flip", 512, [](S& s, const P& p) {
                 platform::Point at;
                 if (s.randomStem(p, at, true)) store::ChangeStemAtPoint(s.ctx(), at, 0, 0, 0, 1, 0, 0, {true, false});
             }},
            {"mark", 512, [](S& s, const P& p) {
                 platform::Point at;
                 if (s.randomStem(p, at, true)) store::SetStemMarkAt(s.ctx(), at, s.pick(1, 12), 1);
             }},
            {"dynamic", 512, [](S& s, const P& p) { store::InsertDynamic(s.ctx(), s.randomPoint(p), s.pick(3, 15)); }},
            {"tempo word", 512, [](S& s, const P& p) { store::InsertTempo(s.ctx(), s.randomPoint(p), s.pick(1, 8)); }},
            {"trill", 512, [](S& s, const P& p) {
                 const platform::Point a = s.randomPoint(p);
                 // The line is drawn 20 above the staff's top and is 8 high. Its start lies
                 // between the bar lines, but its right end may pass the last one.
                 const std::int16_t x = std::int16_t(a.x), y = std::int16_t(p.rect.top - 20);
                 store::InsertLineSymbol(s.ctx(), {x, y, std::int16_t(x + s.pick(20, 200)), std::int16_t(y + 8)},
                                         s.pick(0, 1) ? store::kTypeTrill : store::kTypeSlur, 0, true, false, false);
             }},
            {"tuplet", 512, [](S& s, const P& p) {
                 const platform::Point a = s.randomPoint(p);
                 // The box reaches 40 beyond the staff above and below, so the height of the notes
                 // does not decide what falls into it.
                 store::InsertTuplet(s.ctx(), {std::int16_t(a.x), std::int16_t(p.rect.top - 40),
                                               std::int16_t(a.x + s.pick(40, 300)), std::int16_t(p.rect.bottom + 40)}, 3, 2);
             }},
            // The system's signatures are aligned after a clef goes in: the whole system is recorded.
            {"clef change", 128, [](S& s, const P& p) { store::InsertClef(s.ctx(), s.randomPoint(p), s.pick(1, 9)); }},
            {"bar line", 128, [](S& s, const P& p) {
                 const platform::Point a = s.randomPoint(p);
                 store::StaffBlockRef b = store::CurrentStaffBlock(s.ctx(), store::kEditRow);
                 // Gives up when a bar line already stands within three half widths of the point,
                 // which keeps bar lines from crowding each other. Anchors are staff-relative, so
                 // the staff's left edge is taken off the page x first.
                 for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
                     if (store::RecordTypeIndex(b.record(off)) == store::kTypeBarLine &&
                         std::abs(store::FullRecordAnchorX(b.record(off)) - (a.x - p.rect.left)) < 3 * store::RecordHalfWidth())
                         return;
                 store::InsertBarLineAllStaves(s.ctx(), a, 1);
             }},
            {"key signature", 128, [](S& s, const P& p) {
                 store::InsertKeySignatureAllStaves(s.ctx(), s.randomPoint(p), s.pick(0, 1) ? 16 : 1, s.pick(0, 7));
             }},
            {"time signature", 128, [](S& s, const P& p) {
                 store::InsertTimeSignatureAllStaves(s.ctx(), s.randomPoint(p), s.pick(2, 6), 4, 0);
             }},
            {"multi-measure rest", 128, [](S& s, const P& p) {
                 // The same command as for a plain rest, told apart by the 0x80 added to the
                 // duration code.
                 store::InsertNoteAtPoint(s.ctx(), s.randomPoint(p), 0x80 | s.pick(2, 5), 0, 0, 0, 0, -1, 0);
             }},
            // A removed whole or multi-measure rest renumbers the score part, so the command
            // records the whole score.
            {"selection delete", 32, [](S& s, const P&) {
                 store::StaffBlockRef b = store::CurrentStaffBlock(s.ctx(), store::kEditRow);
                 for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
                     if (s.pick(0, 3) == 0) b.record(off)[5] |= 1;
                 int restRemoved = 0;
                 store::DeleteSelectionInStaff(s.ctx(), &restRemoved);
                 // Takes the mark off whatever the deletion left standing, so no selection is
                 // carried into the next edit.
                 store::MarkSelection(s.ctx(), store::kLevelStaff, false);
                 // Renumbering happens inside the step, so undo has to restore the measure numbers
                 // too.
                 if (restRemoved) store::NumberMeasures(s.ctx(), 0);
             }},
            {"delete any", 0, [](S& s, const P& p) {
                 // A random point is the fallback: randomStem replaces it only when it finds a
                 // stem, with notes or without by the toss of pick.
                 platform::Point at = s.randomPoint(p);
                 s.randomStem(p, at, s.pick(0, 1));
                 store::DeleteAnyAtPoint(s.ctx(), at);
             }},
        };
        return edits;
    }

    // Runs `count` random edits; answers the dump after each.
    // With `checkEach`, every edit is undone and redone at once and compared.
    std::vector<std::string> run(int count, std::vector<std::string>* names, bool checkEach = false) {
        std::vector<std::string> after;
        const auto& edits = table();
        for (int i = 0; i < count; ++i) {
            // Draws come in a fixed order: the command, the place, then what the command itself
            // asks for.
            const Edit& e = edits[std::size_t(pick(0, int(edits.size()) - 1))];
            const StaffPlace p = randomPlace();
            if (names) names->push_back(e.name);
            const std::string before = checkEach ? store::dump(ctx()) : std::string();
            // For level 0 no step is opened here, as the command records its own.
            if (e.level) {
                EXPECT_EQ(m_d.model->BeginUndoStep(e.level), 1) << e.name;
            }
            e.run(*this, p);
            if (e.level) {
                EXPECT_EQ(m_d.model->EndUndoStep(1), 1) << e.name;
            }
            after.push_back(store::dump(ctx()));
            // An edit that changed nothing is not undone: a command that recorded no step would
            // otherwise have an earlier edit taken back instead.
            if (checkEach && after.back() != before) {
                store::ScoreContext* current = nullptr;
                const int kind = store::UndoStep(m_d.header, &current);
                EXPECT_EQ(store::dump(ctx()), before) << "undo of edit " << i << " " << e.name << " kind " << kind;
                // The redo is also needed to go on, since the next round builds on the edited
                // score.
                store::RedoStep(m_d.header, &current);
                EXPECT_EQ(store::dump(ctx()), after.back()) << "redo of edit " << i << " " << e.name;
                // Stops at the first mismatch, as later edits would start from a state that is
                // already wrong. The list is then shorter than `count`.
                if (::testing::Test::HasFailure()) return after;
            }
        }
        return after;
    }

    // Staff edits (each three steps of the ring) until one more would not fit into the ring of
    // undo steps; answers the dump after each.
    std::vector<std::string> fillRing(std::vector<std::string>* names) {
        std::vector<const Edit*> staffEdits;
        for (const Edit& e : table())
            if (e.level == store::kStepStaff) staffEdits.push_back(&e);
        std::vector<std::string> after;
        // Tests for room before each edit, so no old step is pushed out. With a ring of 16 and
        // three steps an edit, the count goes 0, 3, 6, 9, 12, 15 and the loop ends, because 18
        // would not fit. It relies on committed edits advancing the ring.
        while (stepsInRing() + 3 < store::ScoreHeader::kSteps) {
            const Edit& e = *staffEdits[std::size_t(pick(0, int(staffEdits.size()) - 1))];
            const StaffPlace p = randomPlace();
            if (names) names->push_back(e.name);
            EXPECT_EQ(m_d.model->BeginUndoStep(e.level), 1) << e.name;
            e.run(*this, p);
            EXPECT_EQ(m_d.model->EndUndoStep(1), 1) << e.name;
            after.push_back(store::dump(ctx()));
            if (::testing::Test::HasFailure()) break;
        }
        return after;
    }
    // The valid steps of the ring (the entry at its oldest index is a boundary).
    int stepsInRing() const {
        const store::ScoreHeader& h = *m_d.header;
        // Adding kSteps keeps the difference from going negative once the newest index has
        // wrapped. In a ring of 64 with oldest 60 and newest 3, (3 - 60 + 64) % 64 gives 7.
        return (h.newestStep - h.oldestStep + store::ScoreHeader::kSteps) % store::ScoreHeader::kSteps;
    }

private:
    testing::Document& m_d;
    std::mt19937 m_rng;
    int m_systems, m_staves;
};

// pastTheRing says that the edits outnumber what the ring can hold, so undo is not expected to get
// back to the start.
struct SequenceCase {
    unsigned seed;
    int edits;
    bool pastTheRing;
};

class EditSequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(EditSequences, UndoAllGivesTheStartAndRedoAllTheEnd) {
    SequenceCase c = GetParam();
    // With the variable set, the other seeds are skipped. Text that is no number reads as 0, which
    // is no seed of the list, so then each case is skipped.
    if (const char* replay = std::getenv("QV_EDIT_SEED")) {
        if (unsigned(std::strtoul(replay, nullptr, 10)) != c.seed) GTEST_SKIP();
    }
    SCOPED_TRACE("seed " + std::to_string(c.seed) + " (QV_EDIT_SEED replays it)");
    testing::Document d;
    testing::buildScore(d, testing::newScoreSettings(0, 3, 2));
    // The numbers of systems and staves have to match those the score was built with, as places
    // are drawn from them.
    EditSequence seq(d, c.seed, 3, 2);
    seq.prepare();
    // Taken after prepare, so the bar lines belong to the starting state and undo stops short of
    // them.
    ASSERT_EQ(store::PushUndoSnapshot(d.header), 1);
    const std::string start = store::dump(seq.ctx());

    std::vector<std::string> names;
    const std::vector<std::string> after = seq.run(c.edits, &names);
    ASSERT_FALSE(HasFailure());
    const std::string end = store::dump(seq.ctx());

    ScoreContext* current = nullptr;
    int undone = 0;
    while (store::CanUndo(d.header) && store::UndoStep(d.header, &current)) ++undone;
    // The state at which undo can go no further, compared below with the start or with the states
    // between edits.
    const std::string oldest = store::dump(seq.ctx());
    if (c.pastTheRing) {
        // The ring dropped the oldest steps: undo ends on the state after one of the edits.
        const auto kept = std::find(after.begin(), after.end(), oldest);
        EXPECT_NE(kept, after.end()) << "undone " << undone << " steps";
        EXPECT_NE(oldest, start);
    } else {
        // Serves the failure message only: it names the edit after which undo got stuck, or -1
        // when the state matches none.
        const auto at = std::find(after.begin(), after.end(), oldest);
        EXPECT_EQ(oldest, start) << "undone " << undone << " steps, to the state after edit "
                                 << (at == after.end() ? -1 : int(at - after.begin()))
                                 << "; edits: " << ::testing::PrintToString(names);
    }
    while (store::CanRedo(d.header) && store::RedoStep(d.header, &current)) {
    }
    EXPECT_EQ(store::dump(seq.ctx()), end);
}

// Complements the test above: here the ring is filled almost to its end without losing a step, so
// undo has to reach the very start. Only the seed of the case is used, not its number of edits.
TEST_P(EditSequences, StaffEditsFillingTheStepRingAllUndo) {
    SequenceCase c = GetParam();
    if (const char* replay = std::getenv("QV_EDIT_SEED")) {
        if (unsigned(std::strtoul(replay, nullptr, 10)) != c.seed) GTEST_SKIP();
    }
    SCOPED_TRACE("seed " + std::to_string(c.seed) + " (QV_EDIT_SEED replays it)");
    testing::Document d;
    testing::buildScore(d, testing::newScoreSettings(0, 3, 2));
    EditSequence seq(d, c.seed, 3, 2);
    seq.prepare();
    ASSERT_EQ(store::PushUndoSnapshot(d.header), 1);
    const std::string start = store::dump(seq.ctx());
    std::vector<std::string> names;
    seq.fillRing(&names);
    ASSERT_FALSE(HasFailure());
    // fillRing stops once fewer than three steps would be left below kSteps, that is at kSteps - 3
    // or more, so this bound holds with one step to spare.
    EXPECT_GE(seq.stepsInRing(), store::ScoreHeader::kSteps - 4) << "the ring is full";
    const std::string end = store::dump(seq.ctx());

    ScoreContext* current = nullptr;
    int undone = 0;
    while (store::CanUndo(d.header) && store::UndoStep(d.header, &current)) ++undone;
    EXPECT_EQ(store::dump(seq.ctx()), start) << "undone " << undone << " steps of " << names.size() << " edits";
    while (store::CanRedo(d.header) && store::RedoStep(d.header, &current)) {
    }
    EXPECT_EQ(store::dump(seq.ctx()), end);
}

// Finds the command at fault directly, where the tests above only show that some edit in a
// sequence does not undo. The comparisons are made in run, so its answer is not needed.
TEST_P(EditSequences, EveryEditUndoesAndRedoesAtOnce) {
    SequenceCase c = GetParam();
    if (const char* replay = std::getenv("QV_EDIT_SEED")) {
        if (unsigned(std::strtoul(replay, nullptr, 10)) != c.seed) GTEST_SKIP();
    }
    SCOPED_TRACE("seed " + std::to_string(c.seed) + " (QV_EDIT_SEED replays it)");
    testing::Document d;
    testing::buildScore(d, testing::newScoreSettings(0, 3, 2));
    EditSequence seq(d, c.seed, 3, 2);
    seq.prepare();
    ASSERT_EQ(store::PushUndoSnapshot(d.header), 1);
    seq.run(c.edits, nullptr, true);
}

// The three tests run with each of these cases. The seed makes up the test's name, so it has to be
// different in each case.
INSTANTIATE_TEST_SUITE_P(Seeds, EditSequences,
                         // 25 edits stay within the rings of staff snapshots (128) and record
                         // files (16); 120 run past them.
                         ::testing::Values(SequenceCase{1, 25, false}, SequenceCase{2, 25, false},
                                           SequenceCase{3, 25, false}, SequenceCase{5, 25, false},
                                           SequenceCase{4, 120, true}, SequenceCase{6, 120, true}),
                         [](const auto& info) { return "seed" + std::to_string(info.param.seed); });

}  // namespace
}  // namespace model
