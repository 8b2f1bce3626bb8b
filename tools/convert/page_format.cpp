// Page images recognised into a score of empty measures: every page of a TIFF, BMP or PDF file.
//   convert PAGE.tif OUT.enf
// A PDF is rendered into a temporary Group 4 TIFF first.
#include <QTemporaryDir>
#include <cstdio>

#include "convert_formats.h"
#include "imaging/pdf/pdf_to_tiff.h"
#include "model/score_model.h"
#include "recognition/score/page_driver.h"
#include "store/score_tree.h"

namespace convert {
namespace {

Score readPages(const std::filesystem::path& in, const Options&) {
    if (!std::filesystem::exists(in)) throw ConvertError(in.string() + ": no such file");
    std::filesystem::path pages = in;
    QTemporaryDir scratch;
    if (extensionOf(in) == "pdf") {
        if (!scratch.isValid()) throw ConvertError("no temporary folder for the PDF's pages");
        pages = std::filesystem::path(scratch.path().toStdString()) / "pages.tif";
        if (!imaging::pdf::ConvertPdfToTiff(in, pages)) throw ConvertError(in.string() + ": the PDF could not be rendered");
    }
    Score score;
    score.header.reset(store::AllocScoreHeader());
    if (!score.header) throw ConvertError("no memory for a new score");
    score.ctx = store::InitNewScore(score.header.get());
    if (!score.ctx) throw ConvertError("no memory for a new score");
    model::ScoreModel engine(score.header.get(), score.ctx);
    const recognition::score::BatchReport report = recognition::score::recognizePages(engine, {pages});
    std::fputs(recognition::score::dump(report).c_str(), stderr);
    if (report.recognized == 0) throw ConvertError(in.string() + ": no page with staves was recognised");
    if (!report.allRecognized()) throw ConvertError(in.string() + ": a page could not be recognised");
    score.ctx = engine.GetContext();
    return score;
}

const bool kRegistered = registerReader({{"tif", "tiff", "bmp", "pdf"}, {}, readPages});

}  // namespace
}  // namespace convert
