// Time signatures: each stave's zone after its key signature (or after a bar line) is read by
// itself, then the system votes. A value is upper * 256 + lower for a pair of numbers, 4 for the
// common-time sign, 2 for the cut-time sign (upper byte 0), 0 for nothing.
#pragma once

#include <span>
#include <string>

#include "recognition/signs/signatures/sign_profiles.h"
#include "recognition/signs/signatures/time_digits.h"

namespace recognition::signs {

inline constexpr int kCommonTime = 4;
inline constexpr int kCutTime = 2;

struct TimeVote {
    bool accepted = false;
    int numerator = 0;    // 0 for a sign
    int denominator = 0;  // the sign (4 common, 2 cut) when numerator is 0
};

// The system's vote over the values its staves read: the most frequent numerator, denominator
// and sign (larger value on ties; an 8 or 9 tied with a 3 gives 3). A sign wins on at least half
// the staves; numbers need votes adding up to 2 (3 when the numerator is 8) with two or more
// staves.
TimeVote voteTimeSignatures(std::span<const int> values);

// 0 for a bar line or double bar line in the zone, else non-zero.
int notBarlineZone(const Rect& zone, const page::StaveGeometry& stave, const SignPage& page);
bool verifyCommonTime(const Rect& box, const page::StaveGeometry& stave, const SignPage& page);
bool verifyCutTime(const Rect& box, const page::StaveGeometry& stave, const SignPage& page);

// The time signature in the zone right of `zone` (its right edge; the end of a key signature, a
// clef or a bar line): the value, `zone` becoming the sign's box. The zone is two stave heights
// wide: a cut-time sign is a tall thin stroke with the sign's bows, a common-time sign a thick
// stroke and a second part; digits are a pair of column runs above and below the middle line that
// leaves the rows over and under the stave empty and puts ink into each of the four spaces.
int timeSignatureAfterBarline(Rect& zone, const page::StaveGeometry& stave, const SignPage& page);
// Whether `box` at a stave start holds a time signature (the key search's veto): the value or 0.
int readTimeSignatureAt(const Rect& box, const page::StaveGeometry& stave, const SignPage& page);

std::string timeName(int value);

}  // namespace recognition::signs
