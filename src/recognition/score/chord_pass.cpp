#include "recognition/score/chord_pass.h"

#include <algorithm>
#include <new>
#include <optional>

#include "platform/app_settings.h"
#include "recognition/common/loc_exc.h"
#include "recognition/common/select_page_staff.h"
#include "recognition/notes/rest_emission.h"
#include "recognition/signs/diagrams/chord_diagrams.h"
#include "recognition/signs/dynamics/dynamics_analyser.h"
#include "recognition/signs/localizer/emit_symbols.h"
#include "recognition/signs/localizer/inter_stave_scanner.h"
#include "recognition/signs/localizer/mark_arbitration.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"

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

short clampShort(int v) { return short(std::clamp(v, -32768, 32767)); }

store::ShortRect shortRect(const platform::Rect& r) {
    return {clampShort(r.left), clampShort(r.top), clampShort(r.right), clampShort(r.bottom)};
}

// The default playback amount of a fermata: byte 106 of the document settings.
constexpr std::size_t kFermataAmountSetting = 106;

// Rests go in through the store's note entry on row 0: a note-less stem in a column at the rest's
// point, boxed where the rest was found.
class StoreRestWriter : public notes::RestWriter {
public:
    explicit StoreRestWriter(store::ScoreContext& ctx) : m_ctx(ctx) {}

    bool selectStave(int stave, notes::StaffFrame& frame) override {
        if (!common::selectPageStaff(m_ctx, store::kEditRow, stave)) return false;
        const store::StaffBlockRef staff = store::CurrentStaffBlock(m_ctx, store::kEditRow);
        if (!staff) return false;
        const store::ShortRect r = staff.rect().get();
        frame = {r.left, r.top, r.bottom};
        m_frame = frame;
        return true;
    }

    int writeRest(const notes::RestToWrite& rest) override {
        const platform::Point at{m_frame.left + (rest.staffBox.left + rest.staffBox.right) / 2,
                                 m_frame.top + (rest.staffBox.top + rest.staffBox.bottom) / 2};
        const int column = store::InsertNoteAtPoint(m_ctx, at, rest.code, rest.dots, 0, 0, 0, -1, 0);
        if (std::int16_t(column) < 0) return -1;
        const store::StaffRecordSlot* slot = store::CurrentStaffSlot(m_ctx, store::kEditRow);
        store::StaffBlockRef b = store::CurrentStaffBlock(m_ctx, store::kEditRow);
        if (!slot || !b) return column;
        auto recordAt = [&](int offset, store::TagWord tag) -> std::uint8_t* {
            if (offset <= 0 || offset >= b.sendOffset()) return nullptr;
            std::uint8_t* p = b.record(offset);
            return store::loadTag(p) == tag ? p : nullptr;
        };
        std::uint8_t* stem = recordAt(slot->stem, store::tagWord("stem"));
        std::uint8_t* col = recordAt(slot->column, store::tagWord("vrte"));
        if (!stem || !col) return column;
        store::StemRec s(stem);
        s.setBox(shortRect(rest.staffBox));
        if (rest.fermata) {
            s.setFermataBowing(std::uint8_t((s.fermataBowing() & ~0x03) | rest.fermata));
            s.setFermataAmount(platform::programSettings().enfDocument.u8(kFermataAmountSetting));
        }
        platform::Rect box = rest.staffBox;
        if (!rest.extrasBox.isEmpty()) box = box.united(rest.extrasBox);
        store::ColumnRec c(col);
        const store::ShortRect old = c.box();
        // A column that holds other stems keeps their extent too.
        if (c.stemCount() > 1) box = box.united(platform::Rect{old.left, old.top, old.right, old.bottom});
        c.setBox(shortRect(box));
        return column;
    }

private:
    store::ScoreContext& m_ctx;
    notes::StaffFrame m_frame;
};

}  // namespace

PageChords readPageChords(signs::PageLocalizer& l, const page::PageRuns& runs, const page::StaveSystemList& staves,
                          const std::vector<int>& signatureEnds, const signs::ChordPassOptions& options) {
    PageChords read;
    if (staves.count() == 0) return read;
    ChordPassReport& report = read.report;
    try {
        common::TrBuf buffers(runs.width, runs.height);
        // The stem pass keeps its own opening zone: a time signature voted from one stave can
        // reach over the first chord of the others.
        signs::ChordPassOptions stemOptions = options;
        stemOptions.signatureEnds.clear();
        // Marks between the staves are read before the stems, so their strokes are not taken for
        // stems; they are written after the notes they stand under.
        report.marks = int(signs::scanInterStaveMarks(l, staves, runs, read.marks, options.pedals).size());
        // Chord diagrams above the systems: their strings are no stems either.
        read.diagrams = signs::searchChordDiagrams(l, staves, runs, options.fretboardStrings);
        report.found = signs::recognizeStaveChords(l, staves, runs, buffers, stemOptions);
        // What is read so far is masked; the accidentals the other symbols hid are looked for
        // again on the masked page.
        {
            page::PageRuns masked{runs.width, runs.height, runs.units, page::RunImage(runs.rows.capacityBytes()),
                                  page::RunImage()};
            l.buildPageMask(runs, staves, masked, signs::markBoxes(read.marks));
        }
        // Rests and whole notes between the staves; the whole notes join the stem tables.
        report.stemlessHeads = signs::localizeInterStaveSymbols(l, staves, runs, nullptr, signatureEnds, options.bowingMarks).heads;
        // Marks, dots and key signatures that two recognisers claim are settled.
        signs::arbitrateMarksAndSigns(l, &read.marks);
    } catch (const common::CLocExc& e) {
        report.failure = e.message();
    } catch (const std::bad_alloc&) {
        report.failure = "out of memory";
    }
    return read;
}

