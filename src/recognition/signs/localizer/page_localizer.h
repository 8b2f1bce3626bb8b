// Everything the recognisers of stems, chords and signs find on one page, until it is written into
// the score: a record per stave (64 slots, filled from 0 upwards; a null slot ends the staves), the
// lists of clefs, signatures, rests, bar lines and sign boxes, the stem candidate collector, the
// stave links of the systems and the page mask.
//
// One localizer is handed down the page pass; reset() empties it at the end of every page, on every
// path (ResetGuard), so nothing leaks from one page into the next.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "recognition/common/page_mask.h"
#include "recognition/common/symbol_lists.h"
#include "recognition/notes/beam_list.h"
#include "recognition/notes/stem_candidates.h"
#include "recognition/page/stave_geometry.h"
#include "recognition/signs/localizer/arpeggio_collector.h"
#include "recognition/signs/localizer/stave_params.h"

namespace recognition::signs {

inline constexpr int kMaxStaveSlots = 64;

struct StaveLink {
    int linkedBelow = 1;
    int linkedAbove = 1;
};

// The marks filed between the staves (pedal marks and dynamics), as the mark arbitration looks
// them up.
class SymbolKindLists {
public:
    virtual ~SymbolKindLists() = default;
    // The first mark, in the lists' fixed order, whose box meets `box`; `box` becomes its box.
    virtual bool matchSymbolKind(Rect& box) const = 0;
};

class PageLocalizer : public notes::BeamStaves {
public:
    PageLocalizer();
    ~PageLocalizer();
    PageLocalizer(const PageLocalizer&) = delete;
    PageLocalizer& operator=(const PageLocalizer&) = delete;

    // The record of slot n, created on first use. CLocExc BadNumStave for n outside 0..63,
    // NoMemory when it cannot be allocated.
    StaveParams& getStave(int n);
    // The record of slot n or null, without creating one.
    StaveParams* staveAt(int n);
    int staveCount() const { return m_staveCount; }
    StaveLink& getStaveLink(int n);

    // Mean of the staves' head-width means (0 without staves).
    int meanHeadWidth() const;

    // The first recognised sign (clef, key, time signature, rest) whose box meets `box`; box then
    // becomes that sign's box.
    bool findSignOverlap(Rect& box) const;

    // Look-ups of one kind of recognised symbol: true when an item's rectangle meets `box` (edges
    // touching count), and `box` then becomes that rectangle.
    // A chord diagram above a system, its rectangle taken a sixth of its height higher at the top.
    bool matchGapStroke(Rect& box) const;
    // The box spanned by a beam's start and end points.
    bool matchBeamBox(Rect& box) const;
    // An eighth rest.
    bool matchEighthRest(Rect& box) const;
    bool matchClefBox(Rect& box) const;
    bool matchTimeSignatureBox(Rect& box) const;

    // Fills stems, heads, every list and `marks` (the pedal and dynamic marks read between the
    // staves) into the mask, paints the staff lines back and rebuilds `runs` from the filled page.
    // Then the accidentals of every chord are looked for again on it; where some are found, those
    // covered by a later overlapping chord's are dropped and the new ones are filled into the
    // mask (`runs` stay as the second look read them: no pass reads them after it). Returns the
    // number of heads the second look refined.
    int buildPageMask(const page::PageView& page, const page::StaveSystemList& staves, page::PageRuns& runs,
                      std::span<const Rect> marks = {});
    // The same for the page as its row runs draw it.
    int buildPageMask(const page::PageRuns& page, const page::StaveSystemList& staves, page::PageRuns& runs,
                      std::span<const Rect> marks = {});

    // Empties every list and collector, deletes every stave record, links (1, 1), releases the mask.
    void reset();

    // The staves as the beam list sees them: slots up to the first empty one.
    int slotCount() override;
    int stemCount(int stave) override;
    notes::StemRecord& stem(int stave, int stem) override;
    common::StaveMetrics& metrics(int stave) override;
    bool hasStaveBelow(int stave) override;
    bool hasStaveAbove(int stave) override;

    notes::StemCandidateCollector collector;
    common::SignBoxList signBoxes;
    common::GapStrokeList gapStrokes;
    common::ClefList clefs;
    common::KeySignatureList keySignatures;
    common::TimeSignatureList timeSignatures;
    common::RestList rests;
    ArpeggioCollector arpeggios;
    common::BarlineList barlines;
    common::PageMask mask;
    notes::CBeamList beams{*this};

private:
    // The staff-line strokes of the staves' records, for the mask's restored lines.
    std::vector<int> strokeWidths(const page::StaveSystemList& staves) const;
    int fillPageMask(page::PageRuns& runs, std::span<const Rect> marks);

    int m_staveCount = 0;
    std::array<std::unique_ptr<StaveParams>, kMaxStaveSlots> m_staves;
    std::array<StaveLink, kMaxStaveSlots> m_links{};
};

// Resets a localizer when the page pass leaves, however it leaves.
class ResetGuard {
public:
    explicit ResetGuard(PageLocalizer& l) : m_l(l) {}
    ~ResetGuard() { m_l.reset(); }
    ResetGuard(const ResetGuard&) = delete;
    ResetGuard& operator=(const ResetGuard&) = delete;

private:
    PageLocalizer& m_l;
};

}  // namespace recognition::signs
