#include "recognition/signs/localizer/inter_stave_scanner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <span>

#include "recognition/common/skipped_items.h"
#include "recognition/notes/note_head_finder.h"
#include "recognition/notes/rest_classifier.h"
#include "recognition/page/run_primitives.h"
#include "recognition/page/wavy_stroke.h"
#include "recognition/signs/localizer/stemless_chord_table.h"
#include "recognition/signs/signatures/clef_recognition.h"

namespace recognition::signs {

namespace {

// Calls f(start, end) for each run [start, end) of entries above c; each ends at the first later
// entry below c or at the profile's end.
template <typename F>
void forEachRun(std::span<const int> p, int c, F&& f) {
    const int n = int(p.size());
    for (int i = 0; i < n;) {
        if (p[std::size_t(i)] <= c) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < n && p[std::size_t(j)] >= c) ++j;
        f(i, j);
        i = j;
    }
}

// The row (Rows) or column counts of r in `buffer`, which keeps its memory from split to split; no
// counts where r is empty or reaches off the page.
template <bool Rows>
std::span<const int> countsOf(const Rect& r, const page::PageRuns& runs, std::vector<int>& buffer) {
    if (r.isEmpty() || r.left < 0 || r.top < 0 || r.right > runs.width || r.bottom > runs.height) return {};
    buffer.resize(std::size_t(Rows ? r.height() : r.width()));
    if (Rows)
        page::horizontalProjection(r, buffer, runs);
    else
        page::verticalProjection(r, buffer, runs);
    return buffer;
}

bool cornerInside(const Rect& a, const Rect& b) {  // a corner of a inside b, bounds included
    auto in = [&](int x, int y) { return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom; };
    return in(a.left, a.top) || in(a.right, a.top) || in(a.left, a.bottom) || in(a.right, a.bottom);
}

bool inside(const Rect& a, const Rect& b) {  // a lies inside b
    return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
}

Rect unite(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

struct StaveBand {
    int top = 0, bottom = 0, left = 0, right = 0, height = 0;
};

StaveBand bandOf(const page::StaveGeometry& g) {
    StaveBand b;
    const page::SamplePoint& first = g.firstPoint();
    const page::SamplePoint& last = g.lastPoint();
    b.top = std::min(first.y[0], last.y[0]);
    b.bottom = std::max(first.y[4], last.y[4]);
    b.left = g.leftX;
    b.right = g.rightX;
    b.height = first.y[4] - first.y[0];
    return b;
}

constexpr std::uint32_t kRestColours[8] = {0, 0, 0xD00000, 0xD06000, 0x00A000, 0x0060FF, 0x9000D0, 0xD000A0};
constexpr std::uint32_t kHeadColour = 0x00B0B0;
constexpr std::uint32_t kStrokeColour = 0x808000;
constexpr std::uint32_t kBoxColour = 0xB0B0FF;

}  // namespace

InterStaveScanner::InterStaveScanner(PageLocalizer& localizer, const page::StaveSystemList& staves,
                                     const page::PageRuns& runs, StemlessChordTable* heads)
    : m_localizer(localizer), m_staves(staves), m_runs(runs), m_heads(heads) {
    m_boxes.reserve(1000);
}

InterStaveScanner::~InterStaveScanner() = default;

void InterStaveScanner::addBox(const Rect& box) {
    Rect r = box;
    // Boxes whose corners can meet overlap with their bounds included; on a page almost every box
    // is far from the new one, and one test of the bounds turns it down cheaply. Only exact for
    // boxes not turned inside out, which the splits never make.
    m_properBoxes = m_properBoxes && r.left <= r.right && r.top <= r.bottom;
    if (!m_properBoxes) {
        m_indexedBoxes = kNoBoxIndex;
        // The union can meet further boxes; merge until it meets none.
        for (bool merged = true; merged;) {
            merged = false;
            for (int i = int(m_boxes.size()) - 1; i >= 0; --i) {
                const Rect& b = m_boxes[std::size_t(i)].box;
                if (cornerInside(r, b) || cornerInside(b, r)) {
                    r = unite(r, b);
                    m_boxes[std::size_t(i)] = m_boxes.back();
                    m_boxes.pop_back();
                    merged = true;
                    break;
                }
            }
        }
        m_boxes.push_back({r, false});
        return;
    }
    // The boxes are found through the cells they cover. The merge order is the one of a walk
    // from the last box down: each time the highest-index box that meets the union goes, its
    // place taken by the last box.
    if (m_indexedBoxes != m_boxes.size()) indexBoxes();
    for (;;) {
        int found = -1;
        forEachCell(r, [&](std::vector<std::uint32_t>& cell) {
            for (const std::uint32_t j : cell) {
                if (int(j) <= found) continue;
                const Rect& b = m_boxes[j].box;
                if ((b.left > r.right) | (r.left > b.right) | (b.top > r.bottom) | (r.top > b.bottom)) continue;
                if (cornerInside(r, b) || cornerInside(b, r)) found = int(j);
            }
        });
        if (found < 0) break;
        const std::uint32_t i = std::uint32_t(found), last = std::uint32_t(m_boxes.size() - 1);
        r = unite(r, m_boxes[i].box);
        forEachCell(m_boxes[i].box, [&](std::vector<std::uint32_t>& cell) {
            auto at = std::find(cell.begin(), cell.end(), i);
            *at = cell.back();
            cell.pop_back();
        });
        if (i != last) {
            forEachCell(m_boxes[last].box, [&](std::vector<std::uint32_t>& cell) { *std::find(cell.begin(), cell.end(), last) = i; });
            m_boxes[i] = m_boxes[last];
        }
        m_boxes.pop_back();
    }
    m_boxes.push_back({r, false});
    const std::uint32_t added = std::uint32_t(m_boxes.size() - 1);
    forEachCell(r, [&](std::vector<std::uint32_t>& cell) { cell.push_back(added); });
    m_indexedBoxes = m_boxes.size();
}

template <typename F>
void InterStaveScanner::forEachCell(const Rect& r, F&& f) {
    // Clamping keeps every pair of boxes that share a point in a shared cell.
    auto cell = [](int v, int count) { return std::clamp(v / kBoxCell, 0, count - 1); };
    const int c0 = cell(r.left, m_cellColumns), c1 = cell(r.right, m_cellColumns);
    const int r0 = cell(r.top, m_cellRows), r1 = cell(r.bottom, m_cellRows);
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x) f(m_boxCells[std::size_t(y * m_cellColumns + x)]);
}

