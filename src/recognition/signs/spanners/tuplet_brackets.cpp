// Tuplet brackets: a short line above or below the notes with a hook at each end and the figure
// ("3", or another count) in a gap of the line or beside it; found at seeds, completed from half
// brackets, made over beamed groups of three (and each half of a beamed six, or both with one "3"
// over the six) with a "3" (told apart from a fingering where a bracket drawn along the beam holds
// it in its gap) or, without one, as implied brackets that the writing keeps only where
// the measure needs triplets (so too over beamed pairs, and over pairs and fours with a "3" whose
// rests beside them complete the triplets), taken from short slurs with a figure, and read along
// every beam where a figure stands off its middle (over part of its notes, or over its notes and
// the rests beside them), for the writing to choose the notes it counts.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "recognition/signs/spanners/spanner_localizer.h"
#include "recognition/signs/spanners/tuplet_figures.h"

namespace recognition::signs::spanners {

using page::RunSpan;

namespace {

bool overlaps(const Rect& a, const Rect& b) { return !a.intersected(b).isEmpty(); }

// What makes a box of ink the figure "3" of a tuplet.
struct DigitThreeLimits {
    // Ratio of the box width: a row run longer than this is a staff line across the figure.
    double lineRow = 1.5;
    // Stroke widths: a fifth of one (whole pixels) and 2 pixels is a line's reach: a figure's edge
    // this near a staff line is cut free of it, and the figure starts this far off its bracket.
    int lineReachDivisor = 5;
    // Pixels: a column beside the figure with this many black pixels in its rows belongs to it.
    int darkColumn = 3;
    // Head widths: the figure is wider than minWidth and at most maxWidth; staff spaces: at most
    // maxHeight high.
    double minWidth = 0.5;
    int maxWidth = 2;
    int maxHeight = 3;
    // Ratios of the figure's width: the black count a row needs to be the top, middle and bottom
    // arm.
    double topArm = 0.3;
    double middleArm = 0.2;
    double bottomArm = 0.4;
    // Ratio of the figure's height: the arms lie at least this far apart.
    double armSpacing = 0.3;
    // Ratio of the figure's width: between two arms a white run from the left edge this long opens
    // the figure on the left (no 8, 0 or 6).
    double openLeft = 0.3;
};
constexpr DigitThreeLimits kDigitThree;

// What makes a line with hooks a tuplet bracket, against the stave's lengths (pixels).
struct TupletLimits {
    // Head widths: each end's hook is looked for within this of the line's end.
    double hookZone = 0.3;
    // Staff spaces: a column crossing the line between the hooks longer than this is a stem.
    double maxCrossing = 0.6;
    // The longer hook is more than minHook pixels and at most maxHook staff spaces long.
    int minHook = 8;
    double maxHook = 1.5;
    // Head widths: two half brackets at most this far apart may be one bracket.
    int halvesGap = 3;
    // Head widths: a half bracket's other half is looked for within this of its end.
    int halfReach = 10;
    // Ratio: the figure's gaps to the two halves differ by at most this many times the smaller.
    int gapBalance = 5;
    // Head widths: a slur with a "3" is a tuplet only when at most this long; its bracket reaches
    // this far past an end that rises within a quarter of the stave.
    int slurMaxLength = 10;
    double slurBracketReach = 2.5;
};
constexpr TupletLimits kTuplet;

// Where the figure of a tuplet is looked for along a beam, against the stave's lengths.
struct AlongBeamLimits {
    // Staff spaces: the band beside the beam the figure stands in (as over a group's middle).
    double reach = 2.0;
    // Head widths: the band runs this far past the beam's ends (a figure over the notes and a rest
    // beside them stands off the beam's middle).
    double beyondEnds = 1.0;
    // Head widths beside the figure, and ratio of its height: a column there inked this far up
    // the figure's rows is a letter of a word (an expression set under the notes, a chord name),
    // its letters set closer than this; a figure stands alone, a slur passing it inks a few rows.
    double letterGap = 0.5;
    double letterInk = 0.4;
};
constexpr AlongBeamLimits kAlongBeam;

// What makes the ink beside a figure over a beamed group the two halves of its bracket.
struct BracketBesideLimits {
    // Staff spaces: the line is looked for this far either side of the row through the figure's
    // middle, parallel to the beam (a bracket follows its slant).
    double band = 0.5;
    // Head widths: each half's line runs at least this long (a bracket over three notes reaches
    // from the first and last stem to the figure's gap).
    double minLine = 0.6;
};
constexpr BracketBesideLimits kBracketBeside;

}  // namespace

bool SpannerLocalizer::figureExtent(Rect& box, int side, bool trim) const {
    Rect b = page::clipToPage(box, m_runs);
    if (b.isEmpty()) return false;
    const int n = b.bottom - b.top;
    const std::vector<int> rows = page::rowCounts(b, m_runs);
    if (int(rows.size()) != n) return false;
    // Top: the row after the last empty row before the first black row, or within the upper half.
    int first = -1;
    int lastEmpty = -1;
    for (int i = 0; i < n; ++i) {
        if (rows[std::size_t(i)] == 0) {
            if (first < 0 || i < n / 2) lastEmpty = i;
        } else if (first < 0) {
            first = i;
        }
        if (first >= 0 && i >= n / 2) break;
    }
    if (first < 0) return false;
    if (lastEmpty >= 0 && lastEmpty < n / 2) first = std::max(first, lastEmpty + 1);
    int last = n;
    for (int i = std::max(first, n / 2); i < n; ++i)
        if (rows[std::size_t(i)] == 0) {
            last = i;
            break;
        }
    if (first >= last) return false;
    int y0 = b.top + first, y1 = b.top + last;  // [y0, y1)
    const int w = b.right - b.left;
    auto partlyBlack = [&](int y) {
        const int c = page::blackCountInSpan(b.left, b.right, page::rowRecordAt(y, m_runs));
        return c > 0 && c < w;
    };
    while (y0 > 0 && partlyBlack(y0 - 1)) --y0;
    while (y1 < m_runs.height && partlyBlack(y1)) ++y1;
    // A staff line under or over the figure is not part of it.
    const int xm = (b.left + b.right) / 2;
    auto lineRow = [&](int y) {
        const RunSpan r = page::rowRunAt(b.left, y, m_runs);
        return r.black && r.start < b.left && r.end > b.right && r.length() > kDigitThree.lineRow * w;
    };
    if (side == 1 && std::abs(bottom(xm) - y0) < m_strokeWidth / kDigitThree.lineReachDivisor + 2)
        while (y0 < y1 && (lineRow(y0) || lineRow(y0 + 1))) ++y0;
    if (side == 0 && std::abs(top(xm) - (y1 - 1)) < m_strokeWidth / kDigitThree.lineReachDivisor + 2)
        while (y1 > y0 && (lineRow(y1 - 1) || lineRow(y1 - 2))) --y1;
    if (y1 - y0 < m_staffSpace) return false;
    // Columns: trim nearly empty columns at both sides.
    Rect f{b.left, y0, b.right, y1};
    const std::vector<int> cols = page::columnCounts(f, m_runs);
    if (int(cols.size()) != w) return false;
    int L = 0;
    while (L < w && cols[std::size_t(L)] <= 2) ++L;
    int R = 0;
    int x1 = b.right;
    for (int j = w - 1; j >= L && cols[std::size_t(j)] <= 2; --j) {
        x1 = b.left + j;
        R = j + 1;
    }
    if (x1 == b.right) R = 0;
    int x0 = b.left + L;
    if (trim) {
        auto dark = [&](int x) {
            return x >= 0 && x < m_runs.width &&
                   page::blackCountInSpan(y0, y1, page::columnRecordAt(x, m_runs)) >= kDigitThree.darkColumn;
        };
        if (L == 0 && R > 0)
            for (int k = 0; k < R && dark(x0 - 1); ++k) --x0;
        if (R == 0)
            for (int k = 0; k < L && dark(x1); ++k) ++x1;
    }
    const int fw = x1 - x0;
    if (!(fw > kDigitThree.minWidth * m_headWidth && fw <= kDigitThree.maxWidth * m_headWidth) ||
        y1 - y0 > kDigitThree.maxHeight * m_staffSpace)
        return false;
    box = {x0, y0, x1, y1};
    return true;
}

bool SpannerLocalizer::findDigitThree(Rect& box, int side, bool trim) const {
    Rect f = box;
    if (!figureExtent(f, side, trim)) return false;
    const int x0 = f.left, x1 = f.right, y1 = f.bottom;
    const int fw = x1 - x0;
    // Three arms: three row-profile peaks, spread over the height. The hairline tip of an italic
    // figure's top arm (rows of at most two pixels, as the columns trimmed above) is not its arm's top.
    while (f.bottom - f.top > 3 && page::rowCounts({f.left, f.top, f.right, f.top + 1}, m_runs).front() <= 2) ++f.top;
    const int y0 = f.top;
    const std::vector<int> p = page::rowCounts(f, m_runs);
    const int fh = y1 - y0;
    if (int(p.size()) != fh || fh < 3) return false;
    if (p[1] > p[0] && p[1] > p[2]) return false;
    const double need[3] = {kDigitThree.topArm * fw, kDigitThree.middleArm * fw, kDigitThree.bottomArm * fw};
    int peaks[3] = {0, 0, 0};
    int found = 0;
    int previous = -fh;
    const int spacing = int(std::floor(kDigitThree.armSpacing * fh));
    // Beyond the figure's rows the profile is empty: the hairline arm of an italic figure is darkest
    // in its outermost row, and that row is its peak.
    auto at = [&](int i) { return i < 0 || i >= fh ? 0 : p[std::size_t(i)]; };
    for (int i = 0; i < fh; ++i) {
        if (at(i) < at(i - 1) || at(i) < at(i + 1)) continue;
        if (i - previous < spacing) continue;
        if (found < 3 && p[std::size_t(i)] > need[found]) {
            peaks[found++] = i;
            previous = i;
        } else if (found == 3 && p[std::size_t(i)] > need[2]) {
            return false;
        }
    }
    if (found != 3) return false;
    // Open on the left between the arms.
    auto openLeft = [&](int from, int to) {
        for (int i = from + 1; i < to; ++i) {
            const RunSpan r = page::rowRunAt(x0, y0 + i, m_runs);
            if (!r.black && r.end - x0 >= kDigitThree.openLeft * fw) return true;
        }
        return false;
    };
    if (!openLeft(peaks[0], peaks[1]) || !openLeft(peaks[1], peaks[2])) return false;
    if (fw > 2) {
        const std::vector<int> c = page::columnCounts(f, m_runs);
        for (int j = 0; j < fw; ++j) {
            const int v = c[std::size_t(j)];
            if ((j > 0 && v - c[std::size_t(j - 1)] > m_staffSpace) ||
                (j + 1 < fw && v - c[std::size_t(j + 1)] > m_staffSpace))
                return false;
        }
    }
    box = f;
    return true;
}

int SpannerLocalizer::findTupletFigure(Rect& box, int side, bool trim, FigurePlace place) const {
    Rect three = box;
    if (findDigitThree(three, side, trim)) {
        box = three;
        return 3;
    }
    Rect f = box;
    if (!figureExtent(f, side, trim)) return 0;
    // A figure stands free: the columns just beside it hold no more than a line's crossing (a beam
    // running on past a stem does).
    for (int x : {f.left - 1, f.right}) {
        const int beside = x < 0 || x >= m_runs.width ? 0 : page::blackCountInSpan(f.top, f.bottom, page::columnRecordAt(x, m_runs));
        if (beside > std::max(2, m_strokeWidth)) return 0;
    }
    const int digit = readFigureDigit(figureInkOf(f, m_runs));
    // Over the middle of a beamed group a "3" makes a triplet without more ado: there only the
    // localizer's own test of the 3 counts (a fingering "1" with its flag and foot reads as a 3 by
    // its outline).
    if (digit == 0 || (digit == 3 && place == FigurePlace::OverGroup)) return 0;
    box = f;
    return digit;
}

void SpannerLocalizer::appendBracketUnlessOverlapping(const TupletBracketCandidate& p) {
    // Groups beamed in the space between two staves have their brackets side by side there: one
    // over a beam of each staff is two tuplets, not one found twice.
    auto twoStaves = [&](const TupletBracketCandidate& e) {
        return e.groupStems > 0 && p.groupStems > 0 && e.stave != p.stave;
    };
    for (const TupletBracketCandidate& e : candidates.tuplets)
        if (e.complete() && overlaps(e.box, p.box) && !twoStaves(e)) return;
    candidates.tuplets.push_back(p);
}

void SpannerLocalizer::findTupletBracket(const Rect& seed) {
    if (seed.right - seed.left < m_headWidth) return;
    Rect s = seed;
    extendRunEnds(s, false);
    const int x0 = s.left, x1 = s.right, row = s.top;
    auto hookAt = [&](int from, int to, bool stopAtWhite, int& sense) {
        int best = 0;
        sense = 0;
        for (int x = from; x < to; ++x) {
            const RunSpan c = page::columnRunAt(x, row, m_runs);
            if (!c.black) {
                if (stopAtWhite) break;
                continue;
            }
            const int above = row - c.start, below = c.end - row;
            if (above > best) best = above, sense = 1;
            if (below > best) best = below, sense = -1;
        }
        return best;
    };
    int leftSense = 0, rightSense = 0;
    const int t = hookAt(x0, int(x0 + kTuplet.hookZone * m_headWidth), false, leftSense);
    for (int x = int(x0 + kTuplet.hookZone * m_headWidth); x < x1 - kTuplet.hookZone * m_headWidth; ++x) {
        const RunSpan c = page::columnRunAt(x, row, m_runs);
        if (c.black && c.length() > kTuplet.maxCrossing * m_staffSpace) return;
    }
    const int C = hookAt(int(x1 - kTuplet.hookZone * m_headWidth), x1, true, rightSense);
    const int longer = std::max(t, C);
    if (longer <= kTuplet.minHook || longer > kTuplet.maxHook * m_staffSpace) return;
    TupletBracketCandidate p;
    const int last = m_staves.count() - 1;
    if (2 * C < t || 2 * t < C) {
        const bool leftOnly = 2 * C < t;
        const int sense = leftOnly ? leftSense : rightSense;
        const int m = leftOnly ? t : C;
        p.direction = sense;
        const Rect half = sense < 0 ? Rect{x0, row, x1, row + m} : Rect{x0, row - m, x1, row};
        if (leftOnly) p.setLeftHalf(half);
        else p.setRightHalf(half);
        p.stave = m_current;
        if (p.direction == 1 && row < top(x0)) p.stave = m_current - 1;
        else if (p.direction == -1 && row > bottom(x0)) p.stave = m_current + 1;
        p.stave = std::clamp(p.stave, 0, std::max(0, last));
        for (TupletBracketCandidate& e : candidates.tuplets) {
            if (overlaps(e.box, p.box)) return;
            if (joinHalves(e, p)) return;
        }
        candidates.tuplets.push_back(p);
        return;
    }
    if (leftSense != rightSense || leftSense == 0) return;
    const int m = longer;
    const int mid = (x0 + x1) / 2;
    const int half = m_headWidth / 2;
    const int clear = m_strokeWidth / kDigitThree.lineReachDivisor;
    Rect figure = leftSense < 0 ? Rect{mid - half, row + clear + 2, mid + half, row + 2 * m}
                                : Rect{mid - half, row - 2 * m, mid + half, row - clear + 2};
    p.number = findTupletFigure(figure, leftSense, true);
    if (p.number == 0) return;
    const int y0 = leftSense < 0 ? row : row - m, y1 = leftSense < 0 ? row + m : row;
    p.direction = leftSense;
    p.setLeftHalf({x0, y0, figure.left, y1});
    p.setRightHalf({figure.right, y0, x1, y1});
    p.stave = m_current;
    if (p.direction == 1 && p.box.top < top(x0)) p.stave = m_current - 1;
    else if (p.direction == -1 && p.box.bottom > bottom(x0)) p.stave = m_current + 1;
    p.stave = std::clamp(p.stave, 0, std::max(0, last));
    appendBracketUnlessOverlapping(p);
}

bool SpannerLocalizer::joinHalves(TupletBracketCandidate& e, const TupletBracketCandidate& p) {
    if (e.direction != p.direction) return false;
    const double eMid = (e.box.top + e.box.bottom) / 2.0, pMid = (p.box.top + p.box.bottom) / 2.0;
    if (std::abs(eMid - pMid) >= 2 * m_beamThickness) return false;
    if (std::max(e.box.left, p.box.left) - std::min(e.box.right, p.box.right) >= kTuplet.halvesGap * m_headWidth) return false;
    const bool eRightOnly = e.leftHalf.isEmpty() && !e.rightHalf.isEmpty();
    const bool eLeftOnly = !e.leftHalf.isEmpty() && e.rightHalf.isEmpty();
    const bool pLeftOnly = !p.leftHalf.isEmpty() && p.rightHalf.isEmpty();
    const bool pRightOnly = p.leftHalf.isEmpty() && !p.rightHalf.isEmpty();
    const double eX = (e.box.left + e.box.right) / 2.0, pX = (p.box.left + p.box.right) / 2.0;
    const int side = e.direction == 1 ? 1 : 0;
    if (eRightOnly && pLeftOnly && pX < eX) {
        e.setLeftHalf(p.leftHalf);
        Rect figure = e.figureBox(0);
        if (const int n = findTupletFigure(figure, side, false)) {
            e.number = n;
            return true;
        }
        e.leftHalf = {};
        e.box = {};
        return false;
    }
    if (eLeftOnly && pRightOnly && eX < pX) {
        e.setRightHalf(p.rightHalf);
        Rect figure = e.figureBox(0);
        if (const int n = findTupletFigure(figure, side, false)) {
            e.number = n;
            return true;
        }
        e.rightHalf = {};
        e.box = {};
        return false;
    }
    return false;
}

void SpannerLocalizer::completeTupletBrackets() {
    for (TupletBracketCandidate& t : candidates.tuplets) {
        if (t.complete() || (t.leftHalf.isEmpty() && t.rightHalf.isEmpty())) continue;
        selectStave(t.stave);
        completeHalf(t);
    }
}

void SpannerLocalizer::completeHalf(TupletBracketCandidate& t) {
    if (t.rightHalf.isEmpty()) {
        const Rect h = t.leftHalf;
        for (int row = h.top; row < h.bottom; ++row) {
            for (int x = h.right + 1; x < m_runs.width;) {
                const RunSpan r = page::rowRunAt(x, row, m_runs);
                if (r.end <= x || r.start > h.right + kTuplet.halfReach * m_headWidth) break;
                if (r.black && r.length() > m_headWidth) {
                    Rect run{r.start, row, r.end, row};
                    extendRunEnds(run, false);
                    const int m = r.start - 1;
                    Rect figure = t.figureBox(m - h.right);
                    const int n = figure.isEmpty() ? 0 : findTupletFigure(figure, t.direction, false);
                    if (n > 0) {
                        const int gl = figure.left - h.right, gr = m - figure.right;
                        if (std::abs(gl - gr) <= kTuplet.gapBalance * std::min(std::abs(gl), std::abs(gr))) {
                            t.setRightHalf({m, h.top, run.right, h.bottom});
                            t.number = n;
                        }
                        return;
                    }
                    break;
                }
                x = r.end;
            }
        }
        return;
    }
    const Rect h = t.rightHalf;
    for (int row = h.top; row < h.bottom; ++row) {
        for (int x = h.left - 1; x > 0;) {
            const RunSpan r = page::rowRunAt(x, row, m_runs);
            if (r.end < h.left - kTuplet.halfReach * m_headWidth) break;
            if (r.black && r.length() > m_headWidth) {
                Rect run{r.start, row, r.end, row};
                extendRunEnds(run, false);
                Rect figure = t.figureBox(h.left - run.right);
                const int n = figure.isEmpty() ? 0 : findTupletFigure(figure, t.direction, false);
                if (n > 0) {
                    const int gl = figure.left - run.right, gr = h.left - figure.right;
                    const bool ok = gl != 0 && gr != 0 ? std::abs(gl - gr) <= kTuplet.gapBalance * std::min(std::abs(gl), std::abs(gr))
                                                       : std::max(gl, gr) <= 2 * m_headWidth;
                    if (ok) {
                        t.setLeftHalf({run.left, h.top, run.right, h.bottom});
                        t.number = n;
                    }
                    return;
                }
                break;
            }
            if (r.start <= 0) break;
            x = r.start - 1;
        }
    }
}

void SpannerLocalizer::tupletsFromBeams() {
    notes::CBeamList& beams = m_localizer.beams;
    // The beam's stave (selected), side and ends; false for a beam off the page's staves.
    auto beamOnStave = [&](int n, int& c, int& side, Point& a, Point& b) {
        c = beams.getMajorityStave(n, side);
        if (c < 0 || c >= m_staves.count()) return false;
        if (beams.getBeamStart(n, a) < 0 || beams.getBeamEnd(n, b) < 0) return false;
        selectStave(c);
        return true;
    };
    for (int n = 0; n < beams.count(); ++n) {
        const int stems = beams.getStemCount(n);
        if (stems != 3 && stems != 6) continue;
        int c = 0, side = 0;
        Point a, b;
        if (!beamOnStave(n, c, side, a, b)) continue;
        if (stems == 3) {
            bracketOverBeamedGroup(c, side, a, b, 3);
            continue;
        }
        // Six equal notes under one beam are two triplets: split between the third and fourth stem.
        std::vector<int> xs;
        const notes::BeamRecord& beam = beams.beam(n);
        for (int i = 0; i < beam.stemCount; ++i) {
            const notes::StemRef& ref = beam.getStemRef(i);
            const Rect& s = m_localizer.stem(ref.stave, ref.stem).stemBox;
            xs.push_back((s.left + s.right) / 2);
        }
        std::sort(xs.begin(), xs.end());
        auto beamAt = [&](int x) {
            return Point{x, b.x == a.x ? a.y : a.y + int(std::lround(double(b.y - a.y) * (x - a.x) / (b.x - a.x)))};
        };
        // One "3" over the middle of the six (no bracket) marks both triplets; a "6" there makes
        // the six one tuplet, read with the figures along the beams.
        Rect whole;
        const int figure = figureOverBeam(side, a, b, whole);
        if (figure == 6) continue;
        const int halves = figure == 3 ? 3 : 0;
        bracketOverBeamedGroup(c, side, a, beamAt(std::clamp(xs[2], a.x, b.x)), 6, halves);
        bracketOverBeamedGroup(c, side, beamAt(std::clamp(xs[3], a.x, b.x)), b, 6, halves);
    }
    // Beamed pairs and fours, after the groups of three and six so that their brackets never keep
    // one of theirs out: a triplet whose middle note is not printed shows two stems under its beam,
    // and one that starts or ends with a rest beams only its notes, two, or four of two triplets.
    for (int n = 0; n < beams.count(); ++n) {
        const int stems = beams.getStemCount(n);
        if (stems != 2 && stems != 4) continue;
        int c = 0, side = 0;
        Point a, b;
        if (beamOnStave(n, c, side, a, b)) bracketOverBeamedGroup(c, side, a, b, stems);
    }
    // Last, the figures standing elsewhere over a beam: over part of its notes, or over its notes
    // and the rests beside them.
    for (int n = 0; n < beams.count(); ++n) {
        int c = 0, side = 0;
        Point a, b;
        if (beams.getStemCount(n) >= 2 && beamOnStave(n, c, side, a, b)) figuresAlongBeam(n);
    }
}

// The figure over the middle of the beam from a to b, or where the beam lies inside the stave, just
// outside it; `figure` is the figure's box when found over the beam, else the place looked at.
int SpannerLocalizer::figureOverBeam(int side, Point a, Point b, Rect& figure) const {
    const int xm = (a.x + b.x) / 2;
    const int half = m_headWidth / 2;
    const Rect box = side == 1 ? Rect{xm - half, std::max(a.y, b.y), xm + half, std::max(a.y, b.y) + 2 * m_staffSpace}
                               : Rect{xm - half, std::min(a.y, b.y) - 2 * m_staffSpace, xm + half, std::min(a.y, b.y)};
    figure = box;
    if (const int number = findTupletFigure(figure, side, true, FigurePlace::OverGroup)) return number;
    figure = box;
    const bool intoStave = side == 1 ? box.top < bottom(xm) : box.bottom > top(xm);
    const int h = box.bottom - box.top;
    Rect moved = side == 1 ? Rect{box.left, bottom(xm), box.right, bottom(xm) + h}
                           : Rect{box.left, top(xm) - h, box.right, top(xm)};
    return intoStave ? findTupletFigure(moved, side, true, FigurePlace::OverGroup) : 0;
}

void SpannerLocalizer::bracketOverBeamedGroup(int c, int side, Point a, Point b, int groupStems, int groupFigure) {
    const int xm = (a.x + b.x) / 2;
    const int half = m_headWidth / 2;
    const Rect lookedAt = side == 1 ? Rect{xm - half, std::max(a.y, b.y), xm + half, std::max(a.y, b.y) + 2 * m_staffSpace}
                                    : Rect{xm - half, std::min(a.y, b.y) - 2 * m_staffSpace, xm + half, std::min(a.y, b.y)};
    Rect box = lookedAt;
    int number = groupFigure;
    // A group of six is never a triplet by the option alone: only where its measure needs one.
    if (number == 0 && (!m_options.implied || groupStems != 3)) number = figureOverBeam(side, a, b, box);
    // A "3" over a group's middle makes it a triplet (a pair or four with the rests beside it);
    // other figures are read along the beams, where the measure has its say.
    const bool figured = number == 3 || (number == 6 && groupStems == 6);
    if (!figured) box = lookedAt;
    // Four beamed notes are two triplets only with the rests that complete them and a "3" over them.
    if (groupStems == 4 && !figured) return;
    TupletBracketCandidate p;
    p.direction = side == 1 ? 1 : -1;
    p.stave = clampStave(c);
    // Each half reaches its end of the beam: over a slanted beam the figure's rows alone miss the
    // stem at the far end, and the tuplet would take two notes.
    p.setLeftHalf({side == 1 ? a.x : a.x - m_headWidth / 2, side == 1 ? std::min(box.top, a.y) : box.top, box.left,
                   side == 1 ? box.bottom : std::max(box.bottom, a.y)});
    p.setRightHalf({box.right, side == 1 ? std::min(box.top, b.y) : box.top, side == 1 ? b.x + m_headWidth / 2 : b.x,
                    side == 1 ? box.bottom : std::max(box.bottom, b.y)});
    p.groupStems = groupStems;
    p.figured = figured;
    if (figured) p.number = number, p.figure = box;
    p.bracketed = figured && bracketBesideFigure(box, a, b);
    // A pair or four is written only by what its measure shows: a "3" over two notes alone may be a
    // fingering; with a rest of their value beside them it marks a triplet that holds the rest.
    p.implied = groupStems == 2 || groupStems == 4 || (!figured && !(m_options.implied && groupStems == 3));
    appendBracketUnlessOverlapping(p);
}

bool SpannerLocalizer::bracketBesideFigure(const Rect& figure, Point a, Point b) const {
    if (b.x <= a.x || figure.isEmpty()) return false;
    const double slope = double(b.y - a.y) / (b.x - a.x);
    const int xm = (figure.left + figure.right) / 2, ym = (figure.top + figure.bottom) / 2;
    const int band = std::max(2, int(kBracketBeside.band * m_staffSpace));
    // A column holds the line where a thin run (no thicker than a line with its merging) crosses
    // the band off the staff lines: a beam or a stem is thicker or longer.
    auto lineAt = [&](int x) {
        const int y = ym + int(std::lround(slope * (x - xm)));
        const page::LinesAtX lines = page::getStaveLinesAtX(*m_geometry, x);
        for (int k = std::max(0, y - band); k <= y + band && k < m_runs.height;) {
            const RunSpan r = page::columnRunAt(x, k, m_runs);
            if (r.end <= k) break;
            if (r.black && r.length() <= lineReach() && !onStaffLine(lines, (r.start + r.end) / 2) && r.start > y - band - 1 &&
                r.end <= y + band + 1)
                return true;
            k = r.end;
        }
        return false;
    };
    // The longest run of columns holding the line (a one-column gap joins them) between from and to.
    auto longest = [&](int from, int to) {
        int best = 0, run = 0, gap = 0;
        for (int x = std::max(0, from); x < std::min(to, m_runs.width); ++x) {
            if (lineAt(x)) {
                run += 1 + gap;
                gap = 0;
            } else if (run > 0 && gap == 0) {
                gap = 1;
            } else {
                run = gap = 0;
            }
            best = std::max(best, run);
        }
        return best;
    };
    const int need = int(std::ceil(kBracketBeside.minLine * m_headWidth));
    return longest(a.x - m_headWidth / 2, figure.left) >= need && longest(figure.right, b.x + m_headWidth / 2) >= need;
}

void SpannerLocalizer::figuresAlongBeam(int n) {
    notes::CBeamList& beams = m_localizer.beams;
    int side = 0;
    const int c = beams.getMajorityStave(n, side);
    Point a, b;
    beams.getBeamStart(n, a);
    beams.getBeamEnd(n, b);
    if (b.x < a.x) std::swap(a, b);
    auto beamY = [&](int x) { return b.x == a.x ? a.y : a.y + int(std::lround(double(b.y - a.y) * (x - a.x) / (b.x - a.x))); };
    const int clear = m_strokeWidth / kDigitThree.lineReachDivisor + 2;
    const int reach = int(kAlongBeam.reach * m_staffSpace);
    // The beam's line runs along one edge of its primary beam, its body `thickness` rows below
    // (above where negative). The band is measured from the body's outer edge: under the stems'
    // ends it would otherwise hold the beam itself, a run of ink as wide as no figure is.
    const int thickness = beams.beams().at(std::size_t(n)).line.thickness;
    const int body = side == 1 ? std::max(0, thickness) : std::min(0, thickness);
    auto band = [&](int x, int& from, int& to) {
        const int y = beamY(std::clamp(x, a.x, b.x)) + body;
        from = side == 1 ? y + clear : y - reach;
        to = side == 1 ? y + reach : y - clear;
    };
    const int x0 = std::max(0, int(a.x - kAlongBeam.beyondEnds * m_headWidth));
    const int x1 = std::min(m_runs.width, int(b.x + kAlongBeam.beyondEnds * m_headWidth));
    if (x1 <= x0 || reach <= clear) return;
    // The ink of each column beside the beam, leaving out the stave's lines and strokes that run
    // through the whole band (stems and bar lines).
    std::vector<int> ink(std::size_t(x1 - x0), 0);
    for (int x = x0; x < x1; ++x) {
        int from = 0, to = 0;
        band(x, from, to);
        // The stave's lines at the column, looked up at its first short run.
        std::optional<page::LinesAtX> lines;
        for (int y = std::max(0, from); y < to && y < m_runs.height;) {
            const RunSpan r = page::columnRunAt(x, y, m_runs);
            if (r.end <= y) break;
            if (r.black && r.length() < reach - clear) {
                if (!lines) lines = page::getStaveLinesAtX(*m_geometry, x);
                for (int k = std::max(r.start, from); k < std::min(r.end, to); ++k) ink[std::size_t(x - x0)] += !onStaffLine(*lines, k);
            }
            y = r.end;
        }
    }
    // Runs of inked columns (a one-column gap inside a figure joins them) of a figure's width.
    for (int x = x0; x < x1;) {
        if (ink[std::size_t(x - x0)] == 0) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < x1 && (ink[std::size_t(end - x0)] > 0 || (end + 1 < x1 && ink[std::size_t(end + 1 - x0)] > 0))) ++end;
        const int left = x, right = end;
        x = end;
        if (right - left <= kDigitThree.minWidth * m_headWidth || right - left > kDigitThree.maxWidth * m_headWidth) continue;
        int top = m_runs.height, bottomRow = 0;
        for (int k = left; k < right; ++k) {
            int from = 0, to = 0;
            band(k, from, to);
            top = std::min(top, from);
            bottomRow = std::max(bottomRow, to);
        }
        Rect figure{left - 1, top, right + 1, bottomRow};
        // A figure already read over the group, or in a bracket's gap, is that tuplet's.
        const bool taken = std::any_of(candidates.tuplets.begin(), candidates.tuplets.end(), [&](const TupletBracketCandidate& t) {
            return (t.figured && overlaps(t.figure, figure)) || (t.complete() && !t.implied && t.groupStems == 0 && overlaps(t.box, figure));
        });
        if (taken) continue;
        const int number = findTupletFigure(figure, side, false, FigurePlace::AlongBeam);
        if (number == 0 || besideLetters(figure)) continue;
        TupletBracketCandidate p;
        p.direction = side == 1 ? 1 : -1;
        p.stave = clampStave(c);
        // The halves reach the beam's ends (its stems are the notes the writing chooses from) and the
        // figure, which may stand past an end over a rest.
        const int ax = std::min(side == 1 ? a.x : a.x - m_headWidth / 2, figure.left - 1);
        const int bx = std::max(side == 1 ? b.x + m_headWidth / 2 : b.x, figure.right + 1);
        p.setLeftHalf({ax, std::min(figure.top, beamY(a.x)), figure.left, std::max(figure.bottom, beamY(a.x))});
        p.setRightHalf({figure.right, std::min(figure.top, beamY(b.x)), bx, std::max(figure.bottom, beamY(b.x))});
        p.groupStems = beams.getStemCount(n);
        p.figured = true;
        p.number = number;
        p.figure = figure;
        p.alongBeam = true;
        candidates.tuplets.push_back(p);
    }
}

