// Stem candidates of one stave: long narrow vertical strokes in the bands of each measure zone.
//
// Each band's column profile is walked right to left; where it rises sharply a stroke starts. The
// stroke's vertical extent is followed down its column (bridging white gaps of up to 0.3 line
// spacing), over a few neighbouring columns, and its width found at the profile's falling edge.
// Strokes longer than a line spacing and narrower than the width limit that lie nearest to this
// stave, cut by known obstacles (chord diagrams, recognised signs), are kept in a list ordered by
// decreasing left x; overlapping strokes of nearly the same extent are merged.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "recognition/common/zone_bands.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::notes {

using platform::Rect;

inline constexpr int kMaxStemCandidates = 1000;

class StemCandidateCollector {
public:
    // Obstacles the strokes are cut at: the known strokes between staves, and a finder of the box
    // of a recognised sign that a stroke overlaps (true with the box set).
    std::vector<Rect> knownStrokes;
    std::function<bool(Rect&)> signOverlap;

    void reset();
    // Empties the list when the stave changes.
    void setStave(int stave);
    int stave() const { return m_stave; }
    // Scans the three bands of one zone; above and below may be null at the page's ends.
    void collect(const page::StaveGeometry* above, const page::StaveGeometry& stave, const page::StaveGeometry* below,
                 const common::ZoneBands& bands, int columnPeak, const page::PageRuns& runs);
    // Removes a candidate lying inside its neighbour in the list.
    void pruneContained();

    const std::vector<Rect>& candidates() const { return m_candidates; }
    // Adds a stroke in list order (merging it into an overlapping one); false when the list is full.
    bool addCandidate(const Rect& s);
    int widthLimit() const { return m_widthLimit; }

private:
    bool scanBand(const Rect& band);
    int riseAt(int i, const std::vector<int>& p) const;
    // White gap longer than g: true, with [gapStart, gapEnd). Else false with the stroke [top, bottom).
    bool findStrokeRun(int x, int y, int& top, int& bottom) const;
    bool trackStroke(Rect& s) const;
    bool findStrokeWidth(Rect& s) const;
    bool isNearestStave(const Rect& s) const;
    bool clipByKnownObjects(Rect& s) const;
    bool mergeCandidate(int i, const Rect& s);
    void insertAt(int i, const Rect& s) { m_candidates.insert(m_candidates.begin() + i, s); }

    int m_stave = 0;
    int m_lookAhead = 1;
    int m_rise = 0;
    int m_gap = 0;
    int m_track = 2;
    int m_widthLimit = 6;
    int m_spacing = 0;
    const page::StaveGeometry* m_above = nullptr;
    const page::StaveGeometry* m_geometry = nullptr;
    const page::StaveGeometry* m_below = nullptr;
    const page::PageRuns* m_runs = nullptr;
    Rect m_staveBand;
    std::vector<Rect> m_candidates;
};

std::string dump(const StemCandidateCollector& c);

}  // namespace recognition::notes