void InterStaveScanner::indexBoxes() {
    m_cellColumns = std::max(1, (m_runs.width + kBoxCell - 1) / kBoxCell);
    m_cellRows = std::max(1, (m_runs.height + kBoxCell - 1) / kBoxCell);
    m_boxCells.assign(std::size_t(m_cellColumns) * std::size_t(m_cellRows), {});
    for (std::uint32_t j = 0; j < m_boxes.size(); ++j)
        forEachCell(m_boxes[j].box, [&](std::vector<std::uint32_t>& cell) { cell.push_back(j); });
    m_indexedBoxes = m_boxes.size();
}

void InterStaveScanner::splitBoxRows(const Rect& r) {
    forEachRun(countsOf<true>(r, m_runs, m_boxRowCounts), 1,
               [&](int start, int end) { addBox({r.left, r.top + start, r.right, r.top + end}); });
}

void InterStaveScanner::splitColumns(const Rect& r) {
    const std::span<const int> cols = countsOf<false>(r, m_runs, m_columnCounts);
    if (cols.empty()) return;
    const int v = *std::min_element(cols.begin(), cols.end());
    forEachRun(cols, v + 2, [&](int start, int end) { splitBoxRows({r.left + start, r.top, r.left + end, r.bottom}); });
}

void InterStaveScanner::splitRows(const Rect& r) {
    if (m_splitsBeforeFailure >= 0 && m_splitsBeforeFailure-- == 0) throw std::bad_alloc();
    forEachRun(countsOf<true>(r, m_runs, m_rowCounts), 1,
               [&](int start, int end) { splitColumns({r.left, r.top + start, r.right, r.top + end}); });
}

