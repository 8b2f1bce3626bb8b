// Writing a page's spanner candidates into the score, after its notes: hairpins and ties first
// (a curve that could only be a slur waits), then the curves left over, now allowed to become
// slurs, then the ties of the chords' other notes, the tuplet brackets and last the voltas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/page/stave_geometry.h"
#include "recognition/signs/spanners/measure_timing.h"
#include "recognition/signs/spanners/spanner_candidates.h"
#include "store/score_header.h"

namespace model {
class ScoreEngine;
}

namespace recognition::signs {
class PageLocalizer;
}

namespace recognition::signs::spanners {

// The palette's edit mode as the writing reaches it: read as the model reads it; set only where
// a palette is installed (the application installs its own for a recognition).
class EditModeHooks {
public:
    virtual ~EditModeHooks() = default;
    virtual std::uint32_t EditModeWord();
    // Replaces the `mask` bits of the word by `bits`.
    virtual void SetEditModeBits(std::uint32_t /*mask*/, std::uint32_t /*bits*/) {}
};

EditModeHooks& editModeHooks();
// Installs an implementation (not owned; null restores the null one) and answers the previous.
EditModeHooks* installEditModeHooks(EditModeHooks* hooks);

// The palette's edit mode set to Insert for the time of the writing (the model's insertions by
// palette code act by it) and put back on every way out, an exception included.
class InsertModeScope {
public:
    InsertModeScope();
    ~InsertModeScope();
    InsertModeScope(const InsertModeScope&) = delete;
    InsertModeScope& operator=(const InsertModeScope&) = delete;

