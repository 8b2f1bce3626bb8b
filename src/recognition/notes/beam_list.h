// The beams of a page: every beam line found at a stem end is joined to the beam it continues or
// starts one; beams that continue each other are merged, crossed stems attached, beams cut back
// to their stems, short and nested beams dropped, the beam thickness made one for staves of one
// size, and each stem end moved onto its beam. The list is kept consistent while the page passes
// remove and insert stems, paints its beams into the page mask and writes the beamed chords.
//
// Records stay sorted by the left x of their line, so a search stops at the first record that
// starts beyond its reach. Every pass catches CLocExc around one record or reference and goes on.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "recognition/common/page_mask.h"
#include "recognition/notes/beam_record.h"
#include "recognition/notes/stem_record.h"
#include "store/score_header.h"

namespace recognition::notes {

// What the beam list needs of the page's staves: the localizer holds them.
class BeamStaves {
public:
    virtual ~BeamStaves() = default;
    // Slots 0 .. slotCount() - 1 are in use.
    virtual int slotCount() = 0;
    virtual int stemCount(int stave) = 0;
    // CLocExc for an unknown stave or stem.
    virtual StemRecord& stem(int stave, int stem) = 0;
    virtual StaveMetrics& metrics(int stave) = 0;
    // Whether the stave has a stave of its system below (above) it.
    virtual bool hasStaveBelow(int stave) = 0;
    virtual bool hasStaveAbove(int stave) = 0;
};

class CBeamList {
public:
    explicit CBeamList(BeamStaves& owner) : m_owner(owner) {}

    void clear() { m_beams.clear(); }
    int count() const { return int(m_beams.size()); }
    const std::vector<BeamRecord>& beams() const { return m_beams; }
    BeamRecord& beam(int n) { return m_beams.at(std::size_t(n)); }

    // Collects the beam lines of every stem of every stave and cleans the result.
    void build();
    void addStemBeams(StemRecord& stem, int stave, int index);
    void attachCrossedStems();
    void mergeContinuedBeams();
    void clipToStems();
    void dropShortAndNested();
    void equaliseBeamThickness();
    void recountStemBeams();
    void attachStemEnds();
    // Stems whose beam end differs from most of their beam's stems meet its stack from the
    // other side: the strokes beyond their first one are counted too.
    void resolveMinoritySides();
    // Fills each beam between consecutive stems into the mask.
    void mark(common::PageMask& mask);
    // Drops from each beam the stems that lost both stem ends, then the beams left with fewer
    // than two stems (their stems are left to be written unbeamed): the beams as they will be
    // written, for the passes that read them before the writing.
    void dropUnwritable();
    // Writes the beamed chords into the score, beam by beam, through cursor row `row`. A beam
    // whose stave has no staff on the score's current page is skipped. Beams left with fewer than
    // two stems are dropped and their stems left to be written unbeamed. Returns the chords written.
    int emit(store::ScoreContext& ctx, int row);

    // Appends a record of one reference and keeps the x0 order.
    void createBeam(const BeamLine& line, int stave, int stem, int side);
    void keepSortedByStart(int n);
    // After a stem of a stave is removed: its references go (and records left empty), later
    // stems of that stave are renumbered down by one.
    void removeStemRef(int stave, int stem);
    // After a stem is inserted at `stem`: references from there on move up by one; with
    // onlyBottom a reference at exactly `stem` moves only when it is a bottom-end one.
    void shiftStemIndices(int stave, int stem, bool onlyBottom);

    // The stems of the beams whose ink shows one beam more than they count
    // (StemRecord::hasInkForOneMoreBeam), as (stave, stem box).
    std::vector<std::pair<int, Rect>> stemsWithInkForOneMoreBeam();

    // Look-ups for the sign recognisers; -1 for a bad record index.
    int getStemCount(int n) const;
    int getMajorityStave(int n, int& side) const;
    int getBeamStart(int n, Point& p) const;
    int getBeamEnd(int n, Point& p) const;

private:
    bool beamsLinked(const BeamRecord& a, const BeamRecord& b);
    bool mergeIfSharedStem(BeamRecord& a, BeamRecord& b, bool& aInner);
    void extendToStems(BeamRecord& r);
    StaveMetrics& beamStaveMetrics(const BeamRecord& r);
    void removeAt(int n) { m_beams.erase(m_beams.begin() + n); }
    // The stems without a stem end leave `r`; false (and `r`'s stem ends cleared) when fewer than
    // two stay.
    bool keepWritableStems(BeamRecord& r);

    BeamStaves& m_owner;
    std::vector<BeamRecord> m_beams;
};

std::string dump(const CBeamList& list);

}  // namespace recognition::notes