void InterStaveScanner::scanBand(const Rect& bandIn, int maxWidth) {
    const Rect band = page::clipToPage(bandIn, m_runs);
    if (band.isEmpty()) return;
    std::vector<int>& d = m_bandCounts;
    const int n = int(countsOf<false>(band, m_runs, d).size());
    if (n == 0) return;
    for (int i = 0; i + 1 < n; ++i) d[std::size_t(i)] = d[std::size_t(i + 1)] - d[std::size_t(i)];
    d[std::size_t(n - 1)] = 0;
    // Whole rises into the first entry of a rising run, whole falls into the last of a falling run.
    for (int i = 0; i < n;) {
        const int sign = d[std::size_t(i)] > 0 ? 1 : d[std::size_t(i)] < 0 ? -1 : 0;
        if (sign == 0) {
            ++i;
            continue;
        }
        int j = i, sum = 0;
        while (j < n && (sign > 0 ? d[std::size_t(j)] > 0 : d[std::size_t(j)] < 0)) sum += d[std::size_t(j)], d[std::size_t(j++)] = 0;
        d[std::size_t(sign > 0 ? i : j - 1)] = sum;
        i = j;
    }
    const int m = std::max(2, maxWidth);
    for (int b = 0; b < n;) {
        if (d[std::size_t(b)] <= 3) {
            ++b;
            continue;
        }
        int sum = d[std::size_t(b)], e = b, best = 1 << 30;
        for (int i = b + 1; i < n && i < b + m; ++i) {
            sum += d[std::size_t(i)];
            if (d[std::size_t(i)] < 0 && std::abs(sum) < best) best = std::abs(sum), e = i;
        }
        // The ink lies in the columns after the rise up to the column of the fall.
        if (e - b > 1) splitRows({band.left + b, band.top, std::min(band.right, band.left + e + 2), band.bottom});
        b = (b + e) / 2 + 2;
    }
}

void InterStaveScanner::scan() {
    try {
        scanBands();
        classify();
    } catch (const std::bad_alloc&) {
        m_failed = true;
        m_rests.reset();
        m_finder.reset();
    }
}

void InterStaveScanner::scanBands() {
    const int staves = m_staves.count();
    if (staves == 0) return;
    for (int b = 0; b <= 2 * staves; ++b) {
        if (b % 2 == 1) {
            if (!(m_flags & kScanStaveBands)) continue;
            const StaveBand s = bandOf(m_staves[b / 2]);
            scanBand({s.left, std::max(0, s.top - s.height / 2), s.right, s.bottom + s.height / 2}, s.height / 2);
        } else if (m_flags & kScanGapBands) {
            if (b == 0) {
                const StaveBand s = bandOf(m_staves[0]);
                scanBand({s.left, 0, s.right, s.top}, s.height / 2);
            } else if (b == 2 * staves) {
                const StaveBand s = bandOf(m_staves[staves - 1]);
                scanBand({s.left, s.bottom, s.right, m_runs.height}, s.height / 2);
            } else {
                const StaveBand above = bandOf(m_staves[b / 2 - 1]), below = bandOf(m_staves[b / 2]);
                const int top = std::min(m_staves[b / 2 - 1].firstPoint().y[4], m_staves[b / 2 - 1].lastPoint().y[4]);
                const int bottom = std::max(m_staves[b / 2].firstPoint().y[0], m_staves[b / 2].lastPoint().y[0]);
                scanBand({std::min(above.left, below.left), std::max(0, top), std::max(above.right, below.right), bottom},
                         (above.height + below.height) / 4);
            }
        }
    }
}

int InterStaveScanner::staveOfBox(const Rect& box) const {
    const int mid = (box.top + box.bottom) / 2;
    auto distance = [&](int k) {
        const page::StaveGeometry& g = m_staves[k];
        const int c = (g.firstPoint().y[0] + g.firstPoint().y[4] + g.lastPoint().y[0] + g.lastPoint().y[4]) / 4;
        return std::abs(mid - c);
    };
    int k = 0;
    while (k + 1 < m_staves.count() && distance(k + 1) < distance(k)) ++k;
    return k;
}

StaveParams* InterStaveScanner::staveRecord(int k) {
    StaveParams& s = m_localizer.getStave(k);
    if (!s.metrics.initialised) {
        const page::StaveGeometry& g = m_staves[k];
        const int h = g.pointCount > 0 ? g.firstPoint().y[4] - g.firstPoint().y[0] : 4 * g.spacing;
        try {
            common::initStaveMetrics(s.metrics, g, m_runs, common::initialSideHeadWidth(h), common::initialHeadWidth(h), false);
        } catch (const common::CLocExc& e) {
            common::countSkipped("inter_stave_scanner:staveRecord", e);
            ++m_changes;
            // Half-set measures (no slope) still serve the finder.
        }
    }
    return &s;
}

