// The score engine's layout as the store's editing operations call it: stem and beam layout of a
// changed column, beam joining at note entry, placement of new signatures, the alignment of a
// system's signatures, tie removal across systems and the note-entry tone. The engine installs
// its implementation; until then the null one leaves the records as the store wrote them.
#pragma once

#include <cstdint>

#include "store/score_header.h"

namespace store {

class LayoutHooks {
public:
    virtual ~LayoutHooks() = default;
    // Lays out the column at the offset on row 0 again (stems, beams, heads).
    virtual int RelayoutColumnForStore(ScoreContext* ctx, int columnOffset) = 0;
    // Joins a new "bea~" after the stem to the beam group of a preceding column; a new "beam"
    // to the continuation of a following one. Stop at the first bar line when asked.
    virtual int AttachBeamSegment(ScoreContext& ctx, int row, int beamOffset, int stemOffset, bool stopAtBarLine) = 0;
    virtual int JoinFollowingBeam(ScoreContext& ctx, int row, int beamOffset, int stemOffset, bool stopAtBarLine) = 0;
    // Removes both halves of the tie with the link id, also in the neighbouring system; 1 when
    // row 0 could be put back on its note.
    virtual int RemoveTieById(ScoreContext* ctx, int tieId) = 0;
    // Whether a note being entered sounds its tone (the option, while the view enters notes).
    virtual bool IsInsertToneEnabled() = 0;
    virtual void RelinkLyricSyllablesForStore(ScoreContext& ctx, int row) = 0;
    // Places a new key or time signature of the row's staff at x (its box and glyph size).
    virtual int PlaceKeySignatureForStore(ScoreContext* ctx, int row, int recordOffset, int x) = 0;
    virtual int PlaceTimeSignatureForStore(ScoreContext* ctx, int row, int recordOffset, int x) = 0;
    // Gives the opening signatures of every staff of the row's system one common x.
    virtual int AlignSignaturesInSystem(ScoreContext& ctx, int row) = 0;
    // Lays out the column's stems and beams in a direction (1 up, -1 down, other as they are).
    virtual int LayoutColumnForStore(ScoreContext* ctx, int columnOffset, int direction) = 0;
    // Glissandos of row 0's current stem: its partner (0 none, 1..255 in another system or page),
    // the removal of its link, and the relinking of every glissando in a scope (32: the score).
    virtual int FindGlissandoPartner(ScoreContext& ctx) = 0;
    virtual int UnlinkGlissando(ScoreContext& ctx) = 0;
    virtual int RelinkGlissandos(ScoreContext& ctx, int scope) = 0;
    // The glissandos of the staff at a packed position that cross its system's edges, with the
    // staff addresses of the previous and next system's same staff (-1 without a crossing); the
    // engine's answer in the low byte. Null context: the current score's.
    virtual int FindGlissandoCrossings(ScoreContext* ctx, int row, std::uint32_t position, std::uint32_t* previous,
                                       std::uint32_t* next) = 0;
    // Splits a cross-staff arpeggio whose column on row 0 is about to go.
    virtual int SplitCrossStaffArpeggioAtCursor(ScoreContext& ctx, int arpeggioOffset) = 0;
    // Gives a new hairpin's two records on row 0's staff their height: a band above the staff or
    // below it, from the staff's line spacing. 0 when nothing was placed.
    virtual int PlaceHairpinVertically(ScoreContext& /*ctx*/, bool /*above*/, int /*beginOffset*/,
                                       int /*endOffset*/) {
        return 0;
    }
};

// No engine: nothing is laid out, joined, placed or aligned, and no tone sounds.
class NullLayoutHooks : public LayoutHooks {
public:
    int RelayoutColumnForStore(ScoreContext*, int) override { return 0; }
    int AttachBeamSegment(ScoreContext&, int, int, int, bool) override { return 0; }
    int JoinFollowingBeam(ScoreContext&, int, int, int, bool) override { return 0; }
    int RemoveTieById(ScoreContext*, int) override { return 0; }
    bool IsInsertToneEnabled() override { return false; }
    void RelinkLyricSyllablesForStore(ScoreContext&, int) override {}
    int PlaceKeySignatureForStore(ScoreContext*, int, int, int) override { return 0; }
    int PlaceTimeSignatureForStore(ScoreContext*, int, int, int) override { return 0; }
    int AlignSignaturesInSystem(ScoreContext&, int) override { return 0; }
    int LayoutColumnForStore(ScoreContext*, int, int) override { return 0; }
    int FindGlissandoPartner(ScoreContext&) override { return 0; }
    int UnlinkGlissando(ScoreContext&) override { return 0; }
    int RelinkGlissandos(ScoreContext&, int) override { return 0; }
    int FindGlissandoCrossings(ScoreContext*, int, std::uint32_t, std::uint32_t*, std::uint32_t*) override { return 0; }
    int SplitCrossStaffArpeggioAtCursor(ScoreContext&, int) override { return 0; }
};

LayoutHooks& layoutHooks();
// Installs an implementation (not owned; null restores the null one) and answers the previous.
LayoutHooks* installLayoutHooks(LayoutHooks* hooks);

}  // namespace store
