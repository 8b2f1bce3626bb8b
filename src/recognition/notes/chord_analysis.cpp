// Chord analysis around one stem: which heads hang on it, where, filled or hollow, with how many
// dots and flags.
//
// The staff and ledger line positions beside the stem are found first on a row profile; head-sized
// trial boxes are laid on every line and space along the stem on both sides, each is put through
// the head shape tests, and conflicting acceptances are settled by score (no two heads on one side
// less than two steps apart).
#include <algorithm>
#include <vector>

#include "recognition/common/loc_exc.h"
#include "recognition/common/skipped_items.h"
#include "recognition/notes/stem_record.h"
#include "recognition/page/flag_count.h"
#include "recognition/page/run_primitives.h"

namespace recognition::notes {

using common::CLocExc;
using common::LocExcKind;

int findLedgerLines(const Rect& band, const std::array<int, 5>& ly, std::vector<LinePosition>& out, int capacity,
                    Rect& ledgerBox, const Rect& zone, const StaveMetrics& m) {
    out.clear();
    ledgerBox = Rect{};
    const page::PageRuns& runs = m.runs();
    const int wb = band.width();
    if (wb < 4 || band.height() < 4) return 0;
    const int margin = (ly[4] - ly[0] + 2) / 16;
    const int top = std::max(0, std::min(band.top, ly[0] - margin));
    const int bottom = std::min(runs.height, std::max(band.bottom, ly[4] + margin + 1));
    const Rect rows = page::clipToPage({band.left, top, band.right, bottom}, runs);
    if (rows.isEmpty()) return 0;
    const std::vector<int> R = page::rowCounts(rows, runs);
    const int n = int(R.size());
    if (n == 0) return 0;
    // The profile thinned to peaks: the middle row of a flat top the profile rises to and falls
    // from (or that reaches the band's end). A peak counts when it crosses five sixths of the band,
    // a sixth less where its rows over half the band are fewer than two fifths of the column peak
    // (a thin line). Only rows beyond the stave's outer lines are asked for peaks, a range at a time.
    const int t = m.columnPeak;
    const int half = wb / 2;
    auto runHeightAt = [&](int k) {
        if (R[std::size_t(k)] <= half) return 0;
        int i = k, j = k;
        while (i > 0 && R[std::size_t(i - 1)] > half) --i;
        while (j + 1 < n && R[std::size_t(j + 1)] > half) ++j;
        return j - i + 1;
    };
    const int l = (ly[4] - ly[0] + 2) / 4;
    const int nearD = (3 * l + 2) / 4 - 1, farD = 4 * l / 3 + 1;
    auto bestPeak = [&](int from, int to) {  // page rows [from, to], -1 when none
        from = std::max(from, rows.top), to = std::min(to, rows.bottom - 1);
        int best = -1, value = 0;
        for (int k = from - rows.top; k <= to - rows.top;) {
            const int v = R[std::size_t(k)];
            // A row too short to count even with the bonus, or no longer than the best, is passed.
            if (v <= value || v + (wb + 3) / 6 < (5 * wb + 3) / 6) {
                ++k;
                continue;
            }
            int i = k, j = k;
            while (i > 0 && R[std::size_t(i - 1)] == v) --i;
            while (j + 1 < n && R[std::size_t(j + 1)] == v) ++j;
            const int middle = (i + j) / 2;
            if (i > 0 && R[std::size_t(i - 1)] < v && (j + 1 >= n || R[std::size_t(j + 1)] < v) &&
                middle + rows.top >= from && middle + rows.top <= to) {
                const int bonus = runHeightAt(middle) < (2 * t + 6) / 5 ? (wb + 3) / 6 : 0;
                if (v + bonus >= (5 * wb + 3) / 6) value = v, best = middle + rows.top;
            }
            k = j + 1;
        }
        return best;
    };
    int ledgers = 0;
    auto ledgerFound = [&](int y) {
        if (zone.isEmpty() || y < zone.top || y >= zone.bottom) {
            ++ledgers;
            ledgerBox = ledgerBox.united({band.left, y, band.right, y + 1});
        }
    };
    {
        int mm = ly[0], step = 138;
        for (int w = mm - l; w >= rows.top; w = mm - l, step += 2) {
            const int from = std::max(mm - farD, rows.top), to = std::min(mm - nearD, rows.bottom - 1);
            if (from > to) break;
            const int found = bestPeak(from, to);
            if (found >= 0) {
                w = found;
                ledgerFound(w);
            }
            if (w >= band.top && w < band.bottom) out.push_back({w, step});
            mm = w;
        }
    }
    // Found from the stave outwards, kept top to bottom.
    std::reverse(out.begin(), out.end());
    if (int(out.size()) > capacity) {
        out.resize(std::size_t(capacity));
        return ledgers;
    }
    for (int k = 0; k < 5; ++k) {
        if (ly[std::size_t(k)] > std::min(ly[4] + 2, band.bottom - 1)) break;
        if (ly[std::size_t(k)] < band.top) continue;
        if (int(out.size()) == capacity) return ledgers;
        out.push_back({ly[std::size_t(k)], 136 - 2 * k});
    }
    {
        int mm = ly[4], step = 126;
        for (int w = mm + l; w < rows.bottom; w = mm + l, step -= 2) {
            const int from = std::max(mm + nearD, rows.top), to = std::min(mm + farD, rows.bottom - 1);
            if (from > to) break;
            const int found = bestPeak(from, to);
            if (found >= 0) {
                w = found;
                ledgerFound(w);
            }
            if (w >= band.top && w < band.bottom) {
                if (int(out.size()) == capacity) return ledgers;
                out.push_back({w, step});
            }
            mm = w;
        }
    }
    return ledgers;
}

void StemRecord::addHeadTry(const Rect& box, int step, int side) {
    if (headTryCount >= kMaxHeadTries) throw CLocExc(LocExcKind::NoEmptyNoteTry);
    headTries[std::size_t(headTryCount++)] = {box, side, step};
}

int StemRecord::makeHeadTries(StaveMetrics& m) {
    headTryCount = 0;
    const page::StaveGeometry& g = *m.geometry;
    const int xc = (stemBox.left + 1 + stemBox.right) / 2, xm = (stemBox.left + stemBox.right) / 2;
    const page::LinesAtX lines = page::getStaveLinesAtX(g, xc);
    const std::array<int, 5> ly = lines.y;
    const int headTryWidth = (9 * m.sideHead.mean) / 8;
    const int E0 = (ly[4] - ly[0] + 2) / 4 - 2;
    if (headTryWidth <= 2 || E0 <= 2) return 0;
    const int staveHeight = m.staveHeight, pw = m.pageWidth(), ph = m.pageHeight();
    const int h8 = (staveHeight + 4) / 8;
    const int yTop = std::max(0, stemBox.top - h8), yBot = std::min(stemBox.bottom + h8, ph - 1);
    Rect zone;
    for (int e = 0; e < 2; ++e)
        for (int side = 0; side < 2; ++side) {
            int x, y0, y1;
            if (getEndStrokeRange(e, side, x, y0, y1)) zone = zone.united({stemBox.left, y0, stemBox.right, y1 + 1});
        }
    const Rect leftBand = {std::max(0, xm - (5 * headTryWidth + 2) / 4 + 1), yTop,
                           std::min(xm + (headTryWidth + 2) / 4 - 2, pw - 1), yBot};
    const Rect rightBand = {std::max(0, xm - (headTryWidth + 2) / 4), yTop,
                            std::min(xm + (5 * headTryWidth + 2) / 4, pw - 1), yBot};
    std::vector<LinePosition> lp, rp;
    lp.reserve(32), rp.reserve(32);
    Rect lbox, rbox;
    const int ln = findLedgerLines(leftBand, ly, lp, 32, lbox, zone, m);
    const int rn = findLedgerLines(rightBand, ly, rp, 32, rbox, zone, m);
    const bool useLeft = rn < ln || (rn == ln && rp.size() >= lp.size());
    const std::vector<LinePosition>& pos = useLeft ? lp : rp;
    lineCount = useLeft ? ln : rn;
    linesBox = useLeft ? lbox : rbox;
    if (pos.empty()) return 0;
    int T = yTop, B = yBot;
    if (ends[0].leftCount > 0) T = std::max(T, ends[0].lastYLeft + ends[0].stride / 2);
    if (ends[0].rightCount > 0) T = std::max(T, ends[0].lastYRight + ends[0].stride / 2);
    if (ends[1].leftCount > 0) B = std::min(B, ends[1].lastYLeft + ends[1].stride / 2);
    if (ends[1].rightCount > 0) B = std::min(B, ends[1].lastYRight + ends[1].stride / 2);
    try {
        for (int pass = 0; pass < 2; ++pass) {
            const int bx0 = pass == 0 ? std::max(0, stemBox.left - headTryWidth) : stemBox.right;
            const int bx1 = pass == 0 ? stemBox.left : std::min(stemBox.right + headTryWidth, pw);
            int K = pos[0].step;
            int J = (ly[4] - ly[0]) / 4, E = E0;
            std::size_t j = 0;
            while (j < pos.size() && pos[j].y < T) ++j, K -= 2;
            if (j >= pos.size()) continue;
            const int pj = pos[j].y;
            if (T < pj - 3 * J / 4) {
                const int Jp = j > 0 ? pj - pos[j - 1].y : J;
                const int Ep = j > 0 ? Jp - 2 : E;
                const int c = pj - Jp / 2;
                addHeadTry({bx0, c - Ep / 2, bx1, c - Ep / 2 + Ep}, K + 1, pass);
            }
            int c = pj;
            if (c - J / 4 <= T) {
                K -= 1;
                if (j + 1 < pos.size()) J = pos[j + 1].y - pos[j].y, E = (7 * J + 4) / 8;
                c = pj + J / 2;
            }
            for (;;) {
                if (c >= B - E / 4) break;
                const Rect box = {bx0, c - E / 2, bx1, c - E / 2 + E};
                if (box.bottom >= ph) break;
                addHeadTry(box, K, pass);
                K -= 1;
                if (K % 2 == 0) {
                    if (++j >= pos.size()) break;
                    c = pos[j].y;
                    if (j + 1 < pos.size()) J = pos[j + 1].y - pos[j].y, E = (7 * J + 4) / 8;
                } else {
                    c = pos[j].y + J / 2;
                }
            }
        }
    } catch (const CLocExc& e) {
        common::countSkipped("chord_analysis:makeHeadTries", e);
        // The tries laid so far stay.
    }
    return headTryCount;
}

namespace {

bool testHeadTry(const StemRecord& stem, NoteHeadRecord& h, bool leftOfStem, int step, Rect& box, StaveMetrics& m,
                 HeadTrialMemo* trials) {
    return trials ? trials->testShape(stem, h, leftOfStem, step, box, m)
                  : h.testShape(leftOfStem, step, box, stem.stemBox, m);
}

}  // namespace

int StemRecord::findHeadsFromTries(StaveMetrics& m, HeadTrialMemo* trials) {
    headCount = 0;
    leftHeadCount = rightHeadCount = 0;
    if (makeHeadTries(m) == 0) return 0;
    try {
        for (int i = 0; i < headTryCount; ++i) {
            if (headCount >= 15) throw CLocExc(LocExcKind::NoEmptyNote);
            HeadTry& t = headTries[std::size_t(i)];
            NoteHeadRecord& h = heads[std::size_t(headCount)];
            h.clear();
            Rect box = t.box;
            if (testHeadTry(*this, h, t.side == 0, t.step, box, m, trials)) {
                ++headCount;
                (t.side == 0 ? leftHeadCount : rightHeadCount) += 1;
            } else {
                h.clear();
            }
        }
    } catch (const CLocExc& e) {
        common::countSkipped("chord_analysis:findHeadsFromTries", e);
    }
    if (headCount > 0) {
        chooseHeads(m);
        updateHeadUnions();
    }
    sortHeadsBySide();
    const int staveHeight = m.staveHeight;
    if (stemLength() >= (3 * staveHeight + 2) / 4)
        for (int i = 0; i < headCount; ++i) {
            const NoteHeadRecord& h = heads[std::size_t(i)];
            if (h.filled) m.addSideHeadWidth(h.box.width());
            else m.addHeadWidth(h.box.width());
        }
    return headCount;
}

int StemRecord::findSmallHeads(const StaveMetrics& m, bool beamedOnly, HeadTrialMemo* trials) {
    small = false;
    const StaveMetrics s = common::scaledMetrics(m, kSmallHeadPercent);
    // A stem with nothing at its ends may carry the thinner beams of grace notes: fitted at their
    // size, and given up again with the heads when none of that size stands on it.
    const Rect stemAsFound = stemBox;
    const std::array<StemEnd, 2> endsAsFound = ends;
    const std::array<BeamLine, 2> linesAsFound = beamLines;
    auto giveUp = [&] {
        stemBox = stemAsFound, ends = endsAsFound, beamLines = linesAsFound;
        headCount = leftHeadCount = rightHeadCount = 0;
        return 0;
    };
    const auto beamed = [this] {
        return ends[0].hasStrokes() || ends[1].hasStrokes() || beamLines[0].valid || beamLines[1].valid;
    };
    if (!beamed()) {
        StaveMetrics fit = s;
        fitEndBeamLines(fit);
    }
    if (beamedOnly && !beamed()) return giveUp();
    headCount = 0;
    leftHeadCount = rightHeadCount = 0;
    StaveMetrics tries = s;
    if (makeHeadTries(tries) == 0) return giveUp();
    try {
        for (int i = 0; i < headTryCount; ++i) {
            if (headCount >= 15) throw CLocExc(LocExcKind::NoEmptyNote);
            HeadTry& t = headTries[std::size_t(i)];
            // The try's rows shrink about its step to the small head's height.
            const int centre = (t.box.top + t.box.bottom) / 2;
            const int height = std::max(3, (t.box.height() * kSmallHeadPercent + 50) / 100);
            Rect box = {t.box.left, centre - height / 2, t.box.right, centre - height / 2 + height};
            NoteHeadRecord& h = heads[std::size_t(headCount)];
            h.clear();
            // A head as wide as the stave's own is no small one, whatever the scaled test says.
            // Grace notes are filled heads (eighths and shorter).
            if (testHeadTry(*this, h, t.side == 0, t.step, box, tries, trials) && h.filled &&
                h.box.width() * 100 <= m.sideHead.mean * kSmallHeadMostPercent) {
                ++headCount;
                (t.side == 0 ? leftHeadCount : rightHeadCount) += 1;
            } else {
                h.clear();
            }
        }
    } catch (const CLocExc& e) {
        common::countSkipped("chord_analysis:findSmallHeads", e);
    }
    if (headCount == 0) return giveUp();
    chooseHeads(s);
    updateHeadUnions();
    sortHeadsBySide();
    if (headCount == 0) return giveUp();
    // A grace note's heads stand on the stem's one side at its end, the stem rising clear of them
    // (up: heads left at its foot; down: heads right at its top). A stroke of an accidental or a
    // letter with a blob at its middle is no such figure.
    const bool up = rightHeadCount == 0;
    if (leftHeadCount > 0 && rightHeadCount > 0) return giveUp();
    const int headHeight = heads[0].box.height();
    const int atEnd = up ? stemBox.bottom - headsBox.bottom : headsBox.top - stemBox.top;
    const int clear = up ? headsBox.top - stemBox.top : stemBox.bottom - headsBox.bottom;
    if (std::abs(atEnd) > headHeight || clear < 3 * headHeight / 2) return giveUp();
    // Their beams leave the stem's free end; a line at the heads' end is a ledger line.
    const int freeEnd = up ? 0 : 1;
    if (beamedOnly && !beamLines[std::size_t(freeEnd)].valid && !ends[std::size_t(freeEnd)].hasStrokes())
        return giveUp();
    small = true;
    return headCount;
}

void StemRecord::chooseHeads(const StaveMetrics& m) {
    const int staveHeight = m.staveHeight;
    sortHeadsBySide();
    updateHeadUnions();
    setDirection();
    for (int i = 0; i < headCount; ++i) heads[std::size_t(i)].accepted = false;
    // Same step at a stem end.
    for (int i = 0; i < headCount; ++i)
        for (int j = i + 1; j < headCount && i < headCount;) {
            const NoteHeadRecord& a = heads[std::size_t(i)];
            const NoteHeadRecord& b = heads[std::size_t(j)];
            if (a.step != b.step || (a.filled == b.filled && headCount != 2)) {
                ++j;
                continue;
            }
            const int c = (a.box.top + a.box.bottom) / 2, h = a.box.height();
            int victim = -1;
            if (c < stemBox.top + h) victim = a.leftOfStem ? i : j;
            else if (c > stemBox.bottom - h) victim = !a.leftOfStem ? i : j;
            if (victim < 0) {
                ++j;
                continue;
            }
            removeHead(victim);
            if (victim == i) j = i + 1;
        }
    // A filled head between two hollow ones on one side: the filled ones are misreadings.
    int filledCount = 0;
    for (int i = 0; i < headCount; ++i) filledCount += heads[std::size_t(i)].filled;
    if (filledCount <= headCount - filledCount && headCount > 2)
        for (int k = 2; k < headCount; ++k) {
            const NoteHeadRecord& a = heads[std::size_t(k - 2)];
            const NoteHeadRecord& b = heads[std::size_t(k - 1)];
            const NoteHeadRecord& c = heads[std::size_t(k)];
            if (b.filled && !a.filled && !c.filled && a.leftOfStem == b.leftOfStem && b.leftOfStem == c.leftOfStem &&
                std::abs(a.step - b.step) == 1 && std::abs(b.step - c.step) == 1) {
                dropHeadsByFill(0);
                break;
            }
        }
    filledCount = 0;
    for (int i = 0; i < headCount; ++i) filledCount += heads[std::size_t(i)].filled;
    const bool filledMajority = filledCount * 2 >= headCount;
    // Greedy choice by score.
    std::array<bool, kMaxHeads> picked{};
    for (int round = 0; round < headCount; ++round) {
        int best = -1;
        for (int i = 0; i < headCount; ++i) {
            if (picked[std::size_t(i)]) continue;
            if (best < 0) { best = i; continue; }
            const NoteHeadRecord& a = heads[std::size_t(i)];
            const NoteHeadRecord& b = heads[std::size_t(best)];
            if (std::abs(a.score - b.score) >= 0.001) {
                if (a.score > b.score) best = i;
            } else if (a.filled == b.filled) {
                if (a.filled && (down ? a.step < b.step : a.step > b.step)) best = i;
            } else if (a.filled == filledMajority) {
                best = i;
            }
        }
        picked[std::size_t(best)] = true;
        NoteHeadRecord& p = heads[std::size_t(best)];
        bool ok = true;
        for (int i = 0; i < headCount; ++i) {
            const NoteHeadRecord& o = heads[std::size_t(i)];
            if (i == best || !o.accepted) continue;
            if (o.leftOfStem == p.leftOfStem && std::abs(o.step - p.step) < 2) ok = false;
            if (o.leftOfStem != p.leftOfStem && o.step == p.step && stemLength() < (7 * staveHeight + 2) / 4)
                ok = false;
        }
        p.accepted = ok;
    }
    for (int i = headCount - 1; i >= 0; --i)
        if (!heads[std::size_t(i)].accepted) removeHead(i);
    filled = false;
    for (int i = 0; i < headCount; ++i) filled = filled || heads[std::size_t(i)].filled;
    // A stray hollow head at the end of a mixed chord.
    if (headCount > 1) {
        int hi = 0, lo = 0, nf = 0;
        for (int i = 0; i < headCount; ++i) {
            nf += heads[std::size_t(i)].filled;
            if (heads[std::size_t(i)].step > heads[std::size_t(hi)].step) hi = i;
            if (heads[std::size_t(i)].step < heads[std::size_t(lo)].step) lo = i;
        }
        const NoteHeadRecord& h = heads[std::size_t(hi)];
        const NoteHeadRecord& l = heads[std::size_t(lo)];
        if (nf > 0 && nf < headCount && h.filled && !l.filled && !h.leftOfStem && !l.leftOfStem &&
            stemBox.bottom - l.box.bottom < std::min(2 * l.box.height(), stemLength() / 2))
            removeHead(lo);
    }
    // Of two heads a second apart on either side of one stem the upper always stands right. The
    // other way round they are two voices' heads set aside with their stems together (the upper
    // voice's head left of its up stem, the lower voice's right of its down stem): the head on the
    // far side of this stem, which ends in it, belongs to the other voice's stem. A stem running
    // on past that head is the two stems read as one, and keeps both.
    for (int i = headCount - 1; i >= 0; --i) {
        const NoteHeadRecord& far = heads[std::size_t(i)];
        if (far.leftOfStem != down) continue;
        const int quarterHead = far.box.height() / 4;
        if (down ? stemBox.top < far.box.top + quarterHead : stemBox.bottom > far.box.bottom - quarterHead) continue;
        for (int k = 0; k < headCount; ++k) {
            const NoteHeadRecord& near = heads[std::size_t(k)];
            if (near.leftOfStem == down || (down ? far.step - near.step : near.step - far.step) != 1) continue;
            removeHead(i);
            break;
        }
    }
    sortHeadsBySide();
}

bool StemRecord::isRepeatDot(const Rect& dot, const StaveMetrics& m) {
    if (!m.geometry || m.geometry->pointCount <= 0) return false;
    const std::array<int, 5> ly = page::getStaveLinesAtX(*m.geometry, (dot.left + dot.right) / 2).y;
    const int space = (ly[4] - ly[0]) / 4, cy = (dot.top + dot.bottom) / 2, off = cy - ly[2];
    // Repeat dots stand in the two spaces beside the middle line, one over the other.
    if (4 * std::abs(off) < space || 4 * std::abs(off) > 3 * space) return false;
    const int partnerStep = off < 0 ? 131 : 133;
    for (int k = 0; k < headCount; ++k) {
        const int step = heads[std::size_t(k)].step;
        if (step == partnerStep || step == partnerStep - 1) return false;  // the chord's own dot there
    }
    const int py = 2 * ly[2] - cy, half = (dot.height() + 1) / 2 + 2;
    // Two voices dotted together put their dots either side of the middle line as well: then the
    // partner dot belongs to the other voice's head, standing in the mirrored space in this
    // chord's column.
    const Rect column{headsBox.left, py - space / 4, headsBox.right, py + space / 4 + 1};
    int columnInk = 0;
    for (int y = column.top; y < column.bottom; ++y)
        columnInk += page::blackCountInSpan(column.left, column.right, page::rowRecordAt(y, m.runs()));
    if (3 * columnInk >= column.width() * column.height()) return false;
    std::span<int> rowsBuf = m.getTrBuf(4);
    std::span<int> edgesBuf = m.getTrBuf(5);
    Rect out;
    const int n = std::max(1, std::min(dot.width(), dot.height()) / 2);
    return findSolidBlock({dot.left - 2, py - half, dot.right + 2, py + half}, rowsBuf, edgesBuf, n, dot.width() + 2, 0,
                          out, m.runs()) != 0;
}

void StemRecord::findDots(const StaveMetrics& m) {
    try {
        const int w = filled ? m.sideHead.mean : m.head.mean;
        const int d = w / 5;
        if (d <= 0) return;
        std::span<int> rowsBuf = m.getTrBuf(4);
        std::span<int> edgesBuf = m.getTrBuf(5);
        // Dots right of the heads in rows [top, bottom): how many, and their box.
        auto scan = [&](int top, int bottom, Rect& dots) {
            int x = headsBox.right + d;
            // Dots stand right of a flag that reaches down (or up) to their rows.
            if (flagCount > 0 && flagBox.top < bottom && flagBox.bottom > top) x = std::max(x, flagBox.right + d);
            int found = 0;
            for (int n = 0; n < 3; ++n) {
                Rect out;
                const int last = findSolidBlock({x, top, x + (3 * w) / 2, bottom}, rowsBuf, edgesBuf, d, (3 * w) / 5 + 1,
                                                d, out, m.runs());
                if (last == 0 || !standsFree(out, m.spacing(), m.runs())) break;
                ++found;
                dots = dots.united(out);
                x = last + 1;
            }
            return found;
        };
        int limit = headsBox.top - m.spacing();
        for (int k = 0; k < headCount; ++k) {
            NoteHeadRecord& h = heads[std::size_t(headOrder[std::size_t(k)])];
            const int centre = (h.box.top + h.box.bottom) / 2, hh = h.box.height();
            int top, bottom;
            if (h.step % 2 == 0) {
                // The dot of a head on a line stands in the space above it.
                top = std::max(limit, centre - hh);
                bottom = std::max(limit, centre);
            } else {
                top = h.box.top - (h.step > 134 ? hh / 2 : 0);
                bottom = h.box.bottom + (h.step < 128 ? hh / 2 : 0);
            }
            if (bottom <= top) continue;
            Rect dots;
            int found = scan(top, bottom, dots);
            // A lower voice (stem down) may put it in the space below instead.
            if (found == 0 && down && h.step % 2 == 0) found = scan(std::max(limit, centre), centre + hh, dots);
            if (found == 1 && isRepeatDot(dots, m)) found = 0;
            if (found > 0) {
                h.dotCount = found;
                h.dotsBox = dots;
                limit = dots.bottom;
            }
        }
    } catch (const CLocExc& e) {
        common::countSkipped("chord_analysis:findDots", e);
    }
}

void StemRecord::dropHeadsWithoutLedgers(const StaveMetrics& m) {
    ledgerlessCount = 0;
    if (!m.geometry || headCount == 0) return;
    const int sp = m.spacing();
    if (sp <= 0) return;
    // A head above the stave beyond the first ledger line has that line between it and the stave,
    // across its column; without it the head is no note of this stave (a head of the stave above
    // on a long stem). A head on or against the first line shows it only where the line sticks out
    // on both sides: a chord lying wholly outside the stave (the note of a tempo mark above it) is
    // asked for that, a chord reaching into the stave keeps such a head, as a close cluster hides
    // it. Below the stave lyrics and words are left to the mark and lyric checks. The heads dropped
    // are kept in ledgerlessHeads for the page pass that finds them standing on a chord of the
    // stave; the steps it vouched for (ledgerlessKept) are not asked again.
    const page::PageRuns& runs = m.runs();
    const int xs = (stemBox.left + stemBox.right) / 2;
    const std::array<int, 5> sy = page::getStaveLinesAtX(*m.geometry, xs).y;
    bool inStave = stemBox.bottom > sy[0] && stemBox.top < sy[4];
    for (int i = 0; i < headCount; ++i) {
        const int st = heads[std::size_t(i)].step;
        if (st >= 128 && st <= 136) inStave = true;
    }
    const int tol = std::max(2, sp / 4), overshoot = std::max(2, sp / 5);
    auto ledgerAcross = [&](const NoteHeadRecord& h, int ly, int margin) {
        const int x = (h.box.left + h.box.right) / 2;
        for (int y = std::max(0, ly - tol); y <= ly + tol && y < runs.height; ++y) {
            const page::RunSpan r = page::rowRunAt(x, y, runs);
            if (r.black && r.length() <= 4 * sp && r.start <= h.box.left - margin && r.end >= h.box.right + margin)
                return true;
        }
        return false;
    };
    bool removed = false;
    for (int i = headCount - 1; i >= 0; --i) {
        const NoteHeadRecord& h = heads[std::size_t(i)];
        const bool beyond = h.step >= 140;
        if (h.step <= 137 || (!beyond && inStave)) continue;
        const std::array<int, 5> ly = page::getStaveLinesAtX(*m.geometry, (h.box.left + h.box.right) / 2).y;
        if (ledgerAcross(h, ly[0] - sp, beyond ? -1 : overshoot)) continue;
        const int bit = h.step - 128;
        if (bit < 64 && (ledgerlessKept >> bit & 1u)) continue;
        if (ledgerlessCount < int(ledgerlessHeads.size())) ledgerlessHeads[std::size_t(ledgerlessCount++)] = h;
        removeHead(i), removed = true;
    }
    if (removed) {
        sortHeadsBySide();
        updateHeadUnions();
    }
}

bool StemRecord::analyseChord(StaveMetrics& m, bool hymnalFonts, HeadTrialMemo* trials) {
    if (stemBox.isEmpty())
        throw CLocExc(LocExcKind::BadRect, stemBox.left, stemBox.top, stemBox.right, stemBox.bottom);
    valid = false;
    small = false;
    traceEndStrokes(0, m);
    traceEndStrokes(1, m);
    // Under thin beams only grace notes stand; elsewhere heads of full size come first.
    const bool bare = !ends[0].hasStrokes() && !ends[1].hasStrokes() && !beamLines[0].valid && !beamLines[1].valid;
    if ((!bare || findSmallHeads(m, true, trials) == 0) && findHeadsFromTries(m, trials) == 0 &&
        findSmallHeads(m, false, trials) == 0)
        return false;
    refineHeadBoxes(m, 0);
    dropHeadsWithoutLedgers(m);
    if (headCount == 0) return false;
    setDirection();
    const int a = headsBox.top - stemBox.top, b = stemBox.bottom - headsBox.bottom;
    if ((!down && a <= 0 && b >= 1) || (down && a > 0 && b <= 0)) {
        headCount = 0;
        return false;
    }
    if (filled && !ends[0].hasStrokes() && !ends[1].hasStrokes()) {
        flagBox = Rect{};
        // The flags of small notes are drawn at their size.
        const auto sized = [this](int v) { return small ? (v * kSmallHeadPercent + 50) / 100 : v; };
        const page::FlagMeasures fm{sized(m.staveHeight), m.strokeWidth, sized(m.sideHead.mean)};
        const int count = hymnalFonts ? page::countFlagsByBands(stemBox, !down, flagBox, fm, m.runs())
                                      : page::countFlagsByProfile(stemBox, !down, flagBox, fm, m.runs());
        flagCount = count;
        if (count > 0) {
            flagMark = true;
            if (!down) flagBox.top = stemBox.top;
            else flagBox.bottom = stemBox.bottom;
        }
    }
    // A small note without flag or beam would be a grace quarter, seldom printed and much like
    // the stroke of a sign beside a blob: not taken.
    const std::size_t freeEnd = down ? 1 : 0;
    if (small && flagCount == 0 && !ends[freeEnd].hasStrokes() && !beamLines[freeEnd].valid) {
        headCount = 0;
        return false;
    }
    findDots(m);
    updateChordBox(true);
    valid = true;
    return true;
}

}  // namespace recognition::notes
