#include "store/column_records.h"

namespace store {

platform::Fraction StemDuration(StemRec stem, platform::Fraction measureLength) {
    platform::Fraction value;
    if (stem.isMultiMeasureRest()) {
        platform::Fraction::TimesInteger(value, std::uint32_t(stem.multiMeasureCount()), measureLength);
        return value;
    }
    const int code = stem.durationCode();
    if (code == 2 && stem.isRest()) return measureLength;
    if (code == 1) value = {2, 1};
    else if (code >= 2 && code <= 9) value = {1, 1u << (code - 2)};
    else return {0, 1};
    // Each dot doubles the denominator and makes the numerator twice itself plus the undotted
    // numerator: d dots give value x (2 - 1/2^d).
    const std::uint32_t undotted = value.numerator;
    for (int d = stem.dots(); d > 0; --d) {
        value.numerator = 2 * value.numerator + undotted;
        value.denominator *= 2;
    }
    return value;
}

}  // namespace store
