// What the spanner localizer keeps of a page until it is written: curves (ties, slurs) and
// hairpins, tuplet brackets and volta brackets, as values in vectors the localizer owns.
#pragma once

#include <string>
#include <vector>

#include "platform/geometry.h"

namespace recognition::signs::spanners {

using platform::Point;
using platform::Rect;

// Palette codes the candidates are written with.
inline constexpr int kTieCode = 16414;
inline constexpr int kSlurCode = 16436;
inline constexpr int kCrescendoCode = 16504;
inline constexpr int kDecrescendoCode = 16505;
inline constexpr int kVoltaStartCode = 16468;
inline constexpr int kVoltaEndCode = 16469;
inline constexpr int kTripletCode = 16499;

// Shapes of a curve: a cap's ends lie below its highest stretch, a cup's above its lowest.
inline constexpr int kCap = 0;
inline constexpr int kCup = 1;

struct SpannerCandidate {
    Rect seed;  // curves: the seed run's ends in x, the stroke's edge and the seed row in y; hairpins: their box
    int stave = 0;
    int code = 0;
    Point lineA[2];  // hairpins: the two lines
    Point lineB[2];
    bool placed = false;
    Point left, right;  // curves: the stroke's ends
    Rect box;           // curves: bounding box (see updateBox)
    int shape = kCap;

    bool isCurve() const { return code == kTieCode || code == kSlurCode; }
    bool isHairpin() const { return code == kCrescendoCode || code == kDecrescendoCode; }
    // The box from the ends and the seed: a cup's bottom is its seed row, a cap's top its stroke edge.
    void updateBox();
    // Hairpins: y of line A (B) at x, linear through its two points.
    int lineAY(int x) const;
    int lineBY(int x) const;
    bool sameHairpin(const SpannerCandidate& o) const {
        return seed == o.seed && code == o.code && stave == o.stave;
    }
};

struct TupletBracketCandidate {
    int direction = 0;  // -1 above the notes (hooks down), +1 below (hooks up)
    int stave = 0;
    Rect box;  // the union of the halves; empty while both are empty
    Rect leftHalf;
    Rect rightHalf;
    // Made over a beamed group of `groupStems` stems (0: found otherwise). A group whose figure
    // was not read is `implied`: a triplet only where its measure needs one; a pair always is.
    int groupStems = 0;
    bool figured = false;
    bool implied = false;
    // The figure read (3 where none was read: an implied bracket's triplet), and where it stands
    // when read over a beam.
    int number = 3;
    Rect figure;
    // Read along a beam away from its middle: the notes it stands over are chosen when written.
    bool alongBeam = false;
    // Made from a short slur with a figure over it.
    bool fromSlur = false;
    // Over a beamed group, its figure stands in the gap of a drawn bracket: a fingering never
    // does, so the tuplet is written whatever its measure adds up to.
    bool bracketed = false;

    bool complete() const { return !leftHalf.isEmpty() && !rightHalf.isEmpty(); }
    void setLeftHalf(const Rect& r);
    void setRightHalf(const Rect& r);
    // Where the figure is looked for, `w` wide beside a lone half.
    Rect figureBox(int w) const;
};

struct VoltaCandidate {
    int stave = 0;
    Rect box;  // the line's ends and row, down to the lowest point of the hooks
    int ending = 1;
    bool startHook = false;
    bool endHook = false;
};

// A chord whose heads are all clearly narrower than its stave's heads, as grace and cue notes
// are engraved.
struct SmallChord {
    int stave = 0;
    Rect box;  // stem and heads
    // Its heads were found only at grace size, on a flagged or beamed stem: a grace note unless
    // its measure needs its time.
    bool graceSized = false;
};

struct SpannerCandidates {
    std::vector<SpannerCandidate> curves;  // ties, slurs and hairpins
    std::vector<TupletBracketCandidate> tuplets;
    std::vector<VoltaCandidate> voltas;
    // Read with the spanners: whether they are grace notes depends, as a tuplet does, on the
    // measure they stand in once written.
    std::vector<SmallChord> smallChords;
    // The signs between the staves that the search of strokes leaves out (the dynamic and pedal
    // marks): a curve no wider than one it meets is part of that sign, no slur.
    std::vector<Rect> signsBetweenStaves;

    void clear() {
        curves.clear();
        tuplets.clear();
        voltas.clear();
        smallChords.clear();
        signsBetweenStaves.clear();
    }
    // The box lies in the box of a complete bracket, grown by 10 pixels; an implied bracket has
    // nothing printed to hold a curve.
    bool insideTupletBracket(const Rect& r) const;
};

std::string codeName(int code);
// One candidate per line: "tie stave 0 seed (x0,y0,x1,y1) ends (x,y)-(x,y) box (...) cap placed".
std::string dump(const SpannerCandidates& c);

}  // namespace recognition::signs::spanners