    static constexpr std::uint32_t kModeBits = 0x30BFF8;  // every mode bit of the word
    static constexpr std::uint32_t kInsert = 0x10;

private:
    std::uint32_t m_saved;
};

struct EmitReport {
    int ties = 0;
    int slurs = 0;
    int chordTies = 0;
    int hairpins = 0;
    int tuplets = 0;
    int voltaEnds = 0;              // starts and ends of endings set on bar lines
    int graceNotes = 0;             // small chords written as grace notes
    std::vector<std::string> notes;  // one line per candidate: what became of it
};

// Cursor row `row` stands on the page the candidates were found on; page stave n is staff n of it.
// With the page's runs and head width the ties added to chords curve as printed.
EmitReport emitSpanners(SpannerCandidates& c, store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                        int dpi, const page::PageRuns* runs = nullptr, int headWidth = 0,
                        model::ScoreEngine* engine = nullptr);

// The hairpin into its stave's staff; true when written.
bool writeHairpin(const SpannerCandidate& h, store::ScoreContext& ctx, int row, const page::StaveSystemList& staves);
// A complete bracket as a tuplet over the stems below or above it, of the number its figure shows:
// a 3 always (over a beamed group, outside a bracket's gap, unless its measure adds up without it
// and not with it); another figure unless its measure adds up without it (and only where the measure
// needs it when the "bracket" is the short slur of a tuplet), in the ratio that makes the measure
// add up; true when written.
// `meters`: the meter at the start of each page stave (metersAtStaves), when the caller has them.
bool writeTupletBracket(const TupletBracketCandidate& t, store::ScoreContext& ctx, int row,
                        const page::StaveSystemList& staves, const std::vector<Meter>* meters = nullptr);
// The page rectangle a bracket's tuplet takes its stems from: a bracket over a beamed group its
// own box, which reaches the beam; any other its box reaching towards the stave.
Rect tupletRect(const TupletBracketCandidate& t, const page::StaveSystemList& staves);
// The implied brackets (no "3" read) as triplets where their measure needs them: a measure of
// their stave's staff that lasts longer than its time signature, with the stems under every
// implied bracket in it as triplets lasts exactly its signature (or, where brackets of the same
// group shape with a "3" stand before it in the same staff of the page's systems, comes closer
// to it). A beamed pair of equal notes in a measure with triplets is one where the measure fits
// with it and not without. A measure that fits is never changed. Each decision goes to `notes`;
// the tuplets written.
// The chords of small heads on the localizer's staves (heads at most four fifths of the stave's
// width of a head beside a stem, or found only at grace size), grace-sized where found only at
// grace size or beamed to such a chord.
std::vector<SmallChord> findSmallChords(PageLocalizer& l);
// The 'vrte' column of a small chord (`box` in staff units) when the chord stands alone in it; 0
// if none.
int smallChordColumn(store::StaffBlockRef b, const store::ShortRect& box);
// Each small chord that stands alone in its column of a measure that lasts longer than its time
// signature, and exactly its signature without it, becomes a grace note; a grace-sized chord does
// unless its measure adds up with it and not without it. Each decision goes to `notes`; the
// chords made grace notes.
int writeSmallChordsAsGrace(const std::vector<SmallChord>& chords, store::ScoreContext& ctx, int row,
                            const page::StaveSystemList& staves, std::vector<std::string>* notes);
// Each beamed pair or four of equal notes with a "3" read over it, whose notes with the rests of
// their value beside them (or between them under the beam) make whole triplets, as those triplets:
// one rest on one side of a pair, one on each side of a four. Not where the measure fits its time
// signature without them and not with them. Each decision goes to `notes`; the tuplets written.
int writeTripletsWithRests(const std::vector<TupletBracketCandidate>& tuplets, store::ScoreContext& ctx, int row,
                           const page::StaveSystemList& staves, std::vector<std::string>* notes = nullptr);
// Each figure read along a beam as a tuplet over the run of two or more columns under it whose
// values add up to its count of one plain value (beamed notes and the rests beside or between
// them), centred under it: where the measure does not add up without the figures over it and does
// with them (or with one of them alone). Each decision goes to `notes`; the tuplets written.
int writeTupletsAlongBeams(const std::vector<TupletBracketCandidate>& tuplets, store::ScoreContext& ctx, int row,
                           const page::StaveSystemList& staves, std::vector<std::string>* notes = nullptr);
// Runs of columns with the values, rests and beaming of a tuplet written earlier on the same staff
// of the page, as that tuplet again: in each measure that lasts longer than its time signature and
// exactly its signature with all of its runs as tuplets. Each decision goes to `notes`; the tuplets
// written.
int writeTupletsOfWrittenShapes(store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                                std::vector<std::string>* notes = nullptr);
// A tuplet over exactly the staff's `stems` (the current staff of the row); false when their boxes
// take in another column's stem or the score refuses it.
bool writeTupletOver(store::ScoreContext& ctx, int row, const std::vector<int>& stems, int shown, int inTimeOf);
// How much a figure other than 3 is believed: one in a bracket's gap unless its measure adds up
// without it; one read elsewhere (by its shape alone, as fingerings and letters may be read) only
// where its measure needs it.
enum class FigureEvidence { UnlessContradicted, WhereNeeded };
// The in-time-of count a tuplet of `shown` over the staff's `stems` plays in: the conventional one
// unless its measure adds up only with another; 0 where the measure adds up without the tuplet, or
// (WhereNeeded) does not add up with it.
int tupletRatioByMeasure(store::StaffBlockRef b, const std::vector<int>& stems, int shown, const Meter& meter,
                         FigureEvidence evidence);
int writeImpliedTuplets(const std::vector<TupletBracketCandidate>& tuplets, store::ScoreContext& ctx, int row,
                        const page::StaveSystemList& staves, std::vector<std::string>* notes = nullptr);

// The start (end) of an ending on the bar line nearest the volta's left (right) end, on the top
// staff of a system only. True when set.
// With the engine of the context (else the context's score model) the ending goes on the bar in
// every staff of the system and the endings of the score part are numbered again.
bool writeVoltaStart(VoltaCandidate& v, store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                     model::ScoreEngine* engine = nullptr);
bool writeVoltaEnd(const VoltaCandidate& v, store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                   model::ScoreEngine* engine = nullptr);

std::string dump(const EmitReport& r);

}  // namespace recognition::signs::spanners
