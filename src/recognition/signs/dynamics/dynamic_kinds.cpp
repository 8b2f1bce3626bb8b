/*
 * Judges whether a candidate box can be a given dynamic kind, and how near its six moment features
 * come to that kind's prototypes. dynamicDistance runs the checks in order: stave and box, size
 * gates, the ink test for ff, the distance against the kind's limit, and last the letter tests. A
 * failure at any stage gives -1, otherwise the distance comes back, so a caller can compare kinds
 * and keep the smallest. The gates and shape tests are chosen by paletteId apart from the table,
 * so a new table row also needs its own case in dynamicGates, whose default rejects it.
 */
#include "recognition/signs/dynamics/dynamic_kinds.h"

#include <algorithm>

#include "recognition/page/run_primitives.h"
#include "recognition/signs/dynamics/letter_tests.h"

namespace recognition::signs {

namespace {

enum Id { kPP = 16509, kP = 16510, kMP = 16511, kFP = 16558, kMF = 16512, kF = 16513, kFF = 16514, kSFZ = 16516,
          kSforzando = 16517 };

// An f: no stroke is upright over the whole height, every row holds ink, the crossbar row holds
// half a spacing and at most a spacing of rows are thinner than a fifth of one.
bool fTest(const Rect& b, double s, const page::PageRuns& runs) {
    const int h = b.bottom - b.top;
    const std::vector<int> cols = page::columnCounts(b, runs);
    if (cols.empty()) return false;
    if (std::find(cols.begin(), cols.end(), h) != cols.end()) return false;
    const std::vector<int> rows = page::rowCounts(b, runs);
    if (rows.empty()) return false;
    if (std::find(rows.begin(), rows.end(), 0) != rows.end()) return false;
    if (*std::max_element(rows.begin(), rows.end()) < 0.5 * s) return false;
    const auto thin = std::count_if(rows.begin(), rows.end(), [&](int c) { return c < 0.2 * s; });
    // With s = 20 a row of 3 black pixels is thin and one of 4 is not; 20 thin rows still pass, 21
    // do not.
    return thin <= s;
}

// An ff, before the distance: ink in every row and column, no stroke over (nearly) the whole
// height, and at least a fifth of the box black.
bool ffTest(const Rect& b, const MarkFeatures& m, const page::PageRuns& runs) {
    const int w = b.right - b.left, h = b.bottom - b.top;
    const std::vector<int> rows = page::rowCounts(b, runs), cols = page::columnCounts(b, runs);
    if (rows.empty() || cols.empty()) return false;
    if (std::find(rows.begin(), rows.end(), 0) != rows.end()) return false;
    if (std::find(cols.begin(), cols.end(), 0) != cols.end()) return false;
    // Two pixels of slack: in a box 50 high, a column with 48 black pixels already counts as an
    // upright stroke.
    if (*std::max_element(cols.begin(), cols.end()) >= h - 2) return false;
    return double(m.blackCount) / (double(w) * h) >= 0.2;
}

}  // namespace

const std::vector<DynamicKind>& dynamicKinds() {
    // Built on the first call and kept until the program ends, so references and findDynamicKind's
    // pointers stay valid. The row order matters, because a row's index is also its slot in
    // PageMarks::dynamics.
    static const std::vector<DynamicKind> kinds{
        {"pp", kPP, {{290, 163, 21, 8, 0, 1}}, 60, 4},
        {"p", kP, {{265, 136, 66, 21, 0, 7}}, 60, 5},
        {"mp", kMP, {{287, 178, 59, 12, 0, 1}}, 50, 6},
        {"fp", kFP, {{257, 85, 64, 27, 1, 7}}, 55, 15},
        {"mf", kMF, {{253, 137, 88, 28, 1, 6}}, 62, 7},
        {"f", kF, {{297, 259, 23, 24, 0, 12}}, 50, 8},
        {"ff", kFF, {{265, 156, 11, 12, 0, 4}, {250, 164, 11, 10, 0, 0}}, 25, 9},
        {"sfz", kSFZ, {{262, 170, 59, 17, 0, 6}}, 60, 11},
        {"Sforzando", kSforzando, {{285, 158, 34, 11, 0, 2}}, 20, 12},
    };
    return kinds;
}

const DynamicKind* findDynamicKind(int paletteId) {
    for (const DynamicKind& k : dynamicKinds())
        if (k.paletteId == paletteId) return &k;
    return nullptr;
}

bool dynamicGates(const DynamicKind& kind, int w, int h, int s, int f6) {
    switch (kind.paletteId) {
        case kPP: return w >= 2.4 * s && h >= 1.4 * s;
        // With s = 10 a p is 10 to 27 wide and at least 14 high; a sixth feature of zero rules it
        // out whatever its size.
        case kP: return s <= w && w < 2.8 * s && h >= 1.4 * s && f6 != 0;
        case kMP: return 2.6 * s <= w && w <= 3.8 * s && h >= 1.5 * s;
        case kFP:
        case kMF:
        case kSFZ: return w >= 2 * s && h >= 2 * s;
        case kF: return w >= s && 2 * s <= h && h <= 4 * s && w < 1.5 * h;
        case kFF: return w >= 2 * s && h >= 2.1 * s && w <= 1.5 * h;
        case kSforzando: return w >= 2.8 * s && h >= 2.8 * s;
        default: return false;
    }
}

int dynamicDistance(const DynamicKind& kind, const Rect& box, int stave, const MarkFeatures& m,
                    const page::StaveSystemList& staves, const page::PageRuns& runs) {
    if (stave < 0 || stave >= staves.count() || box.right <= box.left || box.bottom <= box.top) return -1;
    const int s = staves[stave].spacing;
    if (s <= 0 || !dynamicGates(kind, box.right - box.left, box.bottom - box.top, s, m.f[5])) return -1;
    if (kind.paletteId == kFF && !ffTest(box, m, runs)) return -1;
    int d = -1;
    for (const std::array<int, 6>& p : kind.prototypes) {
        const int e = prototypeDistance(m.f, p);
        // -1 stands for no prototype measured yet, so the first distance is taken and later ones
        // replace it just when smaller.
        if (d < 0 || e < d) d = e;
    }
    // The limit itself still passes: a p at distance 60 goes on to its shape test, one at 61 is
    // dropped.
    if (d > kind.limit) return -1;
    const LetterBox b = LetterBox::of(box);
    const double sp = s;
    bool shape = true;
    switch (kind.paletteId) {
        case kPP: shape = hasLetterPInRightHalf(b, sp, runs) && hasLetterPInLeftPart(b, sp, runs); break;
        case kP: {
            // hasLetterP may pull in the right edge of the box it is given, so it works on a copy.
            LetterBox copy = b;
            shape = hasLetterP(copy, sp, runs);
            break;
        }
        case kMP: shape = hasLetterM(b, sp, runs) && hasLetterPInRightHalf(b, sp, runs); break;
        case kFP: shape = fortepianoTest(b, sp, runs); break;
        case kMF: shape = hasLetterM(b, sp, runs) && hasLetterF(b, sp, runs); break;
        case kF: shape = fTest(box, s, runs); break;
        case kSFZ: shape = sforzatoTest(b, sp, runs); break;
        default: break;  // ff was tested before the distance; Sforzando has no shape test
    }
    return shape ? d : -1;
}

}  // namespace recognition::signs