ChordPassReport writePageChords(model::ScoreModel& engine, signs::PageLocalizer& l,
                                const page::StaveSystemList& staves, const page::PageRuns& runs, PageChords& read) {
    ChordPassReport report = std::move(read.report);
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || staves.count() == 0 || !report.failure.empty()) return report;
    try {
        if (!standOnPage(*ctx)) {
            report.failure = "no page to write the chords into";
            return report;
        }
        const signs::EmitCounts written = signs::emitRecognisedSymbols(l, *ctx, store::kEditRow);
        report.beamedChords = written.beamedChords;
        report.chords = written.chords;
        // The rests are placed by the columns' boxes as laid out.
        relayoutColumnsOfPage(engine, store::kEditRow);
        StoreRestWriter restWriter(*ctx);
        report.rests = notes::emitRests(l.rests, staves, runs, restWriter, [&l](int stave) -> const common::StaveMetrics* {
            const signs::StaveParams* s = l.staveAt(stave);
            return s ? &s->metrics : nullptr;
        });
        report.arpeggios = signs::emitArpeggios(l.arpeggios, *ctx, store::kEditRow);
        report.marksWritten = signs::emitPageMarks(engine, store::kEditRow, read.marks);
        report.diagrams = signs::writeChordDiagrams(engine, store::kEditRow, read.diagrams);
        store::storeHooks().NumberMeasures(*ctx, store::CurrentScorePartIndex(*ctx, store::kEditRow));
    } catch (const common::CLocExc& e) {
        report.failure = e.message();
    } catch (const std::bad_alloc&) {
        report.failure = "out of memory";
    }
    return report;
}

int relayoutColumnsOfPage(model::ScoreModel& engine, int row) {
    // The layout of a column as recognition writes it: its box and heads, not its stems or beams.
    constexpr int kRecognisedColumnLayout = 5;
    const store::TagWord column = store::tagWord("vrte");
    int laidOut = 0;
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || store::CursorLevel(*ctx, row) < store::kLevelPage) return 0;
    engine.ReleaseCursorToLevel(row, store::kLevelPage);
    const int systems = engine.GetRowSystemCount(row);
    for (int s = 0; s < systems; ++s) {
        if (engine.SelectRowSystem(row, s) != store::kLevelSystem) break;
        const int staves = engine.GetRowStaffCount(row);
        for (int t = 0; t < staves; ++t) {
            if (engine.SelectRowStaff(row, t) != store::kLevelStaff) break;
            for (int off = 0; off >= 0;) {
                store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, row);
                if (!b) break;
                if (!store::streams::tagAt(b, off, column)) {
                    off = store::streams::nextRecord(b, off);
                    continue;
                }
                const int at = engine.RelayoutNoteColumn(off, kRecognisedColumnLayout, row, 0);
                laidOut += at >= 0;
                off = store::streams::nextRecord(store::CurrentStaffBlock(*ctx, row), at >= 0 ? at : off);
            }
            engine.ReleaseCursorToLevel(row, store::kLevelSystem);
        }
        engine.ReleaseCursorToLevel(row, store::kLevelPage);
    }
    return laidOut;
}

ChordPassReport recognizePageChords(model::ScoreModel& engine, const page::PageRuns& runs,
                                    const page::StaveSystemList& staves, signs::PageLocalizer* given, bool keep,
                                    const std::vector<int>& signatureEnds, const signs::ChordPassOptions& options) {
    std::optional<signs::PageLocalizer> own;
    signs::PageLocalizer& l = given ? *given : own.emplace();
    std::optional<signs::ResetGuard> resetAtEnd;
    if (!keep) resetAtEnd.emplace(l);
    if (!engine.GetContext() || staves.count() == 0) return {};
    PageChords read = readPageChords(l, runs, staves, signatureEnds, options);
    return writePageChords(engine, l, staves, runs, read);
}

std::string dump(const ChordPassReport& r) {
    std::string s = signs::dump(r.found);
    s += "written: beamed chords " + std::to_string(r.beamedChords) + " chords " + std::to_string(r.chords) +
         " rests " + std::to_string(r.rests) + " arpeggios " + std::to_string(r.arpeggios) + " marks " +
         std::to_string(r.marksWritten) + "\n";
    if (!r.failure.empty()) s += "failed: " + r.failure + "\n";
    return s;
}

}  // namespace recognition::score
