// Small measurements on the profiles of a candidate box, and the point scores of sharps and flats
// that the key-signature search runs on every accidental it expects.
//
// A score is 0 for a rejection, else per-mille steps above its acceptance level; an accepting
// score writes the box to `out`, a rejecting one leaves `out` alone.
#pragma once

#include <span>

#include "recognition/signs/signatures/sign_profiles.h"

namespace recognition::signs {

// Zero entries among the first (r.bottom - r.top) entries of the profile.
int countEmptyEntries(const Rect& r, std::span<const int> profile);
// From index 0 up: the first index holding `key`; else the index of the largest entry above
// key - tol met before an entry below both key - tol and that largest one; -1 when none. The scan
// ends at the profile's end.
int firstPeakIndex(std::span<const int> profile, int key, int tol);
// The same scan from `last` down to 0.
int lastPeakIndex(std::span<const int> profile, int last, int key, int tol);
// Smallest of entries a .. b - 1; entry a when a >= b.
int profileMinimum(std::span<const int> profile, int a, int b);
// At most one falling stretch among the first n entries.
bool hasAtMostOneDescent(std::span<const int> profile, int n);

// Sharp of `box` centred on row c: n half its width, d the band length, e the size (the stave
// height), lineThickness that of the stave's lines (0: not measured). Largest score 629 (50 points).
int scoreSharp(const Rect& box, Rect& out, int c, int n, int d, int e, const SignPage& page, int lineThickness = 0);
// Natural of `box` centred on row c, parameters as the sharp's. Largest score 583 (42 points).
int scoreNatural(Rect& box, int c, int n, int d, int e, const SignPage& page, int lineThickness = 0);
// Flat of `box` with its bowl centred on row c on a stave `staveHeight` high. Largest score 1000.
int scoreFlat(const Rect& box, Rect& out, int c, int staveHeight, const SignPage& page);

// Points of a box before the acceptance level (for tests of the largest totals).
int sharpPoints(const Rect& box, int c, int n, int d, int e, const SignPage& page, int lineThickness = 0);
int naturalPoints(const Rect& box, int c, int n, int d, int e, const SignPage& page, int lineThickness = 0);

}  // namespace recognition::signs
