// NIFF files read into a new score (the File > Import command): a file that fails a check, or
// whose data section holds chunks that cannot be read, is refused with its message and nothing is
// written; notes the import could not place are counted in a warning.
//
// NIFF and FFIN files, written. "--niff 6a" writes version 6a, "--niff sibelius" the 6b form for
// Sibelius (staves grouped by instrument, complete systems, separate syllables); the default is
// plain 6b. A score of several score parts gives one NIFF file per part (OUT_part1.nif, ...).
#include <cstdio>

#include "convert_formats.h"
#include "model/score_model.h"
#include "niff/niff_export.h"
#include "niff/niff_importer.h"
#include "store/score_header.h"

namespace convert {
namespace {

class ToolHooks : public niff::NiffExportHooks {
public:
    void multiStaffInstruments() override {
        std::fprintf(stderr, "note: instruments with more than one staff per system become several parts of the "
                             "same name\n");
    }
};

std::unique_ptr<model::ScoreModel> modelOf(Score& score) {
    auto m = std::make_unique<model::ScoreModel>(score.header.get(), score.ctx);
    m->m_TextStyles = score.tables.textStyles;
    return m;
}

void writeNiff(Score& score, const std::filesystem::path& out, const Options& options) {
    const std::string form = options.text("niff", "6b");
    niff::NiffExportOptions o;
    if (form == "6a") {
        o.is6b = false;
    } else if (form == "sibelius") {
        o.groupStavesByInstrument = o.completeSystems = o.separateSyllables = true;
    } else if (form != "6b") {
        throw ConvertError("--niff takes 6a, 6b or sibelius, not \"" + form + "\"");
    }
    auto model = modelOf(score);
    ToolHooks hooks;
    std::string error;
    if (niff::ExportNiff(*model, out, o, &hooks, &error) != niff::kExportWritten) throw ConvertError(error);
}

void writeFfin(Score& score, const std::filesystem::path& out, const Options&) {
    auto model = modelOf(score);
    ToolHooks hooks;
    std::string error;
    if (niff::ExportFfin(*model, out, &hooks, &error) != niff::kExportWritten) throw ConvertError(error);
}

Score readNiff(const std::filesystem::path& in, const Options&) {
    Score score;
    score.header.reset(store::AllocScoreHeader());
    if (!score.header) throw ConvertError("no memory for a new score");
    score.ctx = store::InitNewScore(score.header.get());
    if (!score.ctx) throw ConvertError("no memory for a new score");
    model::ScoreModel engine(score.header.get(), score.ctx);
    niff::CNiffImporter importer(engine);
    if (importer.ImportNiff(in) != 1) throw ConvertError(importer.message());
    // A damaged file whose music could not all be read is no conversion of it; notes the score had
    // no place for are told and the rest is converted.
    if (importer.skippedUnreadableChunks()) throw ConvertError(importer.warning());
    if (!importer.warning().empty()) std::fprintf(stderr, "convert: warning: %s\n", importer.warning().c_str());
    score.ctx = engine.GetContext();
    score.tables.textStyles = engine.m_TextStyles;
    return score;
}

const bool kRegistered = registerWriter({{"nif"}, {"niff"}, writeNiff}) && registerWriter({{"fin"}, {}, writeFfin}) &&
                         registerReader({{"nif"}, {}, readNiff});

}  // namespace
}  // namespace convert
