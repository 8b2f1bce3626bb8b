// Time signatures: each stave's zone after its key signature (or after a bar line) is read by
// itself, then the system votes. A value is upper * 256 + lower for a pair of numbers, 4 for the
// common-time sign, 2 for the cut-time sign (upper byte 0), 0 for nothing.
#pragma once

#include <span>
#include <string>

#include "recognition/signs/signatures/sign_profiles.h"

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

using DigitInk = std::vector<std::vector<bool>>;  // row-major, true black

// A digit's pixels with the stave lines left in, `top` rows above the digit image reaching
// beyond it at the bottom as well, and which of them are line pixels taken out of the digit image.
// A digit's loop often closes on a line, or with a hairline that merges with one.
struct DigitLines {
    DigitInk pixels;
    DigitInk linePixels;
    int top = 0;
};

// Digits of a time signature from a one-bit digit image (stave lines removed, trimmed to its
// ink): 1, 2, 3, 4, 5, 6, 8, 9, or 0 when the shape is none of these (never 7 or 0). With
// `lines` its loops are found with the lines left in: a loop that only a line or a hairline on
// a line closes stays closed, and a loop that a line crosses stays one.
int classifyDigit(const DigitInk& ink, const DigitLines* lines = nullptr);
// The number of one half of a time signature box: a digit, 10 + digit for a "1x" pair, 0 none.
int digitValue(const Rect& box, const page::StaveGeometry& stave, const SignPage& page);
// upper * 256 + lower when both halves of the box read an accepted pair; a lower 3 or 6 reads 8.
int readTimeSignatureDigits(const Rect& box, const page::StaveGeometry& stave, const SignPage& page);
// Whether an accepted upper and lower number form a time signature.
bool acceptedNumerator(int n);
bool acceptedDenominator(int n);

// 0 for a bar line or double bar line in the zone, else non-zero.
int notBarlineZone(const Rect& zone, const page::StaveGeometry& stave, const SignPage& page);
bool verifyCommonTime(const Rect& box, const page::StaveGeometry& stave, const SignPage& page);
bool verifyCutTime(const Rect& box, const page::StaveGeometry& stave, const SignPage& page);

// The time signature right of `after` (its right edge): the value, `after` becoming its box.
int timeSignatureAfter(Rect& after, const page::StaveGeometry& stave, const SignPage& page);
// Whether `box` at a stave start holds a time signature (the key search's veto).
bool readsTimeSignatureAt(const Rect& box, const page::StaveGeometry& stave, const SignPage& page);

std::string timeName(int value);

}  // namespace recognition::signs
