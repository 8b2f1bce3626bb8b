// The two numbers of a time signature, read from its box on a stave: the box is split at the
// middle line, each half holds one digit or a two-digit number beginning with 1, and the pair
// counts only when the upper number is a usual numerator and the lower a usual denominator.
//
// A digit is told by a fixed decision tree of tests on row and column profiles of its box and of
// its halves and quarters, by following its left edge and outlines, and by following the white
// holes of its loops. The tree knows 1, 2, 3, 4, 5, 6, 8 and 9: no time signature has a 7 or a 0.
// All divisions truncate, as the profiles are integer counts.
#pragma once

#include "recognition/signs/signatures/sign_profiles.h"

namespace recognition::signs {

// Profile statistics over entries a..b inclusive. rangeMean is the rounded mean and 0 when
// a >= b (so a one-entry range gives 0); the extremes give the first smallest or largest entry
// and its index, entry a when b < a.
int rangeMean(const Profile& p, int a, int b);
struct RangeExtreme {
    int value = 0;
    int index = 0;
};
RangeExtreme rangeMinimum(const Profile& p, int a, int b);
RangeExtreme rangeMaximum(const Profile& p, int a, int b);

bool acceptedNumerator(int n);
bool acceptedDenominator(int n);

// The loop codes of loopAnalysis: left code in bits 8-9, right code in bits 0-1. 3 means the hole
// opens to that side, 2 that the wall on that side is the thinner one. kLoopNone: no loop.
inline constexpr int kLoopOpenLeft = 0x300;
inline constexpr int kLoopThinLeft = 0x200;
inline constexpr int kLoopOpenRight = 3;
inline constexpr int kLoopThinRight = 2;
inline constexpr int kLoopNone = 0xFFFF;

// The white hole of one half of a digit box (`upper`: the half above the middle line), looked for
// from row `startRow` upwards and followed row by row: its open sides and thinner wall, or
// kLoopNone when no hole of more than three rows is found or its walls do not bulge around it.
int loopAnalysis(const Rect& half, int startRow, bool upper, const SignPage& page);

// The digit the two halves' holes make: 3, 6, 8, 9 or 0. `uncertain` is set where the codes
// leave it open (an 8 of two holes without a thinner side, a 3, 6 or 9 whose holes open fully),
// for the tests of the halves' profiles to decide.
int loopDigit(const Rect& box, bool& uncertain, const SignPage& page);

// The rows below the middle line ym: the digit's left edge runs down to the left (a two's
// diagonal) at least twice more often than it turns right.
bool descendingLeftEdge(const Rect& box, int ym, const SignPage& page);
// A five: open to the right under its bar and a lower bowl open to the left only. Gives 5 or 0.
int fiveShape(const Rect& box, const SignPage& page);
// A four: from its top down to the middle line both outlines of its diagonal run down to the
// left. Gives 4 or 0.
int fourShape(const Rect& box, int ym, const SignPage& page);

// One digit of a box whose middle line lies at ym: 1, 2, 3, 4, 5, 6, 8, 9 or 0.
int classifyDigit(const Rect& box, int ym, const SignPage& page);

// The digit box trimmed of the stave-line rows and white rows at its top and bottom, and of the
// white columns at its sides (both only when they take little).
Rect trimDigitRows(const Rect& box, const SignPage& page);
Rect trimDigitColumns(const Rect& box, const SignPage& page);
// A wide box narrowed to the ink of its rows away from its edges and from the middle line ym.
Rect trimToInkColumns(const Rect& box, int ym, const SignPage& page);

// The number in one half of a time signature whose middle line lies at middleLine: a digit,
// 10 + digit for a "1x" pair, or 0.
int digitValue(const Rect& box, int middleLine, const SignPage& page);

// The two halves of a time-signature box, split at the stave's middle line (the line heights at
// the box's two edges averaged), each trimmed.
struct DigitHalves {
    Rect upper, lower;
    std::array<int, 5> lines{};  // the averaged line heights
};
DigitHalves splitTimeSignatureBox(const Rect& box, const page::StaveGeometry& stave, const SignPage& page);

// upper * 256 + lower when both halves read an accepted pair (a lower 3 or 6 reads as 8); else 0.
// Thin print that reads nothing is read again with its strokes a pixel wider on each side.
int readTimeSignatureDigits(const Rect& box, const page::StaveGeometry& stave, const SignPage& page);

}  // namespace recognition::signs