bool SpannerLocalizer::besideLetters(const Rect& figure) const {
    const int gap = int(kAlongBeam.letterGap * m_headWidth), height = figure.bottom - figure.top;
    for (int x = figure.left - gap; x < figure.right + gap; ++x) {
        if (x >= figure.left && x < figure.right) x = figure.right;
        if (x < 0 || x >= m_runs.width) continue;
        if (page::blackCountInSpan(figure.top, figure.bottom, page::columnRecordAt(x, m_runs)) >= kAlongBeam.letterInk * height)
            return true;
    }
    return false;
}

bool SpannerLocalizer::tupletFromSlur(const SpannerCandidate& q) {
    if (q.seed.right - q.seed.left > 2 * m_headWidth) return false;
    const int sense = q.shape == kCup ? 1 : -1;
    Rect figure = q.shape == kCup ? Rect{q.seed.left, q.seed.top - 2 * m_staffSpace, q.seed.right, q.seed.top}
                                  : Rect{q.seed.left, q.seed.bottom, q.seed.right, q.seed.bottom + 2 * m_staffSpace};
    const int number = findTupletFigure(figure, sense, true, FigurePlace::OverGroup);
    if (number == 0) return false;
    const int fx = (figure.left + figure.right) / 2, fy = (figure.top + figure.bottom) / 2;
    if (q.shape == kCap ? fy >= top(fx) : fy <= bottom(fx)) return false;
    if (q.box.right - q.box.left > kTuplet.slurMaxLength * m_headWidth) return false;
    const page::LinesAtX lines = page::getStaveLinesAtX(*m_geometry, fx);
    const int quarter = (lines.y[4] - lines.y[0]) / 4;
    const int a = q.seed.left - q.box.left < quarter ? int(kTuplet.slurBracketReach * m_headWidth) : m_headWidth;
    const int b = q.box.right - q.seed.right < quarter ? int(kTuplet.slurBracketReach * m_headWidth) : m_headWidth;
    TupletBracketCandidate p;
    p.direction = sense;
    p.stave = q.stave;
    p.number = number;
    p.fromSlur = true;
    p.setLeftHalf({q.box.left - a, q.box.top, q.seed.left, q.box.bottom});
    p.setRightHalf({q.seed.right, q.box.top, q.box.right + b, q.box.bottom});
    appendBracketUnlessOverlapping(p);
    return true;
}

}  // namespace recognition::signs::spanners
