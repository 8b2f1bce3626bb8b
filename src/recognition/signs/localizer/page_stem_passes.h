// The page-wide passes over the stems of every stave, once each stave has its stems: stems that
// stand between two staves of a system are shared with the neighbour, every stem is analysed,
// stems without heads go, two-voice stems are split, overlapping chords are merged or trimmed,
// chords found from both sides of a gap are settled on one stave, and stems too short for their
// heads are removed.
//
// Every pass walks the staves from slot 0 to the first empty slot and the stems of a stave from
// right to left; the work on one stem (or one stave pair) runs inside its own catch of CLocExc, so
// a failure costs that item only.
#pragma once

#include <span>

#include "recognition/notes/mask_chord.h"
#include "recognition/page/systems.h"
#include "recognition/signs/localizer/page_localizer.h"

namespace recognition::signs {

// Clears linkedAbove of each system's first stave and linkedBelow of its last.
void linkStavesOfSystems(PageLocalizer& l, std::span<const page::SystemSpan> systems);
// Puts a copy of each stem reaching into the gap towards a neighbouring stave into that stave.
void shareStemsWithNeighbours(PageLocalizer& l);
void analyseStems(PageLocalizer& l, bool hymnalFonts = false, notes::HeadTrialMemo* trials = nullptr);
// Heads above the stave that an analysis dropped for want of ledger lines are kept by the next
// analysis when they stand a third or a fourth over a head of the stave in their column, and so
// are those on stems beamed at the same end to a chord of the stave.
void keepHeadsStandingOnChords(PageLocalizer& l);
void removeStemsWithoutHeads(PageLocalizer& l);
// A stem's hollow heads over a quarter wider than most filled heads of the stave are no heads: two
// short beams with white between them, as the beams of small notes are drawn.
void dropOversizedHollowHeads(PageLocalizer& l);
void splitTwoVoiceStems(PageLocalizer& l);
void mergeOverlappingChords(PageLocalizer& l);
void mergeCrossStaveChords(PageLocalizer& l);
// An up stem and a down stem of one column whose heads touch share them out as two voices do:
// the upper heads to the up stem, the lower to the down stem.
void separateCrossedVoices(PageLocalizer& l);
void removeFailingStems(PageLocalizer& l, bool bowingMarks = false);
// The driver: the heads to keep without ledger lines, analysis, oversized hollow heads, removal of
// stems without heads, two-voice split, overlap merge, crossed voices, the cross-stave pass (more
// than one stave), the beams' minority stem ends, removal of failing stems.
// `trials`: head-test answers kept from an earlier analysis of the same page.
void runPageStemPasses(PageLocalizer& l, bool hymnalFonts = false, bool bowingMarks = false,
                       notes::HeadTrialMemo* trials = nullptr);

// Fills the recognised parts of every stem into the localizer's mask.
void maskStems(PageLocalizer& l, notes::MaskMode mode);
// Looks for the accidentals of every chord again (refinement pass 1) on the page the measures
// point at; the number of heads refined.
int refineAllHeads(PageLocalizer& l);
// A stem's accidentals that a later overlapping stem's accidentals cover are dropped; the later
// stem keeps its own.
void trimCoveredHeads(PageLocalizer& l);

// The stem of a stave; CLocExc BadNumStave for an empty or unknown slot, BadNumStem for a bad index.
notes::StemRecord& getStemOfStave(PageLocalizer& l, int stave, int stem);
void removeStemOfStave(PageLocalizer& l, int stave, int stem);
// Inserts a copy of `stem` right after stem n of the stave.
void insertStemAfter(PageLocalizer& l, int stave, int n, const notes::StemRecord& stem);

}  // namespace recognition::signs