bool InterStaveScanner::readByChords(const Rect& box, int k, bool asHead) const {
    // The gap between a head and its stem, and the stem's own width uncertainty (pixels).
    constexpr int kStemGap = 2;
    auto overlapsMostly = [](const Rect& a, const Rect& b) {
        const Rect c = a.intersected(b);
        if (c.isEmpty()) return false;
        const long area = long(c.width()) * c.height();
        return 2 * area > std::min(long(a.width()) * a.height(), long(b.width()) * b.height());
    };
    for (int i = std::max(0, k - 1); i <= k + 1 && i < kMaxStaveSlots; ++i) {
        StaveParams* s = m_localizer.staveAt(i);
        if (!s) continue;
        for (int n = 0; n < s->stemCount(); ++n) {
            const notes::StemRecord& st = s->getStem(n);
            if (!st.valid) continue;
            Rect stem{st.stemBox.left, st.stemBox.top, st.stemBox.right + 1, st.stemBox.bottom};
            bool onItsSide = true;
            if (asHead) {
                // A head hangs on the left of an up stem and on the right of a down stem; a head
                // on the other side is a neighbour's (a whole note beside a half note).
                const int cx = (box.left + box.right) / 2, stemX = (stem.left + stem.right) / 2;
                onItsSide = st.down ? cx >= stemX : cx <= stemX;
                stem.left -= kStemGap, stem.right += kStemGap;
            }
            if (onItsSide && !box.intersected(stem).isEmpty()) return true;
            for (int h = 0; h < st.headCount; ++h)
                if (overlapsMostly(box, st.heads[std::size_t(h)].box)) return true;
        }
    }
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    for (const notes::BeamRecord& b : m_localizer.beams.beams()) {
        const notes::BeamLine& l = b.line;
        if (!l.valid || cx < l.x0 || cx > l.x1) continue;
        // The stack runs from the traced edge towards the heads, as deep as the most strokes a
        // stem of the group counts at its end (a thirty-second's stub lies two beams beyond a
        // group's one full beam); a partial beam lies one beam further at most, on either side as
        // the edge may be the stack's top or bottom.
        int depth = std::max(1, l.beamCount);
        for (int n = 0; n < b.stemCount; ++n) {
            const notes::StemRef& r = b.stems[std::size_t(n)];
            StaveParams* s = m_localizer.staveAt(r.stave);
            if (!s || r.stem < 0 || r.stem >= s->stemCount()) continue;
            const notes::StemEnd& end = s->getStem(r.stem).ends[std::size_t(r.side & 1)];
            depth = std::max({depth, end.leftCount, end.rightCount});
        }
        const int reach = (depth + 1) * std::max(1, std::abs(l.thickness));
        const int y = l.yAt(cx);
        if (cy >= y - reach && cy <= y + reach) return true;
    }
    return false;
}

namespace {

// Whether no row between `above` and `below` is white from `left` to `right`: the piece above was
// cut off by a line crossing the sign (or hangs on its stroke), not set apart by white as another
// sign.
bool noWhiteRowBetween(const Rect& above, const Rect& below, int left, int right, const page::PageRuns& runs) {
    for (int y = above.bottom; y < below.top; ++y) {
        int s = left, e = 0;
        if (page::nextRowRun(s, e, y, runs) != page::kBlackRun && e >= right) return false;
    }
    return true;
}

}  // namespace

