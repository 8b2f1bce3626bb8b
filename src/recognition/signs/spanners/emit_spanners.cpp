/*
 * Turns the spanner candidates found on a page into score objects and keeps a text log of what
 * became of them. Candidates pass through an ordered chain: hairpins and sure ties, then the
 * remaining curves, chord ties, grace chords, tuplets and last the volta ends. The order matters
 * because later passes read what earlier ones left in the score and in each candidate's code and
 * placed flag. All but the volta step run with the edit mode switched to insert, through a
 * replaceable hook object shared by the whole program.
 */
#include "recognition/signs/spanners/emit_spanners.h"

#include <optional>

#include "model/model_hooks.h"
#include "recognition/signs/spanners/curve_writing.h"

namespace recognition::signs::spanners {

namespace {

CurveToWrite curveOf(const SpannerCandidate& c) {
    CurveToWrite w;
    w.box = c.box;
    w.left = c.left;
    w.right = c.right;
    w.cup = c.shape == kCup;
    w.stave = c.stave;
    return w;
}

// A hairpin is located by the corners of its seed box, a curve by its two end points, so the
// coordinates in the log differ in meaning between the two.
std::string describe(const SpannerCandidate& c, const std::string& what) {
    const Point a = c.isHairpin() ? Point{c.seed.left, c.seed.top} : c.left;
    const Point b = c.isHairpin() ? Point{c.seed.right, c.seed.bottom} : c.right;
    return codeName(c.code) + " stave " + std::to_string(c.stave) + " (" + std::to_string(a.x) + "," +
           std::to_string(a.y) + ")-(" + std::to_string(b.x) + "," + std::to_string(b.y) + "): " + what;
}

// "tie written between the notes at 120 and 188 (step 133)"; -1 the next note of the step.
std::string tieText(const TieChoice& t) {
    return "tie written between the notes at " + std::to_string(t.startNote) + " and " +
           (t.endNote < 0 ? std::string("the next of its step") : std::to_string(t.endNote)) + " (step " +
           std::to_string(t.step) + ")";
}

}  // namespace

std::uint32_t EditModeHooks::EditModeWord() { return model::modelHooks().EditModeWord(); }

namespace {
EditModeHooks g_nullEditMode;
// Never null: without installed hooks it points at the default object, so callers can use the
// result of editModeHooks() unchecked.
EditModeHooks* g_editMode = &g_nullEditMode;
}  // namespace

EditModeHooks& editModeHooks() { return *g_editMode; }

// Returns null when the default was active, and null also reinstates the default, so handing the
// result back restores the earlier state. The pointer is only stored: the caller keeps the object
// alive until it is replaced.
EditModeHooks* installEditModeHooks(EditModeHooks* hooks) {
    EditModeHooks* previous = g_editMode == &g_nullEditMode ? nullptr : g_editMode;
    g_editMode = hooks ? hooks : &g_nullEditMode;
    return previous;
}

// Saves only the bits under kModeBits, so the destructor leaves changes made meanwhile to other
// bits alone.
InsertModeScope::InsertModeScope() : m_saved(editModeHooks().EditModeWord() & kModeBits) {
    editModeHooks().SetEditModeBits(kModeBits, kInsert);
}

InsertModeScope::~InsertModeScope() { editModeHooks().SetEditModeBits(kModeBits, m_saved); }

EmitReport emitSpanners(SpannerCandidates& c, store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                        int dpi, const page::PageRuns* runs, int headWidth, model::ScoreEngine* engine) {
    EmitReport report;
    // Held in an optional so that the mode can be given back before the voltas; an early exit
    // still restores it through the destructor.
    std::optional<InsertModeScope> insertMode(std::in_place);
    std::vector<bool> tried(c.curves.size(), false);
    // First sweep: hairpins, and curves that make ties.
    for (std::size_t i = 0; i < c.curves.size(); ++i) {
        SpannerCandidate& k = c.curves[i];
        if (c.insideTupletBracket(k.box)) continue;
        if (k.isHairpin()) {
            if (writeHairpin(k, ctx, row, staves)) {
                ++report.hairpins;
                report.notes.push_back(describe(k, "hairpin written"));
            } else {
                report.notes.push_back(describe(k, "hairpin refused by the score"));
            }
            continue;
        }
        TieChoice choice;
        // Slurs are barred here so that every curve gets its chance as a tie before any slur is
        // decided. A failure is not logged, since the curve comes round again in the second sweep.
        k.placed = writeCurve(ctx, row, curveOf(k), staves, dpi, false, k.code, &choice) == 1;
        if (k.placed) {
            ++report.ties;
            report.notes.push_back(describe(k, tieText(choice)));
        }
    }
    // Second sweep: the curves left, as slurs unless ties above and below hold them to a tie.
    for (std::size_t i = 0; i < c.curves.size(); ++i) {
        SpannerCandidate& q = c.curves[i];
        if (!q.isCurve() || q.placed) continue;
        if (c.insideTupletBracket(q.box)) {
            report.notes.push_back(describe(q, "dropped: inside a tuplet bracket"));
            continue;
        }
        bool tieAbove = false, tieBelow = false;
        for (const SpannerCandidate& t : c.curves) {
            if (&t == &q || t.code != kTieCode || t.stave != q.stave) continue;
            // Boxes sharing even one column count as overlapping: 100..180 meets 180..260, but not
            // 181..260.
            if (t.box.left > q.box.right || q.box.left > t.box.right) continue;
            // Page y grows downwards, so a smaller top lies higher. One neighbour can set both
            // flags: a tie seed spanning 35..55 does so for a curve at 40..50.
            if (t.seed.top < q.seed.top) tieAbove = true;
            if (t.seed.bottom > q.seed.bottom) tieBelow = true;
        }
        const bool slurs = !(tieAbove && tieBelow);
        TieChoice choice;
        q.placed = writeCurve(ctx, row, curveOf(q), staves, dpi, slurs, q.code, &choice, c.signsBetweenStaves) == 1;
        if (q.placed && q.code == kTieCode) {
            ++report.ties;
            report.notes.push_back(describe(q, tieText(choice)));
        } else if (q.placed) {
            ++report.slurs;
            report.notes.push_back(describe(q, "slur written"));
        } else {
            report.notes.push_back(describe(q, q.code == kTieCode ? "dropped: no notes to tie" : "dropped: no slur placed"));
        }
    }
    // Runs after both sweeps because it extends ties already in the score, and the second sweep
    // can still add some.
    report.chordTies = addChordTies(ctx, row, runs, headWidth);
    // Chords of grace size first: the tuplet passes then judge their measures without them.
    std::vector<SmallChord> graceSized, narrow;
    for (const SmallChord& chord : c.smallChords) (chord.graceSized ? graceSized : narrow).push_back(chord);
    report.graceNotes = writeSmallChordsAsGrace(graceSized, ctx, row, staves, &report.notes);
    std::vector<int> staffIndex;
    const std::vector<Meter> meters = metersAtStaves(ctx, row, staves, staffIndex);
    for (const TupletBracketCandidate& t : c.tuplets)
        if (t.complete() && !t.implied && !t.alongBeam && writeTupletBracket(t, ctx, row, staves, &meters)) ++report.tuplets;
    report.tuplets += writeTupletsAlongBeams(c.tuplets, ctx, row, staves, &report.notes);
    report.tuplets += writeTripletsWithRests(c.tuplets, ctx, row, staves, &report.notes);
    report.tuplets += writeImpliedTuplets(c.tuplets, ctx, row, staves, &report.notes);
    report.tuplets += writeTupletsOfWrittenShapes(ctx, row, staves, &report.notes);
    // After the tuplets: they shorten the measures the small chords are judged by.
    report.graceNotes += writeSmallChordsAsGrace(narrow, ctx, row, staves, &report.notes);
    // Puts the saved mode bits back now, so the volta ends are written in the caller's edit mode.
    insertMode.reset();
    for (VoltaCandidate& v : c.voltas) {
        // Each hook is written and counted separately, so one volta can add two to the total.
        if (v.startHook && writeVoltaStart(v, ctx, row, staves, engine)) ++report.voltaEnds;
        if (v.endHook && writeVoltaEnd(v, ctx, row, staves, engine)) ++report.voltaEnds;
    }
    return report;
}

std::string dump(const EmitReport& r) {
    std::string s = "written: ties " + std::to_string(r.ties) + " chord ties " + std::to_string(r.chordTies) +
                    " slurs " + std::to_string(r.slurs) + " hairpins " + std::to_string(r.hairpins) + " tuplets " +
                    std::to_string(r.tuplets) + " volta ends " + std::to_string(r.voltaEnds) + "\n";
    for (const std::string& n : r.notes) s += "  " + n + "\n";
    return s;
}

}  // namespace recognition::signs::spanners
