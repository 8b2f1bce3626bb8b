// ENF scores: the program's own files, opened and saved by the score document; convert reads and
// writes them.
#include "document/formats/standard_formats.h"
#include "document/score_document.h"
#include "framework/doc_template.h"

namespace document::formats {
namespace {

// A failed load becomes a FormatError that names the file, with a general reason when the loader
// gives no detail. Header, context and side tables move on together, since the writer needs all
// three.
ScoreFile readEnfScore(const std::filesystem::path& in, const FormatOptions&) {
    enf::EnfReadOptions options;
    enf::EnfLoad load = enf::loadEnfFile(in, options);
    if (!load.result) {
        std::string why = load.result.detail.empty() ? "not a readable ENF score" : load.result.detail;
        throw FormatError(in.string() + ": " + why);
    }
    ScoreFile score;
    score.header = std::move(load.header);
    score.ctx = load.ctx;
    score.tables = std::move(load.result.tables);
    return score;
}

// The side tables are written along with the context, so what the reader put in them reaches the
// new file.
void writeEnfScore(ScoreFile& score, const std::filesystem::path& out, const FormatOptions&) {
    const enf::EnfWriteResult written = enf::saveEnfFile(out, *score.ctx, score.tables);
    if (!written) throw FormatError(out.string() + ": " + written.error);
}

}  // namespace

// writtenExtensions stays empty, so convert writes the same "enf" it reads. Saving passes on
// saveEnf's answer, which tells whether the document is now that file.
FileFormat enfFormat() {
    FileFormat f;
    f.name = "ENF";
    f.extensions = {"enf"};
    f.open = {{QStringLiteral("Quintavera Files"), {"enf"}, framework::kScoreKind}};
    f.saveAs = {{QStringLiteral("ENF File (*.enf)"), {}}};
    f.save = [](CEMFDoc& doc, const QString& path, const FormatOptions&) { return doc.saveEnf(path); };
    f.read = readEnfScore;
    f.write = writeEnfScore;
    return f;
}

}  // namespace document::formats