bool InterStaveScanner::classifyBox(Rect& box) {
    if (m_staves.count() == 0) return false;
    const int k = staveOfBox(box);
    if (k < int(m_signatureEnds.size()) && (box.left + box.right) / 2 < m_signatureEnds[std::size_t(k)]) return false;
    // Ink of a recognised clef, key or time (a change at a bar line) is neither rest nor head.
    {
        const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        auto inside = [&](const Rect& r) { return cx >= r.left && cx <= r.right && cy >= r.top && cy <= r.bottom; };
        for (const common::ClefItem& c : m_localizer.clefs.items())
            if (inside(c.rect)) return false;
        for (const common::KeySignatureItem& k : m_localizer.keySignatures.items())
            for (int a = 0; a < k.count; ++a)
                if (inside(k.accidentals[std::size_t(a)])) return false;
        for (const common::TimeSignatureItem& t : m_localizer.timeSignatures.items())
            for (int a = 0; a < t.count; ++a)
                if (inside(t.rects[std::size_t(a)])) return false;
    }
    if (m_rests) {
        int code = 0, score = 0, lastCode = 0, lastScore = 0;
        Rect b = box, last;
        int merged = -1;
        while (true) {
            Rect trial = b;
            if (!m_rests->classify(trial, k, code, score)) break;
            last = trial;
            lastCode = code, lastScore = score;
            if (merged >= 0) m_boxes[std::size_t(merged)].consumed = true, ++m_changes;
            merged = -1;
            if (code < notes::kEighthRest) break;
            // A flagged rest whose top hook was cut into a box of its own by a line crossing it
            // takes it back; a sign set clear above it by white (a fermata's dot) stays apart.
            const int h = last.height(), w = last.width();
            for (std::size_t i = 0; i < m_boxes.size(); ++i) {
                const ScanBox& o = m_boxes[i];
                if (o.consumed || o.box.bottom > last.top || last.top - o.box.bottom >= h / 2) continue;
                if (o.box.left < last.left - w / 2 || o.box.right > last.right + w / 2) continue;
                if (!noWhiteRowBetween(o.box, last, last.left - w / 2, last.right + w / 2, m_runs)) continue;
                merged = int(i);
                break;
            }
            if (merged < 0) break;
            b = unite(last, m_boxes[std::size_t(merged)].box);
        }
        if (lastCode != 0 && !readByChords(last, k, false)) {
            box = last;
            try {
                m_localizer.getStave(k);
                m_localizer.rests.addRest(k, box, lastCode);
            } catch (const common::CLocExc& e) {
                common::countSkipped("inter_stave_scanner:classifyBox", e);
            }
            m_findings.push_back({ScanFinding::Kind::Rest, k, box, lastCode, lastScore});
            return true;
        }
    }
    if (m_finder) {
        StaveParams* stave = staveRecord(k);
        // A whole note's outline spans a space or two; a side that runs the stave's height is a
        // bar line, and the space between the two thick lines of a repeat sign is no head.
        const int tall = stave->metrics.staveHeight * 9 / 10;
        auto onBarLine = [&](const Rect& head) {
            const int cy = (head.top + head.bottom) / 2;
            for (int x : {head.left, head.left + 1, head.right - 2, head.right - 1}) {
                const page::RunSpan run = page::columnRunAt(x, cy, m_runs);
                if (run.black && run.length() >= tall) return true;
            }
            return false;
        };
        // A turn is two loops joined at its middle, and either loop passes for a whole note's
        // outline; a head's own ink stops at its sides, where a ledger line runs on only as a thin
        // line. Ink beside the head over half its height, half a space out and in the same mark,
        // is the turn's other loop, unless another head found there is that ink.
        std::vector<Rect> found;
        auto runsOnSideways = [&](const Rect& head) {
            const int reach = std::max(1, stave->metrics.spacing() / 2);
            for (int x : {head.right - 1 + reach, head.left - reach}) {
                if (x < box.left || x >= box.right) continue;
                if (std::any_of(found.begin(), found.end(), [&](const Rect& o) {
                        return o != head && x >= o.left && x < o.right && o.top < head.bottom && o.bottom > head.top;
                    }))
                    continue;
                const int ink = page::blackCountInSpan(head.top, head.bottom, page::columnRecordAt(x, m_runs));
                if (2 * ink >= head.height()) return true;
            }
            return false;
        };
        if (m_finder->findHeads(box, k, stave->metrics)) {
            for (int i = 0; i < m_finder->headCount(); ++i) found.push_back(m_finder->headBox(i));
        }
        if (!found.empty() && m_finder->dropHeads([&](const Rect& head) {
                return readByChords(head, k, true) || onBarLine(head) || runsOnSideways(head);
            }) > 0) {
            // A clef changed inside a measure stands on its own, without a stem, and its bowl or
            // its body passes for a whole note: the clef's shape decides.
            for (int i = 0; i < m_finder->headCount(); ++i)
                if (fileClefAt(m_finder->headBox(i), k)) return true;
            try {
                if (m_heads) m_heads->addFoundHeads(k, *m_finder);
            } catch (const common::CLocExc& e) {
                common::countSkipped("inter_stave_scanner:classifyBox", e);
            }
            // A head found again in a pair of boxes is reported once, as the chord table keeps it once.
            for (int i = 0; i < m_finder->headCount(); ++i) {
                const Rect& hb = m_finder->headBox(i);
                const bool known = std::any_of(m_findings.begin(), m_findings.end(), [&](const ScanFinding& f) {
                    return f.kind == ScanFinding::Kind::Heads && f.stave == k && f.code == m_finder->headStep(i) &&
                           !f.box.intersected(hb).isEmpty();
                });
                if (!known) m_findings.push_back({ScanFinding::Kind::Heads, k, hb, m_finder->headStep(i), 0});
            }
            return true;
        }
    }
    if (m_flags & kScanStrokes) {
        StaveParams* stave = staveRecord(k);
        Rect stroke = box;
        const int quarter = std::max(1, stave->metrics.staveHeight / 4);
        if (page::isWavyStroke(stroke, m_runs.width, quarter, m_runs)) {
            m_localizer.arpeggios.addStroke(stroke, k, m_staves);
            m_findings.push_back({ScanFinding::Kind::Stroke, k, box, 0, 0});
            return true;
        }
    }
    if ((m_flags & kScanDynamics) && m_marks && m_marks->analyse(box, k)) {
        m_findings.push_back({ScanFinding::Kind::Mark, k, box, 0, 0});
        return true;
    }
    // Ink no recogniser took that is as tall as most of the stave and a clef's width may be a
    // clef changed inside a measure (a treble clef's stroke passes for none of the above).
    if (m_finder) {
        const int h = std::max(1, staveRecord(k)->metrics.staveHeight);
        if (4 * box.height() >= 3 * h && 4 * box.width() >= h && box.width() <= h && fileClefAt(box, k)) return true;
    }
    return false;
}

