#include <gtest/gtest.h>

#include <array>
#include <string>

#include "niff/time_counter.h"

namespace niff {
namespace {

std::string text(const Fraction& f) {
    const Fraction r = reduced(f);
    return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

std::array<std::uint8_t, 36> stem(std::uint8_t duration, std::uint8_t dots = 0, int notes = 1) {
    std::array<std::uint8_t, 36> s{};
    s[16] = duration;
    s[17] = dots;
    s[18] = std::uint8_t(notes << 4);
    return s;
}

TEST(NiffClock, DurationsOfStems) {
    struct Case {
        std::uint8_t duration, dots;
        int notes;
        Fraction base;
        const char* expected;
    } cases[] = {
        {4, 0, 1, {4, 4}, "1/4"},      {4, 1, 1, {4, 4}, "3/8"},     {4, 2, 1, {4, 4}, "7/16"},
        {2, 0, 1, {3, 4}, "1/1"},      {2, 0, 0, {3, 4}, "3/4"},     {1, 0, 1, {3, 4}, "3/2"},
        {0x88, 0, 0, {4, 4}, "8/1"},   {6, 1, 1, {4, 4}, "3/32"},    {3, 0, 0, {6, 8}, "1/2"},
    };
    for (const Case& c : cases) {
        const auto s = stem(c.duration, c.dots, c.notes);
        EXPECT_EQ(text(NoteDurationFraction(s.data(), c.base)), c.expected) << int(c.duration) << " " << int(c.dots);
    }
}

TEST(NiffClock, BarLinesInThreeFour) {
    TimeCounter t;
    t.SetTimeSignature(3, 4);
    t.AdvanceMeasure(1, 0);
    EXPECT_EQ(text(t.measureStart), "0/1");
    for (int m = 2; m <= 3; ++m) {
        t.CloseEvent(m);
        EXPECT_EQ(text(t.position), "3/4");
        t.AdvanceMeasure(m, 0);
    }
    EXPECT_EQ(text(t.measureStart), "3/2");
    // A multi-measure rest: from measure 4 to 9 the start moves by five measures.
    t.AdvanceMeasure(4, 0);
    t.AdvanceMeasure(9, 0);
    EXPECT_EQ(text(t.measureStart), "6/1");  // 3/2 + 3/4 + 5 x 3/4
}

TEST(NiffClock, AlternateEndingsRestartAndContinueFromTheLaterEnd) {
    TimeCounter t;
    for (int m = 1; m <= 4; ++m) t.AdvanceMeasure(m, 0);
    const std::pair<int, std::uint8_t> bars[] = {{5, 0x01}, {6, 0}, {7, 0x12}, {8, 0}, {9, 0x10}};
    const char* starts[] = {"4/1", "5/1", "4/1", "5/1", "6/1"};
    for (int i = 0; i < 5; ++i) {
        t.AdvanceMeasure(bars[i].first, bars[i].second);
        EXPECT_EQ(text(t.measureStart), starts[i]) << "bar " << bars[i].first;
    }
}

TEST(NiffClock, EventsMoveByTheirShortestStem) {
    TimeCounter t;
    t.CloseEvent(0);
    const auto half = stem(3), quarter = stem(4);
    t.AddStem(half.data());
    t.AddStem(quarter.data());
    t.CloseEvent(0);
    EXPECT_EQ(text(t.position), "1/4");
    // A triplet eighth moves the clock by 1/12 while it is written as 1/8.
    const auto eighth = stem(5);
    t.AddStem(eighth.data());
    EXPECT_EQ(text(t.stemDuration), "1/8");
    t.ScaleLastDuration(2, 3);
    t.CloseEvent(0);
    EXPECT_EQ(text(t.position), "1/3");
    // A zero actual count never divides the clock.
    t.AddStem(eighth.data());
    t.ScaleLastDuration(2, 0);
    t.CloseEvent(0);
    EXPECT_EQ(text(t.position), "11/24");
}

// Two voices whose values do not line up: a column holding only one voice's stem starts where
// the other voice's value before it ends, not after the shortest stem of the column before it.
// (The upper voice's eighth rest came out at 1/8 instead of 1/16, and a stem crowded against
// the bar line had no time left.)
TEST(NiffClock, AColumnStartsWhereAnotherVoicesValueEnds) {
    TimeCounter t;
    auto inVoice = [](std::array<std::uint8_t, 36> s, int voice) {
        s[19] = std::uint8_t(voice);
        return s;
    };
    const auto upper16th = inVoice(stem(6), 0), lower32ndRest = inVoice(stem(7, 0, 0), 1);
    const auto lowerDotted16th = inVoice(stem(6, 1), 1), upperEighthRest = inVoice(stem(5, 0, 0), 0);
    const auto lowerEighthRest = inVoice(stem(5, 0, 0), 1);
    t.CloseEvent(0);
    t.AddStem(upper16th.data());
    t.AddStem(lower32ndRest.data());
    t.CloseEvent(0);
    EXPECT_EQ(text(t.position), "1/32");
    t.AddStem(lowerDotted16th.data());
    t.CloseEvent(0);
    EXPECT_EQ(text(t.position), "1/16");  // the upper sixteenth's end
    t.AddStem(upperEighthRest.data());
    t.CloseEvent(0);
    EXPECT_EQ(text(t.position), "1/8");  // the lower dotted sixteenth's end
    t.AddStem(lowerEighthRest.data());
    t.CloseEvent(0);
    EXPECT_EQ(text(t.position), "3/16");  // the upper eighth rest's end
    // A new measure forgets the last one's voices.
    t.AdvanceMeasure(2, 0);
    t.AddStem(upper16th.data());
    t.CloseEvent(0);
    EXPECT_EQ(text(t.position), "1/16");
}

TEST(NiffClock, AStemAtTheMeasureEndTakesNoTime) {
    TimeCounter t;
    t.SetTimeSignature(2, 4);
    const auto half = stem(3);
    t.CloseEvent(0);
    t.AddStem(half.data());
    t.CloseEvent(0);
    EXPECT_EQ(text(t.position), "1/2");
    t.AddStem(half.data());
    EXPECT_EQ(text(t.stemDuration), "0/1");
    t.CloseEvent(0);
    EXPECT_EQ(text(t.position), "1/2");
}

TEST(NiffClock, TimeSymbolsMeasureDenominatorOverDenominator) {
    TimeCounter t;
    t.SetTimeSignature(0, 2);
    EXPECT_EQ(t.measureLength.numerator, 2u);
    EXPECT_EQ(t.measureLength.denominator, 2u);
    t.SetTimeSignature(6, 0);  // refused: no measure of zero parts
    EXPECT_EQ(t.measureLength.denominator, 2u);
}

}  // namespace
}  // namespace niff
