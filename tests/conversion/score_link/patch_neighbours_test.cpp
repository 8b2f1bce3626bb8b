// The measure patch takes in the neighbouring measures that a tie or a grace note before the beat
// joins to the edited one, found along the staff's link chain. Within a system they are made
// again with it; a neighbour on another system that would have to be made again (a tie into it,
// grace notes of it that cut the notes before the system break) makes the whole MIDI anew. Either
// way the linked MIDI afterwards is what a whole creation of the edited score makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "linked_midi_dump.h"
#include "score_fixture.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/midi_sync.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace conversion {
namespace {

using conversion::testing::dumpMidi;
using conversion::testing::firstDifference;
using store::testing::ScoreFixture;
using store::testing::TestStem;

using store::kEditRow;
const store::ShortRect kBox{0, 40, 8, 60};

// A staff's measure: quarter notes at these steps, with what joins it to its neighbours.
struct MeasureNotes {
    std::vector<int> steps;
    bool graceFirst = false;  // an eighth grace note before the first note
    bool tieOut = false;      // the last note is tied to the first note of the next measure
};

struct NeighbourCase {
    const char* name;
    MeasureNotes measures[2][3];  // [system][measure]
    int system, measure;          // where the second note is raised
    bool patched;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) { *os << c.name; }

class PatchNeighbours : public ::testing::TestWithParam<NeighbourCase> {
protected:
    void TearDown() override { RemoveAllLinkedMidiDocs(); }
    std::uint8_t* rec(int offset) { return f.staff(kEditRow).record(offset); }

    // Two systems of one staff, three measures each.
    void build(const NeighbourCase& c) {
        f.build(1, 1, 2, 1);
        for (int sy = 0; sy < 2; ++sy) {
            f.selectStaff(kEditRow, 0, 0, sy, 0);
            int x = 200;
            for (int m = 0; m < 3; ++m) {
                const MeasureNotes& notes = c.measures[sy][m];
                if (notes.graceFirst) {
                    const int grace =
                        f.addColumn(kEditRow, x, {TestStem{store::StemRec::kUp, kBox, {notes.steps[0] + 1}, 5}});
                    store::storeU32(rec(grace), store::tagWord("grcn"));
                    x += 40;
                }
                for (const int step : notes.steps) {
                    const int column = f.addColumn(kEditRow, x, {TestStem{store::StemRec::kUp, kBox, {step}, 4}});
                    stems[sy][m].push_back(column + store::ColumnRec::kLength);
                    x += 100;
                }
                const int bar = f.insertAt(kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord("barl")));
                store::BarLineRec(rec(bar)).setStyle(1);
                x += 50;
            }
        }
        // A tie joins the last note of a measure to the first of the next one (the next system's
        // after a system's last measure), both at the later note's step.
        for (int sy = 0; sy < 2; ++sy)
            for (int m = 0; m < 3; ++m) {
                if (!c.measures[sy][m].tieOut) continue;
                const int toSystem = m == 2 ? sy + 1 : sy;
                f.selectStaff(kEditRow, 0, 0, toSystem, 0);
                std::uint8_t* to = note(toSystem, m == 2 ? 0 : m + 1, 0);
                to[11] |= store::NoteRec::kTieEnds;
                const std::uint8_t step = to[9];
                f.selectStaff(kEditRow, 0, 0, sy, 0);
                std::uint8_t* from = note(sy, m, static_cast<int>(stems[sy][m].size()) - 1);
                from[9] = step;
                from[11] |= store::NoteRec::kTieStarts;
            }
        ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
        ASSERT_EQ(EnsureLinkedMidiCreated(f.header, f.ctx), 1);
    }
    // The note of the n-th quarter of a measure, on the selected staff.
    std::uint8_t* note(int system, int measure, int n) {
        return rec(stems[system][measure][static_cast<std::size_t>(n)] + store::StemRec::kLength);
    }

    ScoreFixture f;
    std::vector<int> stems[2][3];  // the stem offsets of each measure's quarter notes
};

TEST_P(PatchNeighbours, PatchedMidiEqualsANewCreation) {
    ScopedScoreMidiHooks hooks;
    const NeighbourCase& c = GetParam();
    build(c);
    // The second note of the measure rises a third.
    f.selectStaff(kEditRow, 0, 0, c.system, 0);
    note(c.system, c.measure, 1)[9] += 2;
    store::RebuildMeasureMidi(*f.ctx, kEditRow, stems[c.system][c.measure][1] - store::ColumnRec::kLength);
    EXPECT_EQ(IsLinkedMidiCreated(f.header, f.ctx), c.patched);
    ASSERT_EQ(EnsureLinkedMidiCreated(f.header, f.ctx), 1);
    midi::CMidDoc* doc = FindLinkedMidiDoc(f.ctx, f.header);
    ASSERT_NE(doc, nullptr);
    const std::vector<std::string> patched = dumpMidi(*doc);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    const std::vector<std::string> made = dumpMidi(*doc);
    EXPECT_EQ(firstDifference(patched, made), "");
}

const MeasureNotes kPlain{{124, 125, 126, 127}};
const MeasureNotes kTieOut{{124, 125, 126, 127}, false, true};
const MeasureNotes kGrace{{128, 127, 126, 125}, true};

// The first system's first notes set up the staff's channels: the edits lie after them.
const NeighbourCase kCases[] = {
    {"plain measures", {{kPlain, kPlain, kPlain}, {kPlain, kPlain, kPlain}}, 1, 1, true},
    // The edited measure's first note ends a tie: the measure before is made with it.
    {"a tie from the measure before", {{kPlain, kPlain, kPlain}, {kTieOut, kPlain, kPlain}}, 1, 1, true},
    {"a tie into the measure after", {{kPlain, kPlain, kPlain}, {kTieOut, kPlain, kPlain}}, 1, 0, true},
    // A grace note before the beat cuts the last note of the measure before.
    {"a grace note opening the measure after", {{kPlain, kPlain, kPlain}, {kPlain, kGrace, kPlain}}, 1, 0, true},
    // A tied note ends the same wherever its tie came from.
    {"a tie from the system before", {{kPlain, kPlain, kTieOut}, {kPlain, kPlain, kPlain}}, 1, 0, true},
    // The neighbour to make again lies on the other system: the whole MIDI is made anew.
    {"a tie into the next system", {{kPlain, kPlain, kTieOut}, {kPlain, kPlain, kPlain}}, 0, 2, false},
    {"a grace note opening the system", {{kPlain, kPlain, kPlain}, {kGrace, kPlain, kPlain}}, 1, 0, false},
    // Its grace note cuts the last note before the system break, which the edit made anew.
    {"a grace note opening the next system", {{kPlain, kPlain, kPlain}, {kGrace, kPlain, kPlain}}, 0, 2, false},
};

INSTANTIATE_TEST_SUITE_P(Neighbours, PatchNeighbours, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NeighbourCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
}  // namespace conversion
