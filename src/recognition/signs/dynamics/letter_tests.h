// Shape tests that look for the letters of a dynamic mark (p, m, f, and the s of sfz) in the
// column and row profiles of a candidate box. The moment features alone confuse a syllable or a
// fingering with a mark; these tests answer only for the strokes a printed letter has.
//
// Boxes here are inclusive pixel boxes (x1, y1 the last column and row), as the profile walks
// read them; s is the line spacing of the candidate's stave.
#pragma once

#include "platform/geometry.h"
#include "recognition/page/run_image.h"

namespace recognition::signs {

struct LetterBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    static LetterBox of(const platform::Rect& r) { return {r.left, r.top, r.right - 1, r.bottom - 1}; }
};

// A p: a stem at the left and a bowl closing on the right above the middle, with a white counter
// and no ink stepping right down the stem's left edge. May cut b.x1 back to the first empty column.
bool hasLetterP(LetterBox& b, double s, const page::PageRuns& runs);
// A p in the right half of the box (pp, mp).
bool hasLetterPInRightHalf(const LetterBox& b, double s, const page::PageRuns& runs);
// The first p of a pp: the box cut at the thinnest column of the right half's upper part.
bool hasLetterPInLeftPart(const LetterBox& b, double s, const page::PageRuns& runs);
// An m: exactly three upright strokes in the left half whose arches start level.
bool hasLetterM(const LetterBox& b, double s, const page::PageRuns& runs);
// An f: no tall ink on the left of its top rows, and either every row is inked or a stroke of
// a third of a spacing runs down from the top hook.
bool hasLetterF(const LetterBox& b, double s, const page::PageRuns& runs);
// An fp: a p at the right (below the descender's top) and an f at the left without a sudden
// upright column.
bool fortepianoTest(const LetterBox& b, double s, const page::PageRuns& runs);
// An sfz: an s at the left (narrowing in the middle, about one spacing square) and an f in the box.
bool sforzatoTest(const LetterBox& b, double s, const page::PageRuns& runs);

}  // namespace recognition::signs