bool InterStaveScanner::fileClefAt(const Rect& head, int k) {
    const page::StaveGeometry& g = m_staves[k];
    const int cx = (head.left + head.right) / 2, cy = (head.top + head.bottom) / 2;
    const std::array<int, 5> L = linesAt(g, cx);
    const int staveHeight = L[4] - L[0];
    // A clef lies within the stave's lines; a whole note above or below it is no clef.
    if (staveHeight <= 0 || cy < L[0] || cy > L[4]) return false;
    for (const common::ClefItem& c : m_localizer.clefs.items())
        if (c.stave == k && cx >= c.rect.left && cx <= c.rect.right) return false;
    // The head is a part of the clef: its bowl (treble), its body (bass) or a bow (C clef); the
    // widest of them is about three quarters of the stave height.
    const Rect zone{std::max(0, head.left - 3 * staveHeight / 4), L[0],
                    std::min(m_runs.width - 1, head.right + 3 * staveHeight / 4), L[4]};
    const SignPage page{m_runs, std::max(1, m_runs.units.unitSmall)};
    auto [it, fresh] = m_zoneClefs.try_emplace({k, {zone.left, zone.top, zone.right, zone.bottom}});
    if (fresh) it->second = matchClefsInZone(zone, g, page, &m_clefRatings);
    for (const ClefMatch& m : it->second) {
        if (cx < m.box.left || cx > m.box.right || cy < m.box.top || cy > m.box.bottom) continue;
        m_localizer.clefs.addClef(k, m.box, m.code);
        m_findings.push_back({ScanFinding::Kind::Clef, k, m.box, m.code, int(m.score * 100)});
        return true;
    }
    return false;
}

bool InterStaveScanner::tryClassifyBox(Rect& box) {
    // A stave record that cannot be made costs the box, not the scan.
    const int heads = m_finder ? m_finder->meanCount() : 0;
    bool taken = false;
    try {
        taken = classifyBox(box);
    } catch (const common::CLocExc& e) {
        common::countSkipped("inter_stave_scanner:tryClassifyBox", e);
        ++m_changes;
    }
    // The finder's mean head size shapes its later cells.
    if (taken || (m_finder && m_finder->meanCount() != heads)) ++m_changes;
    return taken;
}

