/*
 * Geometry and text output for the curves, hairpins, tuplet brackets and voltas that are
 * candidates for the score. A tuplet bracket is built up from its two halves, which may arrive in
 * either order and share one box; that box then gives the area for the figure and the test whether
 * another shape lies within the bracket. The text dump lists curves first, then tuplets, then
 * voltas. Coordinates are page pixels with y growing downwards.
 */
#include "recognition/signs/spanners/spanner_candidates.h"

#include <algorithm>

namespace recognition::signs::spanners {

namespace {

// Brackets and the curves they hold are told apart with this slack, in pixels: the hooks of a
// bracket end a little short of the curve under it.
constexpr int kBracketSlackPx = 10;

// The line is extended beyond its two points: through (0,10) and (10,20), x = 4 gives 14 and x =
// 15 gives 25. A vertical line would divide by zero, so it answers with its second point's height.
int lineY(const Point* line, int x) {
    const Point a = line[0], b = line[1];
    if (a.x == b.x) return b.y;
    return b.y + int(double(a.y - b.y) / double(a.x - b.x) * double(x - b.x));
}

std::string rect(const Rect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

std::string point(const Point& p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

}  // namespace

void SpannerCandidate::updateBox() {
    // The ends give one horizontal edge and the seed the other, where the curve bulges: a cup
    // hangs below its ends, so its bottom comes from the seed. Call this again after moving an
    // end.
    if (shape == kCup) box = {left.x, std::min(left.y, right.y), right.x, seed.bottom};
    else box = {left.x, seed.top, right.x, std::max(left.y, right.y)};
}

int SpannerCandidate::lineAY(int x) const { return lineY(lineA, x); }
int SpannerCandidate::lineBY(int x) const { return lineY(lineB, x); }

void TupletBracketCandidate::setLeftHalf(const Rect& r) {
    leftHalf = r;
    if (box.isEmpty()) {
        box = r;
        return;
    }
    box.top = std::min(box.top, r.top);
    box.bottom = std::max(box.bottom, r.bottom);
    // The height grows to take in both halves, but the left edge is replaced, so a corrected half
    // can also move it inwards. The right edge stays with the other half.
    box.left = r.left;
}

void TupletBracketCandidate::setRightHalf(const Rect& r) {
    rightHalf = r;
    if (box.isEmpty()) {
        box = r;
        return;
    }
    box.top = std::min(box.top, r.top);
    box.bottom = std::max(box.bottom, r.bottom);
    box.right = r.right;
}

Rect TupletBracketCandidate::figureBox(int w) const {
    const int h = box.bottom - box.top;
    Rect f;
    // The area grows by one bracket height on the side away from the notes: a box from 100 to 120
    // gives 80 to 120 for direction 0 and 100 to 140 for direction 1.
    f.top = direction <= 0 ? box.top - h : box.top;
    f.bottom = direction <= 0 ? box.bottom : box.bottom + h;
    const bool hasLeft = !leftHalf.isEmpty(), hasRight = !rightHalf.isEmpty();
    // With both halves known the gap between them is the width and w is ignored; with one half, w
    // sets how far to reach towards the lost one.
    if (hasLeft && hasRight) {
        f.left = leftHalf.right + 1;
        f.right = rightHalf.left;
    } else if (w <= 0) {
        return {};
    } else if (hasLeft) {
        f.left = leftHalf.right + 1;
        f.right = f.left + w;
    } else if (hasRight) {
        f.left = rightHalf.left - w;
        f.right = rightHalf.left;
    } else {
        return {};
    }
    return f;
}

bool SpannerCandidates::insideTupletBracket(const Rect& r) const {
    return std::any_of(tuplets.begin(), tuplets.end(), [&](const TupletBracketCandidate& t) {
        // Implied tuplets and those along a beam have no drawn bracket to hold a curve, so they
        // are left out.
        return t.complete() && !t.implied && !t.alongBeam && r.left >= t.box.left - kBracketSlackPx && r.right <= t.box.right + kBracketSlackPx &&
               r.bottom <= t.box.bottom + kBracketSlackPx && r.top >= t.box.top - kBracketSlackPx;
    });
}

std::string codeName(int code) {
    switch (code) {
        case kTieCode: return "tie";
        case kSlurCode: return "slur";
        case kCrescendoCode: return "crescendo";
        case kDecrescendoCode: return "decrescendo";
        default: return std::to_string(code);
    }
}

std::string dump(const SpannerCandidates& c) {
    std::string s;
    for (const SpannerCandidate& k : c.curves) {
        s += codeName(k.code) + " stave " + std::to_string(k.stave) + " seed " + rect(k.seed);
        if (k.isHairpin()) {
            s += " lines " + point(k.lineA[0]) + "-" + point(k.lineA[1]) + " " + point(k.lineB[0]) + "-" + point(k.lineB[1]);
        } else {
            s += " ends " + point(k.left) + "-" + point(k.right) + " box " + rect(k.box) + (k.shape == kCup ? " cup" : " cap");
        }
        s += k.placed ? " placed\n" : "\n";
    }
    // A figure other than 3 is printed even when not marked as figured, provided no group stems
    // are counted.
    for (const TupletBracketCandidate& t : c.tuplets)
        s += "tuplet stave " + std::to_string(t.stave) + " direction " + std::to_string(t.direction) + " box " +
             rect(t.box) + " halves " + rect(t.leftHalf) + " " + rect(t.rightHalf) +
             (t.groupStems ? " over " + std::to_string(t.groupStems) + " stems" : "") + (t.figured ? " with " + std::to_string(t.number) : "") +
             (t.groupStems == 0 && t.number != 3 ? " figure " + std::to_string(t.number) : "") + (t.alongBeam ? " along the beam" : "") +
             (t.bracketed ? " bracketed" : "") + (t.implied ? " implied" : "") + "\n";
    for (const VoltaCandidate& v : c.voltas)
        s += "volta stave " + std::to_string(v.stave) + " box " + rect(v.box) + (v.startHook ? " start" : "") +
             (v.endHook ? " end" : "") + "\n";
    return s;
}

}  // namespace recognition::signs::spanners
