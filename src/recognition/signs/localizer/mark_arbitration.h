// Settling what two recognisers claim at once, once the page's stems, chords, rests and signs are
// all known: the probes around a chord may have taken part of another symbol for a mark (a stroke
// of a chord diagram, a beam, an eighth rest, a dynamic or pedal mark), two chords (on one stave
// or on two neighbouring staves) may claim one mark, a key signature may have been read where a
// chord's accidentals stand, and the dot of a note may be the ball of the rest beside it.
//
// The passes run in a fixed order at the end of the localizer pass of a page (after the rest, key
// and clef lists are sorted: stave ascending, right to left), each walking the staves' stems from
// right to left.
#pragma once

#include "recognition/signs/localizer/page_localizer.h"

namespace recognition::signs {

// The eighth and sixteenth rests of the rest list trim the dots of the chords just left of them
// (within half a stave height): a dot that meets the rest is part of it. A CLocExc ends the pass.
void trimFlagsAtRests(PageLocalizer& l);

// A key signature over a chord: when an accidental of one of the chord's heads meets it and stands
// right before its head, the item is that accidental, not a key signature, and leaves the list;
// otherwise the accidentals it covers are the key signature's and leave the heads.
void dropKeySignaturesOverChords(PageLocalizer& l);

// Clears one mark of stem i of the stave where a later stem of an overlapping chord carries the
// same mark (bit `bit`, rectangle k) on a rectangle meeting it: the mark stays with the chord it
// lies nearer to, the earlier (right-hand) stem on equal distances. Returns 0.
int resolveSharedMark(StaveParams& stave, int i, unsigned bit, int k);

// Marks that are parts of other symbols leave the chords: a down-bow bracket that is a chord
// diagram's stroke or a beam, a fermata above that is a chord diagram's stroke, an up-bow or a
// soft accent below that is an eighth rest, a soft accent below that is a dynamic or pedal mark
// (`kinds`, may be null); and every mark claimed by two overlapping chords is settled.
void clearMarksCoveredBySymbols(PageLocalizer& l, const SymbolKindLists* kinds);

// Whether the mark of stem q at box p (a mark below q's chord) is stem r's of stave s instead: a
// chord of s within a head width of p carrying bit `bit` whose rectangle k meets p and lies at
// most as far from its chord as p from q's. A nearer claim of q clears r's bit.
bool markBelongsToOtherStave(PageLocalizer& l, const Rect& p, unsigned bit, int k, int s, const notes::StemRecord& q);

// Accents and soft accents below a chord that the chord of the stave below claims as its accent
// or up-bow above.
void resolveMarksBetweenStaves(PageLocalizer& l);

// A dot right of a chord's head that a chord further right reads as its staccato, centred over or
// under its own head, is that mark and no augmentation dot of the chord before.
void dropDotsReadAsStaccatos(PageLocalizer& l);

// The five passes in their order.
void arbitrateMarksAndSigns(PageLocalizer& l, const SymbolKindLists* kinds);

}  // namespace recognition::signs
