// ENF scores, read and written.
#include "convert_formats.h"

namespace convert {
namespace {

// A failed load becomes a ConvertError that names the file, with a general reason when the loader
// gives no detail. The header's ownership moves into the score, while ctx is passed on as a plain
// pointer beside it.
Score readEnfScore(const std::filesystem::path& in, const Options&) {
    document::enf::EnfReadOptions options;
    document::enf::EnfLoad load = document::enf::loadEnfFile(in, options);
    if (!load.result) {
        std::string why = load.result.detail.empty() ? "not a readable ENF score" : load.result.detail;
        throw ConvertError(in.string() + ": " + why);
    }
    Score score;
    score.header = std::move(load.header);
    score.ctx = load.ctx;
    score.tables = std::move(load.result.tables);
    return score;
}

void writeEnfScore(Score& score, const std::filesystem::path& out, const Options&) {
    const document::enf::EnfWriteResult written = document::enf::saveEnfFile(out, *score.ctx, score.tables);
    if (!written) throw ConvertError(out.string() + ": " + written.error);
}

// Initialising this constant does the registering. The writer is added only if registerReader
// returns true, which it does.
const bool kRegistered = registerReader({{"enf"}, {}, readEnfScore}) && registerWriter({{"enf"}, {}, writeEnfScore});

}  // namespace
}  // namespace convert
