// One beam of a page: its line (the top edge nearest the stem ends, positive thickness) and up to
// 32 references to the stems hanging from it, possibly on several staves of one system.
//
// A reference is (stave slot, stem index in that stave's table, stem end: 0 top, 1 bottom). A
// record that starts on the last stave of a system keeps to its stave; one on the first stave of
// a system takes stems of further staves until they span three staves; one on an inner stave
// takes stems of any stave.
#pragma once

#include <array>
#include <string>

#include "recognition/notes/beam_line.h"

namespace recognition::notes {

struct StemRef {
    int stave = -1;
    int stem = -1;
    int side = 0;
    bool operator==(const StemRef&) const = default;
};

inline constexpr int kMaxBeamStems = 32;

class BeamRecord {
public:
    BeamRecord() { init(); }
    // No references, traced count 0, both stave links set; the line is kept.
    void init();

    BeamLine line;
    int stemCount = 0;
    int tracedStemCount = 0;  // stemCount when tracing ended
    std::array<StemRef, kMaxBeamStems> stems{};
    int hasStaveBelow = 1;
    int hasStaveAbove = 1;

    // CLocExc BadNumStem for an index outside 0..stemCount-1.
    const StemRef& getStemRef(int n) const;
    void setStemRef(int n, const StemRef& r);
    // False when refused: 32 references in use, or a stave the record's stave links rule out.
    bool addStemRef(int stave, int stem, int side);
    bool findStemRef(int stave, int stem, int side) const;
    bool hasStem(int stave, int stem) const;
    void removeStemRefAt(int n);
    void sortStemRefs();
    void addStemRefsOf(const BeamRecord& other);
    // The stave most references point to (the first among equals) and the side: 1 when bottom-end
    // references are at least as many as top-end ones. CLocExc NoStemsInBeam without references.
    int majorityStaveAndSide(int& stave, int& side) const;

    // True when the stem `r` meets the beam within `reach` (or joins it through black); `side`
    // receives the stem end at which it meets.
    bool testStemHit(const Rect& r, int reach, int& side, const StaveMetrics& m) const;
    // True when `p` continues the beam within `reach`; the beam is then widened to it.
    bool tryExtend(const BeamLine& p, int reach, const StaveMetrics& m);
    // True for a rectangle under 3 pixels across either way or at least five eighths black.
    static bool isMostlyBlack(const Rect& r, const StaveMetrics& m);
};

std::string dump(const BeamRecord& beam);

}  // namespace recognition::notes
