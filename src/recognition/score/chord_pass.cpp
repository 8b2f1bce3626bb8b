#include "recognition/score/chord_pass.h"

#include <new>
#include <optional>

#include "recognition/signs/loc_exc.h"
#include "recognition/signs/localizer/emit_symbols.h"
#include "store/bar_lines.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"

namespace recognition::score {

namespace {

// Puts cursor row 0 on the score's last page when it stands on no page.
bool standOnPage(store::ScoreContext& ctx) {
    using store::kEditRow;
    if (store::CursorLevel(ctx, kEditRow) >= store::kLevelPage) return true;
    if (store::CursorLevel(ctx, kEditRow) < store::kLevelScorePart && !store::SelectScorePart(ctx, kEditRow, 0))
        return false;
    const int pages = store::PageCount(ctx, kEditRow);
    return pages > 0 && store::SelectPage(ctx, kEditRow, pages - 1);
}

}  // namespace

ChordPassReport recognizePageChords(model::ScoreEngine& engine, const page::PageRuns& runs,
                                    const page::StaveSystemList& staves, signs::PageLocalizer* given, bool keep) {
    ChordPassReport report;
    std::optional<signs::PageLocalizer> own;
    signs::PageLocalizer& l = given ? *given : own.emplace();
    std::optional<signs::ResetGuard> resetAtEnd;
    if (!keep) resetAtEnd.emplace(l);
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || staves.count() == 0) return report;
    try {
        signs::TrBuf buffers(runs.width, runs.height);
        report.found = signs::recognizeStaveChords(l, staves, runs, buffers, {});
        if (!standOnPage(*ctx)) {
            report.failure = "no page to write the chords into";
            return report;
        }
        const signs::EmitCounts written = signs::emitRecognisedSymbols(l, *ctx, store::kEditRow);
        report.beamedChords = written.beamedChords;
        report.chords = written.chords;
        store::storeHooks().NumberMeasures(*ctx, store::CurrentScorePartIndex(*ctx, store::kEditRow));
    } catch (const signs::CLocExc& e) {
        report.failure = e.message();
    } catch (const std::bad_alloc&) {
        report.failure = "out of memory";
    }
    return report;
}

std::string dump(const ChordPassReport& r) {
    std::string s = signs::dump(r.found);
    s += "written: beamed chords " + std::to_string(r.beamedChords) + " chords " + std::to_string(r.chords) + "\n";
    if (!r.failure.empty()) s += "failed: " + r.failure + "\n";
    return s;
}

}  // namespace recognition::score
