// Arpeggios: wavy vertical lines left of a chord, often running through several staves of a
// system. The inter-stave scan hands every wavy stroke it finds to the collector, which chains
// strokes that continue one another (one above or below the other at the same left x) into
// groups and notes the staves each group reaches. Once the chords are in the score, the column
// that starts just right of a group gets an 'arpg' record in every staff the group reaches, and
// the column's stems beside the group are flagged as played arpeggiated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "recognition/page/stave_geometry.h"
#include "store/score_header.h"

namespace recognition::signs {

using platform::Rect;

class ArpeggioCollector {
public:
    static constexpr int kMaxGroups = 100;

    struct Group {
        Rect box;  // page pixels
        int firstStave = 0;  // the lowest and highest page stave the group reaches
        int lastStave = 0;
        std::uint16_t linkId = 0;  // 0 until a record of the group is written
    };

    // Adds the stroke `box` of stave `stave`: it extends the first group whose top (or bottom) it
    // continues, both at a left x within the tolerance, or starts a group. The tolerance is the
    // mean of twice the strokes' widths, weighted by the number of groups. False when all 100
    // groups are in use and the stroke continues none.
    bool addStroke(const Rect& box, int stave, const page::StaveSystemList& staves);

    const std::vector<Group>& groups() const { return m_groups; }
    std::vector<Group>& groups() { return m_groups; }
    double tolerance() const { return m_tolerance; }
    // Forgets the groups (the end of a page).
    void reset();

private:
    void setStaveRange(Group& g, int stave, const page::StaveSystemList& staves) const;

    std::vector<Group> m_groups;
    double m_tolerance = 0;
};

// Writes the groups into the staves of the page cursor row `row` stands on (page stave n is the
// page's n-th staff counted through its systems): before the first stem of every column whose
// left edge lies within 1.5 tolerances of a group's right edge, right of it and level with it, in
// a staff the group starts or ends in, an 'arpg' record with the group's box, link id and staff
// range within the system; the column's stems level with the group and right of it are flagged.
// A group that was written in one staff only spans that staff alone. Empties the groups and
// returns the records written.
int emitArpeggios(ArpeggioCollector& collector, store::ScoreContext& ctx, int row);

std::string dump(const ArpeggioCollector& collector);

}  // namespace recognition::signs
