/*
 * Both entry points run a CNiffExporter on the score's edit row and turn its result code into the
 * caller's error line. The NIFF path copies the options and loops over the score parts with one
 * exporter; the FFIN path makes a single call with part -1, which puts the parts into one file.
 */
#include "niff/niff_export.h"

#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"

namespace niff {

namespace {

using store::kEditRow;

// Passes the result through unchanged. On failure the message starts with the path of the file
// concerned, and a generic phrase stands in when the exporter left no reason.
int finish(int result, const CNiffExporter& exporter, const std::filesystem::path& path, std::string* error) {
    if (result != kExportWritten && error)
        *error = path.string() + ": " + (exporter.lastError.empty() ? "the export failed" : exporter.lastError);
    return result;
}

}  // namespace

int ExportNiff(model::ScoreModel& score, const std::filesystem::path& path, const NiffExportOptions& options,
               NiffExportHooks* hooks, std::string* error) {
    model::CursorPositionGuard guard(&score, kEditRow, false);
    store::ScoreContext* ctx = score.GetContext();
    if (!ctx) return kExportBuildFailed;
    const int parts = store::ScorePartCount(*ctx, kEditRow);
    CNiffExporter exporter(hooks);
    exporter.groupStavesByInstrument = options.groupStavesByInstrument;
    // B takes effect only together with A, although the exporter itself would also accept B alone.
    exporter.completeSystems = options.completeSystems && options.groupStavesByInstrument;
    exporter.separateSyllables = options.separateSyllables;
    const NiffVariant variant = options.is6b ? NiffVariant::Niff6b : NiffVariant::Niff6a;
    // With at most one part the file keeps the caller's path, without a part suffix.
    if (parts <= 1) return finish(exporter.Export(&score, kEditRow, path, variant, 0), exporter, path, error);
    for (int i = 0; i < parts; ++i) {
        const std::filesystem::path file = makePartFileName(path, i);
        const int result = exporter.Export(&score, kEditRow, file, variant, i);
        if (result != kExportWritten) return finish(result, exporter, file, error);
    }
    return kExportWritten;
}

int ExportFfin(model::ScoreModel& score, const std::filesystem::path& path, NiffExportHooks* hooks,
               std::string* error) {
    model::CursorPositionGuard guard(&score, kEditRow, false);
    CNiffExporter exporter(hooks);
    return finish(exporter.Export(&score, kEditRow, path, NiffVariant::Ffin, -1), exporter, path, error);
}

}  // namespace niff