void InterStaveScanner::pairStep(int limit) {
    const std::size_t n = m_boxes.size();
    if (n < 2) return;
    // A union at most `limit` wide needs the second box's left edge within [a.right - limit,
    // a.left + limit] of the first box a: the boxes sorted by left edge give those few, which are
    // then taken in index order as the all-pairs walk took them. A box whose right edge lies left
    // of its left edge escapes the upper bound and is always taken. The boxes stay where they are
    // during the walk, so a pair whose union is too tall or that nests is passed over before the
    // sort: the window spans every stave of the page, and most of it lies too far up or down.
    std::vector<std::uint32_t> byLeft, inverted;
    byLeft.reserve(n);
    for (std::size_t j = 0; j < n; ++j) (m_boxes[j].box.right < m_boxes[j].box.left ? inverted : byLeft).push_back(std::uint32_t(j));
    std::stable_sort(byLeft.begin(), byLeft.end(),
                     [&](std::uint32_t p, std::uint32_t q) { return m_boxes[p].box.left < m_boxes[q].box.left; });
    std::vector<int> lefts(byLeft.size());
    for (std::size_t k = 0; k < byLeft.size(); ++k) lefts[k] = m_boxes[byLeft[k]].box.left;
    std::vector<std::uint32_t> near;
    const bool memo = !(m_flags & kScanDynamics) || !m_marks;
    std::set<std::array<int, 4>> refused;
    std::uint64_t refusedAt = m_changes;
    for (std::size_t i = 0; i < n; ++i) {
        if (m_boxes[i].consumed) continue;
        const Rect first = m_boxes[i].box;
        near.clear();
        const auto lo = std::lower_bound(lefts.begin(), lefts.end(), first.right - limit);
        const auto hi = std::upper_bound(lo, lefts.end(), first.left + limit);
        auto pairs = [&](std::uint32_t j) {
            const Rect& b = m_boxes[j].box;
            if (j <= i || inside(first, b) || inside(b, first)) return false;
            const Rect u = unite(first, b);
            return u.width() <= limit && u.height() <= limit && !u.isEmpty();
        };
        for (auto k = lo; k != hi; ++k)
            if (const std::uint32_t j = byLeft[std::size_t(k - lefts.begin())]; pairs(j)) near.push_back(j);
        for (const std::uint32_t j : inverted)
            if (pairs(j)) near.push_back(j);
        std::sort(near.begin(), near.end());
        for (const std::uint32_t j : near) {
            if (m_boxes[i].consumed) break;
            if (m_boxes[j].consumed) continue;
            Rect u = unite(first, m_boxes[j].box);
            const Rect v = u;
            // Pairs of a run of small pieces make the same union again and again. A union turned
            // down while nothing the recognisers read has changed is turned down again; the mark
            // analyser keeps its own state and is asked every time.
            if (m_changes != refusedAt) refused.clear(), refusedAt = m_changes;
            const std::array<int, 4> key{u.left, u.top, u.right, u.bottom};
            if (memo && refused.contains(key)) continue;
            if (!tryClassifyBox(u)) {
                if (memo && m_changes == refusedAt) refused.insert(key);
                continue;
            }
            m_boxes[i].consumed = m_boxes[j].consumed = true;
            for (ScanBox& o : m_boxes)
                if (inside(o.box, u) || inside(o.box, v)) o.consumed = true;
        }
    }
}

// A music font, or print thickened by a scan, that differs from what the rest classifier expects
// shows the same nearly fitting rest again and again on a page; the classifier keeps those
// candidates, and the ones the page confirms are rests unless a chord already reads their ink.
void InterStaveScanner::acceptRestVariants() {
    for (const notes::RestCandidate& c : m_rests->confirmedRestVariants()) {
        if (c.tag < 0 || std::size_t(c.tag) >= m_boxes.size() || m_boxes[std::size_t(c.tag)].consumed) continue;
        if (readByChords(c.box, c.stave, false)) continue;
        try {
            m_localizer.getStave(c.stave);
            m_localizer.rests.addRest(c.stave, c.box, c.code);
        } catch (const common::CLocExc& e) {
            common::countSkipped("inter_stave_scanner:acceptRestVariants", e);
        }
        m_findings.push_back({ScanFinding::Kind::Rest, c.stave, c.box, c.code, c.score});
        m_boxes[std::size_t(c.tag)].consumed = true;
    }
}

void InterStaveScanner::classify() {
    const int staves = m_staves.count();
    if (staves == 0) return;
    if (m_flags & kScanRests) m_rests = std::make_unique<notes::RestClassifier>(m_staves, m_runs);
    if (m_flags & kScanNoteHeads) m_finder = std::make_unique<notes::NoteHeadFinder>(m_staves, m_runs);
    int sum = 0;
    for (const page::StaveGeometry& g : m_staves.staves) sum += g.spacing;
    const int a = sum / staves;
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i].consumed) continue;
        Rect b = m_boxes[i].box;
        if (b.isEmpty()) continue;
        if (m_rests) m_rests->setTag(int(i));
        if (tryClassifyBox(b)) m_boxes[i].consumed = true;
    }
    if (m_rests) {
        m_rests->setTag(-1);
        acceptRestVariants();
    }
    if (m_flags & kScanPairs) {
        std::erase_if(m_boxes, [](const ScanBox& b) { return b.consumed; });
        pairStep(4 * a);
    }
    m_rests.reset();
    m_finder.reset();
}

