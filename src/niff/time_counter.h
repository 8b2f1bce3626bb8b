// The musical clock of one staff slot during a NIFF export. The score stores no times, only
// records in graphical order with durations on their stems and numbers on their bar lines; the
// clock derives the time of each event from the measure's start and of each measure from the
// start of the score part, while the staff is walked.
//
// All values are whole-note fractions compared as unsigned quantities, so a numerator of
// 0xFFFFFFFF (-1) stands for "none yet / unbounded".
#pragma once

#include <array>
#include <cstdint>

#include "platform/fraction.h"

namespace niff {

using platform::Fraction;

// a < b for fractions compared as unsigned quantities (cross products in 64 bits).
bool fractionLess(const Fraction& a, const Fraction& b);
Fraction fractionMin(const Fraction& a, const Fraction& b);
Fraction reduced(Fraction f);
// a + b, reduced.
Fraction fractionSum(const Fraction& a, const Fraction& b);

// The written duration of a stem record (bytes 16-18) in a measure of `base`: a multi-measure
// rest lasts its count of measures, a double whole 2 x base, a whole rest without notes one
// measure, any other code c 1/2^(c-2); each dot adds half the value before it. Reduced.
Fraction NoteDurationFraction(const std::uint8_t* stem, const Fraction& base);

class TimeCounter {
public:
    TimeCounter() { Reset(); }
    void Reset();

    // Adds a stem (not of a grace group) to the current event.
    void AddStem(const std::uint8_t* stem);
    // Scales the duration of the stem just added by normal/actual (a tuplet); a zero actual
    // count leaves it unscaled.
    void ScaleLastDuration(std::uint32_t normal, std::uint32_t actual);
    // measure 0: closes the current event, the clock moving on by the shortest stem of it, or
    // less to where a stem of a voice absent from it ends (a voice's values run on under the
    // columns of the others).
    // measure m > 0: the event of the bar line numbered m.
    void CloseEvent(int measure);
    // At a bar line numbered |measure| with its ending byte.
    void AdvanceMeasure(int measure, std::uint8_t endingByte);
    // From a time signature: n/d, or d/d for a symbol (n = 0).
    void SetTimeSignature(int numerator, int denominator);

    Fraction measureLength;
    Fraction stemDuration;
    Fraction lastDuration;
    Fraction shortest;
    Fraction position;
    Fraction measureStart;
    int lastMeasure = 1;
    Fraction endingStart;
    Fraction endingEnd;
    bool firstStem = true;

private:
    Fraction measuresFrom(int measure) const;
    // The end of the stem just added, once its duration is final (after a tuplet's scaling).
    void noteVoiceEnd();

    // Per voice of the staff, where its last stem of the measure ends.
    std::array<Fraction, 4> m_voiceEnd{};
    int m_lastVoice = -1;
};

}  // namespace niff
