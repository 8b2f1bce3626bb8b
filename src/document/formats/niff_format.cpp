// NIFF files read into a new score (the File > Import command): a file that fails a check, or
// whose data section holds chunks that cannot be read, is refused with its message and nothing is
// written; notes the import could not place are counted in a warning.
//
// NIFF and FFIN files, written. "--niff 6a" writes version 6a, "--niff sibelius" the 6b form for
// Sibelius (staves grouped by instrument, complete systems, separate syllables); the default is
// plain 6b. A score of several score parts gives one NIFF file per part (OUT_part1.nif, ...).
// A score document's Save As offers the same three forms and FFIN (SaveAsNiff).
#include <cstdio>

#include "document/formats/standard_formats.h"
#include "document/niff_save.h"
#include "document/score_document.h"
#include "framework/doc_template.h"
#include "model/score_model.h"
#include "niff/niff_export.h"
#include "niff/niff_importer.h"
#include "store/score_header.h"

namespace document::formats {
namespace {

class ToolHooks : public niff::NiffExportHooks {
public:
    void multiStaffInstruments() override {
        std::fprintf(stderr, "note: instruments with more than one staff per system become several parts of the "
                             "same name\n");
    }
};

std::unique_ptr<model::ScoreModel> modelOf(ScoreFile& score) {
    auto m = std::make_unique<model::ScoreModel>(score.header.get(), score.ctx);
    m->m_TextStyles = score.tables.textStyles;
    return m;
}

// The "niff" option: 6a, 6b (the default) or sibelius.
NiffForm niffForm(const FormatOptions& options) {
    const std::string form = options.text("niff", "6b");
    if (form == "6a") return NiffForm::Niff6a;
    if (form == "sibelius") return NiffForm::Sibelius;
    if (form != "6b") throw FormatError("--niff takes 6a, 6b or sibelius, not \"" + form + "\"");
    return NiffForm::Niff6b;
}

void writeNiff(ScoreFile& score, const std::filesystem::path& out, const FormatOptions& options) {
    const niff::NiffExportOptions o = niffExportOptions(niffForm(options));
    auto model = modelOf(score);
    ToolHooks hooks;
    std::string error;
    if (niff::ExportNiff(*model, out, o, &hooks, &error) != niff::kExportWritten) throw FormatError(error);
}

void writeFfin(ScoreFile& score, const std::filesystem::path& out, const FormatOptions&) {
    auto model = modelOf(score);
    ToolHooks hooks;
    std::string error;
    if (niff::ExportFfin(*model, out, &hooks, &error) != niff::kExportWritten) throw FormatError(error);
}

ScoreFile readNiff(const std::filesystem::path& in, const FormatOptions&) {
    ScoreFile score = newScoreFile();
    model::ScoreModel engine(score.header.get(), score.ctx);
    niff::CNiffImporter importer(engine);
    if (importer.ImportNiff(in) != 1) throw FormatError(importer.message());
    // A damaged file whose music could not all be read is no conversion of it; notes the score had
    // no place for are told and the rest is converted.
    if (importer.skippedUnreadableChunks()) throw FormatError(importer.warning());
    if (!importer.warning().empty()) std::fprintf(stderr, "convert: warning: %s\n", importer.warning().c_str());
    score.ctx = engine.GetContext();
    score.tables.textStyles = engine.m_TextStyles;
    return score;
}

// Save As of a score document: exports, after the messages the form asks for. The document
// keeps its path and its modified flag; the user hears of a failure from SaveAsNiff.
bool saveNiff(CEMFDoc& doc, const QString& path, const FormatOptions& options) {
    SaveAsNiff(doc, *doc.scoreModel(), path, niffForm(options));
    return false;
}

bool saveFfin(CEMFDoc& doc, const QString& path, const FormatOptions&) {
    SaveAsNiff(doc, *doc.scoreModel(), path, NiffForm::Ffin);
    return false;
}

}  // namespace

FileFormat niffFormat() {
    FileFormat f;
    f.name = "NIFF";
    f.extensions = {"nif"};
    f.imports = {{QStringLiteral("NIFF Files"), {"nif"}, framework::kScoreKind}};
    f.saveAs = {{QStringLiteral("NIFF for Lime (*.nif)"), {{"niff", "6a"}}},
                {QStringLiteral("NIFF for Sibelius (*.nif)"), {{"niff", "sibelius"}}},
                {QStringLiteral("NIFF (*.nif)"), {{"niff", "6b"}}}};
    f.save = saveNiff;
    f.read = readNiff;
    f.writeOptions = {"niff"};
    f.write = writeNiff;
    return f;
}

FileFormat ffinFormat() {
    FileFormat f;
    f.name = "FFIN";
    f.extensions = {"fin"};
    constexpr std::uint32_t kFfinFilterStringId = 57392;  // "FFIN for Finale File Format (*.fin)"
    f.saveAs = {{QString(), {}, kFfinFilterStringId}};
    f.save = saveFfin;
    f.write = writeFfin;
    return f;
}

}  // namespace document::formats
