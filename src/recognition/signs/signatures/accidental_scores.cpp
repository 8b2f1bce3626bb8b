#include "recognition/signs/signatures/accidental_scores.h"

#include "recognition/signs/signatures/sign_features.h"

namespace recognition::signs {

namespace {

// The band between a sharp's or natural's strokes is measured two fifths of the stave height
// either side of the head's row, the reach of the accidental above and below it.
int bandLength(int staveHeight) { return 2 * staveHeight / 5; }

}  // namespace

int AccidentalScores::first(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
                            const page::PageRuns& runs) {
    if (staveHeight <= 0) return 0;
    return scoreSharp(box, out, yr, box.width() / 2, bandLength(staveHeight), staveHeight, SignPage{runs},
                      lineThickness);
}

int AccidentalScores::second(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
                             const page::PageRuns& runs) {
    if (staveHeight <= 0) return 0;
    Rect b = box;
    const int score =
        scoreNatural(b, yr, box.width() / 2, bandLength(staveHeight), staveHeight, SignPage{runs}, lineThickness);
    if (score > 0) out = b;
    return score;
}

int AccidentalScores::third(const Rect& box, Rect& out, int yr, int staveHeight, int, const page::PageRuns& runs) {
    if (staveHeight <= 0) return 0;
    return scoreFlat(box, out, yr, staveHeight, SignPage{runs});
}

AccidentalScores& accidentalScores() {
    static AccidentalScores scores;
    return scores;
}

}  // namespace recognition::signs
