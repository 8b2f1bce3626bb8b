/*
 * Tracks the position in a score as exact fractions while stems arrive column by column. AddStem
 * takes the stems of a column, ScaleLastDuration may adjust the latest one, and CloseEvent moves
 * position on to the next event. A stem enters shortest and m_voiceEnd only at the next AddStem or
 * CloseEvent, so the scaling must come in between. AdvanceMeasure carries measureStart forward and
 * handles endings.
 */
#include "niff/time_counter.h"

#include <algorithm>

#include "store/column_records.h"

namespace niff {

namespace {

// So large that the first real duration replaces it in fractionMin.
constexpr Fraction kNone{0xFFFFFFFFu, 1};
// Dots beyond this add nothing audible and only grow the denominators.
constexpr int kMaxDots = 7;

}  // namespace

bool fractionLess(const Fraction& a, const Fraction& b) {
    // Cross-multiplies in 64 bits, so the products do not wrap at 32. Denominators must not be
    // zero.
    return std::uint64_t(a.numerator) * b.denominator < std::uint64_t(b.numerator) * a.denominator;
}

Fraction fractionMin(const Fraction& a, const Fraction& b) { return fractionLess(b, a) ? b : a; }

Fraction reduced(Fraction f) {
    if (f.denominator == 0) f.denominator = 1;
    f.Reduce();
    return f;
}

Fraction fractionSum(const Fraction& a, const Fraction& b) {
    Fraction r = a;
    r.Add(b.numerator, b.denominator);
    return reduced(r);
}

Fraction NoteDurationFraction(const std::uint8_t* record, const Fraction& base) {
    const store::StemRec stem(const_cast<std::uint8_t*>(record));
    const int c = stem.durationCode();
    const bool noNotes = stem.isRest();
    Fraction f;
    if (stem.isMultiMeasureRest()) {
        Fraction::TimesInteger(f, stem.multiMeasureCount(), base);
    } else if (c == 1) {
        Fraction::TimesInteger(f, 2, base);
    } else if (c == 2 && noNotes) {
        f = base;
    } else {
        // Code 2 gives 1/1, code 4 gives 1/4 and code 5 gives 1/8.
        f = {1, 1u << std::max(0, c - 2)};
    }
    const std::uint32_t u = f.numerator;
    const int dots = std::min(stem.dots(), kMaxDots);
    // Each dot adds half of the previous addition: 1/4 becomes 3/8, then 7/16.
    for (int i = 0; i < dots; ++i) f = {2 * f.numerator + u, 2 * f.denominator};
    return reduced(f);
}

void TimeCounter::Reset() {
    measureLength = {4, 4};
    stemDuration = {0, 1};
    lastDuration = {0, 1};
    shortest = kNone;
    position = {0, 1};
    measureStart = {0, 1};
    lastMeasure = 1;
    endingStart = {0, 1};
    endingEnd = {0, 1};
    firstStem = true;
    m_voiceEnd.fill({0, 1});
    m_lastVoice = -1;
}

void TimeCounter::noteVoiceEnd() {
    if (m_lastVoice < 0) return;
    const Fraction end = fractionSum(position, lastDuration);
    Fraction& v = m_voiceEnd[std::size_t(m_lastVoice)];
    // Two stems of one voice in a column: the voice goes on after the shorter.
    v = fractionLess(position, v) ? fractionMin(v, end) : end;
    m_lastVoice = -1;
}

void TimeCounter::AddStem(const std::uint8_t* stem) {
    // The previous stem must be booked before its voice and duration are overwritten below.
    if (!firstStem) shortest = fractionMin(shortest, lastDuration);
    noteVoiceEnd();
    firstStem = false;
    m_lastVoice = store::StemRec(const_cast<std::uint8_t*>(stem)).voice();
    stemDuration = NoteDurationFraction(stem, measureLength);
    // An event standing at the measure's end takes no time of its own.
    if (!fractionLess(position, measureLength) && !fractionLess(measureLength, position)) stemDuration = {0, 1};
    lastDuration = stemDuration;
}

// Three in the time of two, normal 2 and actual 3, turns 1/8 into 1/12. stemDuration keeps the
// unscaled value.
void TimeCounter::ScaleLastDuration(std::uint32_t normal, std::uint32_t actual) {
    if (actual == 0) return;
    lastDuration.Multiply({normal, actual});
    lastDuration = reduced(lastDuration);
}

Fraction TimeCounter::measuresFrom(int measure) const {
    Fraction f;
    Fraction::TimesInteger(f, std::uint32_t(std::max(0, measure - lastMeasure)), measureLength);
    return reduced(f);
}

void TimeCounter::CloseEvent(int measure) {
    if (measure == 0) {
        shortest = fractionMin(shortest, lastDuration);
        noteVoiceEnd();
        Fraction next = fractionSum(position, shortest);
        // Stops early where a longer note of another voice ends. Say voice 0 holds a half note
        // from 0 and the event at 1/4 has just a half note in voice 1: that would lead to 3/4, but
        // voice 0 ends at 1/2, so position becomes 1/2.
        if (shortest.numerator != 0)
            for (const Fraction& end : m_voiceEnd)
                if (fractionLess(position, end)) next = fractionMin(next, end);
        position = next;
        if (fractionLess(measureLength, position)) position = measureLength;
    } else {
        position = measuresFrom(measure);
    }
    stemDuration = {0, 1};
    lastDuration = {0, 1};
    shortest = kNone;
    firstStem = true;
}

void TimeCounter::AdvanceMeasure(int measure, std::uint8_t e) {
    // Must come before lastMeasure changes, because measuresFrom counts from it.
    measureStart = fractionSum(measureStart, measuresFrom(measure));
    lastMeasure = measure;
    position = {0, 1};
    m_voiceEnd.fill({0, 1});
    const bool number = (e & 0x0F) != 0;
    // Endings share one start time. 0x01 stores the start, 0x12 keeps the furthest end so far and
    // goes back to the start, and 0x10 continues from the furthest end.
    if (number && e < 16) {
        endingStart = measureStart;
        endingEnd = {0, 1};
    } else if (number) {
        if (fractionLess(endingEnd, measureStart)) endingEnd = measureStart;
        measureStart = endingStart;
    } else if (e >= 16) {
        if (fractionLess(measureStart, endingEnd)) measureStart = endingEnd;
        endingEnd = {0, 1};
    }
}

void TimeCounter::SetTimeSignature(int numerator, int denominator) {
    if (denominator <= 0) return;  // no measure of zero parts: the previous length stays
    // A numerator of 0 gives a measure of one whole: 0 and 4 become 4/4.
    measureLength = {std::uint32_t(numerator == 0 ? denominator : numerator), std::uint32_t(denominator)};
}

}  // namespace niff
