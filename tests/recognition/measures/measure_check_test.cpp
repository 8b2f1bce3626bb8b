// The measure check's verdicts on staves written record by record: which measures it judges, which
// it sets aside as short by design, and which do not add up.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "recognition/measures/measure_check.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace recognition::measures {
namespace {

using store::kEditRow;
using store::testing::ScoreFixture;
using store::testing::TestStem;

constexpr std::uint8_t kUp = store::StemRec::kUp, kDown = store::StemRec::kDown;

// A staff written from text: columns separated by spaces, bar lines by "|", a line opening the
// staff by a leading "||" (recognition writes one at every system's start). A column is one stem
// ("4": a quarter note, stem up; "4r" a quarter rest) or stems joined by "+" ("3+4d": an up-stem
// half and a down-stem quarter on one vertical line); "@40" after it sets it 40 pixels after the
// column before (60 without).
void writeStaff(ScoreFixture& f, int system, int staff, const std::string& text, std::pair<int, int> meter) {
    f.selectStaff(kEditRow, 0, 0, system, staff);
    if (meter.first > 0) {
        store::TimeSigRec t(f.staff(kEditRow).record(
            f.insertAt(kEditRow, 60, store::RecordTypeIndexOfTag(store::tagWord("tmsg")))));
        t.setNumerator(std::uint8_t(meter.first));
        t.setDenominator(std::uint8_t(meter.second));
    }
    const int barl = store::RecordTypeIndexOfTag(store::tagWord("barl"));
    std::istringstream in(text);
    std::string item;
    int x = 120;
    while (in >> item) {
        const std::size_t at = item.find('@');
        x += at == std::string::npos ? 60 : std::stoi(item.substr(at + 1));
        if (at != std::string::npos) item.resize(at);
        if (item == "|" || item == "||") {
            f.insertAt(kEditRow, item == "|" ? x : 0, barl);
            continue;
        }
        std::vector<TestStem> stems;
        std::istringstream parts(item);
        for (std::string part; std::getline(parts, part, '+');) {
            const bool down = part.find('d') != std::string::npos, rest = part.find('r') != std::string::npos;
            const auto left = std::int16_t(x), right = std::int16_t(x + 8);
            TestStem s{down ? kDown : kUp, down ? store::ShortRect{left, 40, right, 100} : store::ShortRect{left, 0, right, 60},
                       rest ? std::vector<int>{} : std::vector<int>{down ? 126 : 132}, std::uint8_t(std::stoi(part))};
            stems.push_back(s);
        }
        if (stems.size() == 1) f.addColumn(kEditRow, x, {stems[0]});
        else f.addColumn(kEditRow, x, {stems[0], stems[1]});
    }
}

// "system.measure" of each measure that does not add up, by the staff's measure numbers.
std::string unfit(const MeasureCheckReport& r) {
    std::string s;
    for (const UnfitMeasure& u : r.unfit)
        s += (s.empty() ? "" : " ") + std::to_string(u.system + 1) + "." + std::to_string(u.number);
    return s;
}

struct Case {
    const char* name;
    std::vector<std::string> systems;  // one staff each, in 2/4
    int judged;
    const char* unfit;
};

TEST(MeasureCheck, JudgesEveryMeasureButThoseShortByDesign) {
    const Case cases[] = {
        {"measures that add up", {"4 4 | 4 4 |"}, 2, ""},
        {"a measure a beat short", {"4 4 | 4 | 4 4 |"}, 3, "1.2"},
        {"a measure a beat long", {"4 4 4 | 4 4 |"}, 2, "1.1"},
        {"a pickup opening the page", {"4 | 4 4 | 4 4 |"}, 2, ""},
        {"a pickup after the line opening the staff", {"|| 4 | 4 4 | 4 4 |"}, 2, ""},
        {"the short last measure making up the pickup", {"4 | 4 4 | 4 |"}, 1, ""},
        {"a short last measure without a pickup", {"4 4 | 4 4 | 4 |"}, 3, "1.3"},
        {"a measure split by a bar line", {"4 4 | 4 | 4 | 4 4 |"}, 2, ""},
        {"a measure split by the system break", {"4 4 | 4 |", "4 | 4 4 |"}, 2, ""},
        {"a short measure before a system break, not made up after it", {"4 4 | 4 |", "4 4 | 4 4 |"}, 4, "1.2"},
        {"an eighth short after the pickup", {"4 | 4 5 | 4 4 |"}, 2, "1.2"},
        {"a voice longer than the measure", {"3+4d 4d 4d | 4 4 |"}, 2, "1.1"},
        {"a second voice that stops inside the measure", {"3+4d | 4 4 |"}, 2, ""},
        {"rests count as notes do", {"4r 4 | 4 4r 4r |"}, 2, "1.2"},
        {"a whole rest fills its measure", {"4 4 | 2r | 4 4 |"}, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreFixture f;
        f.build(1, 1, int(c.systems.size()), 1);
        for (std::size_t s = 0; s < c.systems.size(); ++s)
            writeStaff(f, int(s), 0, c.systems[s], s == 0 ? std::pair{2, 4} : std::pair{0, 0});
        page::StaveSystemList staves;
        staves.staves.resize(c.systems.size());
        const MeasureCheckReport r = checkPageMeasures(*f.ctx, kEditRow, staves);
        EXPECT_EQ(r.judged, c.judged) << dump(r);
        EXPECT_EQ(unfit(r), c.unfit) << dump(r);
    }
}

// A system's measure adds up only where it does in every staff; a measure without a time signature
// read is not judged.
TEST(MeasureCheck, CountsASystemsMeasureByAllItsStaves) {
    ScoreFixture f;
    f.build(1, 1, 2, 2);
    writeStaff(f, 0, 0, "4 4 | 4 4 | 4 4 |", {2, 4});
    writeStaff(f, 0, 1, "4 4 | 4 | 4 4 |", {2, 4});
    writeStaff(f, 1, 0, "4 4 4 | 4 4 |", {0, 0});
    writeStaff(f, 1, 1, "4 4 | 4 4 |", {0, 0});
    page::StaveSystemList staves;
    staves.staves.resize(4);
    const MeasureCheckReport r = checkPageMeasures(*f.ctx, kEditRow, staves);
    ASSERT_EQ(r.systems.size(), 2u);
    EXPECT_EQ(r.systems[0].judged, 3);
    EXPECT_EQ(r.systems[0].addingUp, 2);
    EXPECT_EQ(r.systems[1].judged, 2);
    EXPECT_EQ(r.systems[1].addingUp, 1);
    EXPECT_EQ(unfit(r), "1.2 2.1");

    ScoreFixture g;
    g.build(1, 1, 1, 1);
    writeStaff(g, 0, 0, "4 4 4 | 4 |", {0, 0});
    page::StaveSystemList one;
    one.staves.resize(1);
    EXPECT_EQ(checkPageMeasures(*g.ctx, kEditRow, one).judged, 0);
}

// Readings given by stem (the n-th stem of the measure) and the duration code it takes.
struct GivenReading {
    const char* what;
    int doubt;
    std::vector<std::pair<int, int>> codes;
    bool voices = false;  // stands for a reading of the voices
};

class GivenSource : public ReadingSource {
public:
    explicit GivenSource(std::vector<GivenReading> readings) : m_readings(std::move(readings)) {}
    void offer(const StaffMeasure& m, std::vector<Reading>& out) override {
        std::vector<int> stems;
        for (int off = store::streams::nextRecord(m.block, m.start); off >= 0 && off < m.end;
             off = store::streams::nextRecord(m.block, off))
            if (store::loadTag(m.block.record(off)) == store::tagWord("stem")) stems.push_back(off);
        for (const GivenReading& g : m_readings) {
            Reading r{g.what, g.doubt};
            r.voices = g.voices;
            for (auto [n, code] : g.codes) {
                const store::StemRec st(m.block.record(stems[std::size_t(n)]));
                r.values.push_back({stems[std::size_t(n)], std::uint8_t(code), st.dotsByte(), st.beamLevels()});
            }
            out.push_back(r);
        }
    }

private:
    std::vector<GivenReading> m_readings;
};

// The duration codes of the staff's stems, left to right.
std::string codes(ScoreFixture& f) {
    std::string s;
    const store::StaffBlockRef b = f.staff(kEditRow);
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
        if (store::loadTag(b.record(off)) == store::tagWord("stem"))
            s += (s.empty() ? "" : " ") + std::to_string(store::StemRec(b.record(off)).durationCode());
    return s;
}

// A 2/4 measure a quarter too long: the reading that makes it fit with the least doubt is kept,
// a single one before a pair; where two fit with as little doubt, the measure stays as read. The
// voices are read otherwise only where no misreading of a symbol fits.
TEST(MeasureCheck, KeepsTheFittingReadingOfLeastDoubt) {
    const GivenReading halves{"both quarters eighths", kPlausible, {{0, 5}, {1, 5}}};
    const GivenReading mixed{"an eighth and two sixteenths", kPlausible, {{0, 5}, {2, 6}, {3, 6}}};
    const GivenReading first{"the first quarter an eighth", kLikely, {{0, 5}}};
    const GivenReading second{"the second quarter an eighth", kLikely, {{1, 5}}};
    struct Case {
        const char* name;
        std::vector<GivenReading> readings;
        const char* codes;
        bool fits;
    };
    const GivenReading mixedLikely{mixed.what, kLikely, mixed.codes};
    const GivenReading mixedDoubtful{mixed.what, 3, mixed.codes};
    const GivenReading mixedVoices{mixed.what, kLikely, mixed.codes, true};
    const Case cases[] = {
        {"the one reading that fits", {first, halves}, "5 5 5 5 4 4", true},
        {"two that fit as well", {halves, mixed}, "4 4 5 5 4 4", false},
        {"the likelier of two that fit", {halves, mixedLikely}, "5 4 6 6 4 4", true},
        {"a pair where no single one fits", {first, second}, "5 5 5 5 4 4", true},
        {"a single one before a pair", {first, second, mixedDoubtful}, "5 4 6 6 4 4", true},
        {"none that fits", {first}, "4 4 5 5 4 4", false},
        {"a pair of misread symbols before the voices", {first, second, mixedVoices}, "5 5 5 5 4 4", true},
        {"the voices where no misreading fits", {first, mixedVoices}, "5 4 6 6 4 4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreFixture f;
        f.build(1, 1, 1, 1);
        writeStaff(f, 0, 0, "4 4 | 4 4 5 5 | 4 4 |", {2, 4});
        page::StaveSystemList staves;
        staves.staves.resize(1);
        GivenSource source(c.readings);
        ReadingSource* const sources[] = {&source};
        const MeasureCheckReport r = checkPageMeasures(*f.ctx, kEditRow, staves, sources);
        EXPECT_EQ(codes(f), std::string("4 4 ") + c.codes) << dump(r);
        EXPECT_EQ(unfit(r), c.fits ? "" : "1.2") << dump(r);
    }
}

// Two readings fit a 2/4 measure read as quarter, eighth, quarter: its first note an eighth, or its
// last. The page sets an eighth's room after a note 40 pixels, a quarter's 60; the measure's three
// notes stand 40 pixels apart, as eighth, eighth, quarter stand. Without spacing to go by (columns
// evenly apart) the two stay tied and the measure is kept as read.
TEST(MeasureCheck, TellsTiedReadingsApartByThePagesSpacing) {
    const GivenReading first{"the first note an eighth", kPlausible, {{0, 5}}};
    const GivenReading last{"the last note an eighth", kPlausible, {{2, 5}}};
    for (const bool spaced : {true, false}) {
        SCOPED_TRACE(spaced ? "spaced by value" : "evenly spaced");
        ScoreFixture f;
        f.build(1, 1, 1, 1);
        writeStaff(f, 0, 0,
                   spaced ? "4 4 | 5 5@40 5@40 5@40 | 5 5@40 5@40 5@40 | 4 4 | 4 5@40 4@40 |"
                          : "4 4 | 5 5 5 5 | 5 5 5 5 | 4 4 | 4 5 4 |",
                   {2, 4});
        page::StaveSystemList staves;
        staves.staves.resize(1);
        GivenSource source({first, last});
        ReadingSource* const sources[] = {&source};
        const MeasureCheckReport r = checkPageMeasures(*f.ctx, kEditRow, staves, sources);
        EXPECT_EQ(codes(f), spaced ? "4 4 5 5 5 5 5 5 5 5 4 4 5 5 4" : "4 4 5 5 5 5 5 5 5 5 4 4 4 5 4") << dump(r);
    }
}

}  // namespace
}  // namespace recognition::measures