InterStaveResult localizeInterStaveSymbols(PageLocalizer& localizer, const page::StaveSystemList& staves,
                                           const page::PageRuns& runs, page::StageTrace* trace,
                                           std::vector<int> signatureEnds, bool bowingMarks) {
    InterStaveResult result;
    // Every stave has its record before the table counts them, so heads of a stave the chord
    // pass left without stems still find their chord array.
    for (int i = 0; i < staves.count() && i < kMaxStaveSlots; ++i) {
        try {
            StaveParams& s = localizer.getStave(i);
            if (!s.metrics.initialised) {
                const page::StaveGeometry& g = staves[i];
                const int h = g.pointCount > 0 ? g.firstPoint().y[4] - g.firstPoint().y[0] : 4 * g.spacing;
                common::initStaveMetrics(s.metrics, g, runs, common::initialSideHeadWidth(h), common::initialHeadWidth(h), false);
            }
        } catch (const common::CLocExc& e) {
            common::countSkipped("inter_stave_scanner:localizeInterStaveSymbols", e);
        }
    }
    StemlessChordTable table(localizer);
    table.findMarks = [bowingMarks](notes::StemRecord& chord, StaveParams& stave) {
        chord.findMarks(stave.metrics, bowingMarks);
    };
    {
        InterStaveScanner scanner(localizer, staves, runs, &table);
        scanner.setFlags(kLocalizerScan);
        scanner.setSignatureEnds(std::move(signatureEnds));
        scanner.scan();
        result.boxes = int(scanner.boxes().size());
        result.findings = scanner.findings();
        if (trace) {
            std::vector<page::TraceMark> marks;
            for (const ScanBox& b : scanner.boxes())
                marks.push_back({page::TraceMark::Shape::Box, b.box.left, b.box.top, b.box.right, b.box.bottom, kBoxColour});
            trace->marks("interstave_boxes", std::move(marks));
        }
    }
    table.completeChords();
    localizer.rests.sort();
    for (const ScanFinding& f : result.findings) {
        if (f.kind == ScanFinding::Kind::Rest) ++result.rests;
        if (f.kind == ScanFinding::Kind::Heads) ++result.heads;
        if (f.kind == ScanFinding::Kind::Stroke) ++result.strokes;
    }
    if (trace) {
        using Shape = page::TraceMark::Shape;
        std::vector<page::TraceMark> marks;
        for (const ScanFinding& f : result.findings) {
            const Rect& r = f.box;
            if (f.kind == ScanFinding::Kind::Rest) {
                marks.push_back({Shape::Box, r.left, r.top, r.right, r.bottom, kRestColours[f.code & 7]});
                // The code as that many dots under the rest.
                for (int i = 0; i < f.code; ++i) marks.push_back({Shape::Dot, r.left + 8 * i, r.bottom + 6, 0, 0, kRestColours[f.code & 7]});
            } else {
                marks.push_back({Shape::Box, r.left, r.top, r.right, r.bottom, f.kind == ScanFinding::Kind::Heads ? kHeadColour : kStrokeColour});
            }
        }
        trace->marks("rests_and_whole_notes", std::move(marks));
        trace->text("rests_and_whole_notes", dump(result) + dump(table));
    }
    return result;
}

namespace {
int countKind(const InterStaveResult& r, ScanFinding::Kind kind, int first, int count) {
    int n = 0;
    for (const ScanFinding& f : r.findings)
        if (f.kind == kind && f.stave >= first && f.stave < first + count) ++n;
    return n;
}
}  // namespace

int countRests(const InterStaveResult& r, int first, int count) {
    return countKind(r, ScanFinding::Kind::Rest, first, count);
}
int countStemlessHeads(const InterStaveResult& r, int first, int count) {
    return countKind(r, ScanFinding::Kind::Heads, first, count);
}

std::string dump(const ScanFinding& f) {
    const Rect& r = f.box;
    std::string out = "stave " + std::to_string(f.stave) + " ";
    switch (f.kind) {
    case ScanFinding::Kind::Rest:
        out += "rest " + notes::restName(f.code) + " code " + std::to_string(f.code) + " score " + std::to_string(f.score);
        break;
    case ScanFinding::Kind::Heads: out += "whole note step " + std::to_string(f.code); break;
    case ScanFinding::Kind::Stroke: out += "stroke"; break;
    case ScanFinding::Kind::Mark: out += "mark"; break;
    case ScanFinding::Kind::Clef: out += "clef " + clefName(f.code); break;
    }
    return out + " at " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "\n";
}

std::string dump(const InterStaveResult& r) {
    std::string out = "boxes " + std::to_string(r.boxes) + " rests " + std::to_string(r.rests) + " whole notes " +
                      std::to_string(r.heads) + " strokes " + std::to_string(r.strokes) + "\n";
    for (const ScanFinding& f : r.findings) out += dump(f);
    return out;
}

}  // namespace recognition::signs
