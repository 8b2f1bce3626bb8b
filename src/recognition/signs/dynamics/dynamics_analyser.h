// The dynamics analyser: the scan of the gaps between the staves hands it every ink box; it grows
// the box to its mark, measures the moment features and files the box under the nearest printed
// dynamic (or, with the Pedals option, pedal) kind whose gates and letter tests it passes.
//
// A box inside one already examined, or meeting a mark already filed, costs nothing; a p whose
// left neighbour completes a pp, mp or fp is filed as that wider mark.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "recognition/signs/dynamics/mark_emission.h"
#include "recognition/signs/localizer/inter_stave_scanner.h"

namespace recognition::signs {

// The marks filed on one page, per kind, until they are written into the score.
struct PageMarks : SymbolKindLists {
    std::vector<std::vector<PedalMark>> dynamics = std::vector<std::vector<PedalMark>>(dynamicKinds().size());
    std::array<std::vector<PedalMark>, 2> pedals;  // press, release

    // The first filed mark whose box meets `box` (touching edges count); box becomes its box.
    bool findOverlap(Rect& box) const;
    // The same as the mark arbitration looks: the press and release pedal marks, then the
    // dynamics but fp.
    bool matchSymbolKind(Rect& box) const override;
    int count() const;
    void clear();
};

class DynamicsAnalyser : public MarkAnalyser {
public:
    // `pedals`: the Pedals recognition option (the pedal kinds are tried after the dynamics).
    DynamicsAnalyser(PageMarks& marks, const page::StaveSystemList& staves, const page::PageRuns& runs, bool pedals);

    // True when a mark was filed for the box of stave `stave`.
    bool analyse(Rect box, int stave) override;
    // Forgets the boxes examined (the filed marks stay).
    void reset() { m_examined.clear(); }

private:
    struct Best {
        int distance;
        int kind;  // index into dynamicKinds(), 100 + n for pedal kind n, -1 none
    };
    void tryKind(int kind, const Rect& g, int stave, const MarkFeatures& m, Best& best) const;
    void file(int kind, int stave, const Rect& g, int distance);

    PageMarks& m_marks;
    const page::StaveSystemList& m_staves;
    const page::PageRuns& m_runs;
    bool m_pedals;
    // The boxes examined, by stave: a box is looked up among its own stave's only (a page has
    // thousands).
    std::vector<std::vector<Rect>> m_examined;
};

// The sign pass's scan of a page for marks: the gap bands with the analyser and the pair step.
// Returns the scan's findings (one per filed mark) for the trace.
std::vector<ScanFinding> scanInterStaveMarks(PageLocalizer& localizer, const page::StaveSystemList& staves,
                                             const page::PageRuns& runs, PageMarks& marks, bool pedals);

// The boxes of every mark filed, pedals first.
std::vector<Rect> markBoxes(const PageMarks& marks);

// Writes the page's marks into the score on `row` (pedals first, then the dynamics, each kind by
// stave and from right to left) and empties the lists. Returns the records written.
int emitPageMarks(model::ScoreModel& model, int row, PageMarks& marks);

// One line per filed mark: kind, stave and box.
std::string dump(const PageMarks& marks);

}  // namespace recognition::signs
