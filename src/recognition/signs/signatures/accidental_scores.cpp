#include "recognition/signs/signatures/accidental_scores.h"

#include "recognition/signs/signatures/sign_features.h"

namespace recognition::signs {

namespace {

// The band between a sharp's or natural's strokes is measured B = 2H/5 either side of the head's
// row, the reach of the accidental above and below it.
int bandLength(int H) { return 2 * H / 5; }

}  // namespace

int AccidentalScores::first(const Rect& box, Rect& out, int yr, int H, int lineThickness, const page::PageRuns& runs) {
    if (H <= 0) return 0;
    return scoreSharp(box, out, yr, box.width() / 2, bandLength(H), H, SignPage{runs}, lineThickness);
}

int AccidentalScores::second(const Rect& box, Rect& out, int yr, int H, int lineThickness, const page::PageRuns& runs) {
    if (H <= 0) return 0;
    Rect b = box;
    const int score = scoreNatural(b, yr, box.width() / 2, bandLength(H), H, SignPage{runs}, lineThickness);
    if (score > 0) out = b;
    return score;
}

int AccidentalScores::third(const Rect& box, Rect& out, int yr, int H, int, const page::PageRuns& runs) {
    if (H <= 0) return 0;
    return scoreFlat(box, out, yr, H, SignPage{runs});
}

AccidentalScores& accidentalScores() {
    static AccidentalScores scores;
    return scores;
}

}  // namespace recognition::signs
