/*
 * Turns the ink boxes found between the staves into filed marks and later writes those marks into
 * the score. scanInterStaveMarks gives the scanner an analyser; analyse drops boxes already dealt
 * with, grows the others, measures them, and lets tryKind keep the nearest kind, which file
 * appends to the shared PageMarks. One integer names a kind throughout: an index into
 * dynamicKinds(), or 100 and up for a pedal. emitPageMarks empties the lists, so markBoxes and
 * dump have to be called before it.
 */
#include "recognition/signs/dynamics/dynamics_analyser.h"

#include <algorithm>

#include "recognition/page/run_primitives.h"
#include "recognition/signs/dynamics/grow_box.h"

namespace recognition::signs {

namespace {

// Candidates farther than this from every prototype are not marks, whatever a kind's own limit.
constexpr int kAnalyserLimit = 80;

// Keeps pedal kinds clear of the dynamic indices in the same integer, which holds as long as the
// dynamics table has no more than 100 rows.
constexpr int kPedalBase = 100;

// Both ends are compared inclusively, so a box ending at x = 10 meets one starting at x = 10
// although half-open boxes share no pixel there.
bool meets(const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool within(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

int kindIndex(const char* name) {
    const std::vector<DynamicKind>& kinds = dynamicKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (std::string(kinds[i].name) == name) return int(i);
    return -1;
}

const PedalKind& pedalKind(int n) { return n == 0 ? kPedalDown : kPedalUp; }

// Letters of a word (a tempo word, a title, a syllable) stand closer to each other than a mark
// stands to anything: ink this near beside the middle rows makes the candidate a letter of a word.
constexpr double kWordGap = 0.5;  // line spacings

bool standsAlone(const Rect& g, int s, const page::PageRuns& runs) {
    // Half a spacing, but no less than two pixels: s = 20 gives 10, while s = 3 would give 1 and
    // is raised to 2.
    const int gap = std::max(2, int(kWordGap * s));
    const int h = g.bottom - g.top;
    // Just the middle third is examined: for a box 30 high, the rows 10 to 19 below its top. Ink
    // beside the upper or lower third does not count against the mark.
    const int top = g.top + h / 3, bottom = g.bottom - h / 3;
    // The strips begin right outside the half-open box, so the mark's own ink is not counted as a
    // neighbour.
    for (const Rect side : {Rect{g.left - gap, top, g.left, bottom}, Rect{g.right, top, g.right + gap, bottom}}) {
        const std::vector<int> counts = page::columnCounts(page::clipToPage(side, runs), runs);
        if (std::any_of(counts.begin(), counts.end(), [](int c) { return c > 0; })) return false;
    }
    return true;
}

}  // namespace

bool PageMarks::findOverlap(Rect& box) const {
    for (const std::vector<PedalMark>& kind : dynamics)
        for (const PedalMark& m : kind)
            if (meets(m.box, box)) {
                box = m.box;
                return true;
            }
    // Releases are searched before presses here, the reverse of matchSymbolKind; where several
    // marks meet the box, this order decides whose box is returned.
    for (int n : {1, 0})
        for (const PedalMark& m : pedals[std::size_t(n)])
            if (meets(m.box, box)) {
                box = m.box;
                return true;
            }
    return false;
}

bool PageMarks::matchSymbolKind(Rect& box) const {
    auto find = [&box](const std::vector<PedalMark>& kind) {
        for (const PedalMark& m : kind)
            if (meets(m.box, box)) {
                box = m.box;
                return true;
            }
        return false;
    };
    if (find(pedals[0]) || find(pedals[1])) return true;
    const std::vector<DynamicKind>& kinds = dynamicKinds();
    // The index i pairs a table row with its list, so fp is skipped by name while the later rows
    // keep their positions.
    for (std::size_t i = 0; i < kinds.size() && i < dynamics.size(); ++i)
        if (std::string(kinds[i].name) != "fp" && find(dynamics[i])) return true;
    return false;
}

std::vector<Rect> markBoxes(const PageMarks& marks) {
    std::vector<Rect> out;
    for (const std::vector<PedalMark>& kind : marks.pedals)
        for (const PedalMark& m : kind) out.push_back(m.box);
    for (const std::vector<PedalMark>& kind : marks.dynamics)
        for (const PedalMark& m : kind) out.push_back(m.box);
    return out;
}

int PageMarks::count() const {
    int n = int(pedals[0].size() + pedals[1].size());
    for (const std::vector<PedalMark>& kind : dynamics) n += int(kind.size());
    return n;
}

void PageMarks::clear() {
    // Empties the inner lists and leaves the outer vector at its size, since file indexes it by
    // kind without a bounds check.
    for (std::vector<PedalMark>& kind : dynamics) kind.clear();
    for (std::vector<PedalMark>& kind : pedals) kind.clear();
}

DynamicsAnalyser::DynamicsAnalyser(PageMarks& marks, const page::StaveSystemList& staves, const page::PageRuns& runs,
                                   bool pedals)
    : m_marks(marks), m_staves(staves), m_runs(runs), m_pedals(pedals) {}

void DynamicsAnalyser::tryKind(int kind, const Rect& g, int stave, const MarkFeatures& m, Best& best) const {
    const int d = kind >= kPedalBase ? pedalDistance(pedalKind(kind - kPedalBase), g, stave, m, m_staves, m_runs)
                                     : dynamicDistance(dynamicKinds()[std::size_t(kind)], g, stave, m, m_staves, m_runs);
    // A tie keeps the kind tried earlier, so the order of the calls matters. The starting distance
    // of 80 must be beaten too; the dynamics' own limits stop at 62, so among them that cap
    // decides nothing.
    if (d >= 0 && d < best.distance) best = {d, kind};
}

void DynamicsAnalyser::file(int kind, int stave, const Rect& g, int distance) {
    if (kind >= kPedalBase)
        m_marks.pedals[std::size_t(kind - kPedalBase)].push_back({stave, g, distance});
    else
        m_marks.dynamics[std::size_t(kind)].push_back({stave, g, distance});
}

bool DynamicsAnalyser::analyse(Rect box, int stave) {
    if (stave < 0 || stave >= m_staves.count()) return false;
    // The lists are added as staves turn up. The reference taken next stays valid because
    // m_examined is not resized again during the call.
    if (int(m_examined.size()) <= stave) m_examined.resize(std::size_t(stave) + 1);
    std::vector<Rect>& examined = m_examined[std::size_t(stave)];
    for (const Rect& e : examined)
        if (within(box, e)) return false;
    // findOverlap overwrites its argument with the box of the mark it hits, so it gets a copy and
    // `box` stays as the scanner gave it.
    Rect met = box;
    if (m_marks.findOverlap(met)) return false;
    Rect g = box;
    if (!growMarkBox(g, stave, m_staves, m_runs)) {
        // The box is remembered as far as it grew, so later boxes inside the same unusable ink are
        // turned away by the loop above.
        examined.push_back(g);
        return false;
    }
    met = g;
    // Growth may have reached a mark that the smaller box did not touch, so the overlap is checked
    // again.
    if (m_marks.findOverlap(met)) return false;
    // Recorded before any kind is tried, so a box that matches nothing is not measured again
    // either.
    examined.push_back(g);

    const MarkFeatures m = measureMark(g, m_runs);
    static const int pp = kindIndex("pp"), p = kindIndex("p"), mp = kindIndex("mp"), fp = kindIndex("fp");
    Best best{kAnalyserLimit, -1};
    // These two go first because the test for a wider mark depends on whether p beats pp.
    for (int k : {pp, p}) tryKind(k, g, stave, m, best);

    // A p may be the end of a wider mark whose first letter the scan cut off.
    if (best.kind == p) {
        // Doubles the box to the left: a p at 100 to 130 is tried again as 70 to 130.
        Rect e{g.left - g.width(), g.top, g.right, g.bottom};
        growMarkBox(e, stave, m_staves, m_runs);
        if (!e.isEmpty()) {
            const MarkFeatures me = measureMark(e, m_runs);
            // Kind p here means that nothing wider was found. The distance starts afresh at 80, so
            // a wider mark need not be nearer than the p was.
            Best wider{kAnalyserLimit, p};
            for (int k : {pp, mp, fp}) tryKind(k, e, stave, me, wider);
            if (wider.kind != p) {
                // A wider mark with ink close beside it ends the attempt; the p is not filed on
                // its own instead.
                if (!standsAlone(e, m_staves[stave].spacing, m_runs)) return false;
                file(wider.kind, stave, e, wider.distance);
                return true;
            }
        }
    }
    const std::vector<DynamicKind>& kinds = dynamicKinds();
    // The remaining kinds compete with the distance that pp or p has already reached.
    for (int k = 0; k < int(kinds.size()); ++k)
        if (k != pp && k != p) tryKind(k, g, stave, m, best);
    if (m_pedals)
        for (int n : {0, 1}) tryKind(kPedalBase + n, g, stave, m, best);
    if (best.kind < 0 || !standsAlone(g, m_staves[stave].spacing, m_runs)) return false;
    file(best.kind, stave, g, best.distance);
    return true;
}

std::vector<ScanFinding> scanInterStaveMarks(PageLocalizer& localizer, const page::StaveSystemList& staves,
                                             const page::PageRuns& runs, PageMarks& marks, bool pedals) {
    if (staves.count() == 0) return {};
    // Declared before the scanner, which keeps a pointer to it, so it is also destroyed after the
    // scanner.
    DynamicsAnalyser analyser(marks, staves, runs, pedals);
    InterStaveScanner scanner(localizer, staves, runs, nullptr);
    scanner.setFlags(kMarkScan);
    scanner.setMarkAnalyser(&analyser);
    scanner.scan();
    analyser.reset();
    return scanner.findings();
}

int emitPageMarks(model::ScoreModel& model, int row, PageMarks& marks) {
    int written = 0;
    for (int n : {0, 1}) written += emitPedalMarks(model, row, pedalKind(n), std::move(marks.pedals[std::size_t(n)]));
    const std::vector<DynamicKind>& kinds = dynamicKinds();
    for (std::size_t k = 0; k < kinds.size(); ++k)
        written += emitDynamicMarks(model, row, kinds[k], std::move(marks.dynamics[k]));
    // The lists were handed over with std::move, which alone does not promise that they are left
    // empty.
    marks.clear();
    return written;
}

std::string dump(const PageMarks& marks) {
    std::string s;
    auto line = [&](const char* name, const PedalMark& m) {
        s += std::string(name) + " stave " + std::to_string(m.stave) + " distance " + std::to_string(m.distance) + " (" + std::to_string(m.box.left) + "," +
             std::to_string(m.box.top) + ")-(" + std::to_string(m.box.right) + "," + std::to_string(m.box.bottom) +
             ")\n";
    };
    for (const PedalMark& m : marks.pedals[0]) line("Ped.", m);
    for (const PedalMark& m : marks.pedals[1]) line("*", m);
    const std::vector<DynamicKind>& kinds = dynamicKinds();
    for (std::size_t k = 0; k < kinds.size(); ++k)
        for (const PedalMark& m : marks.dynamics[k]) line(kinds[k].name, m);
    return s;
}

}  // namespace recognition::signs
