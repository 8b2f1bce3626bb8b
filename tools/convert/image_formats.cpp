// Drawn pages: PNG (one page) and PDF (one page or all), through the same page drawing the score
// view and printing use.
//   convert SCORE.enf OUT.png [--page N] [--zoom PERCENT]
//   convert SCORE.enf OUT.pdf [--page N]
#include <QDir>
#include <memory>

#include "convert_formats.h"
#include "imaging/io/png_file.h"
#include "model/draw/page_render.h"
#include "model/music_font.h"
#include "model/score_model.h"
#include "platform/temp_files.h"

namespace convert {
namespace {

QStringList fontFolders() {
    QStringList folders;
    for (const QString& root : {QStringLiteral("/usr/share/lilypond"), QStringLiteral("/usr/local/share/lilypond")}) {
        const QDir dir(root);
        for (const QString& version : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
            folders << dir.filePath(version + "/fonts/otf");
    }
    return folders;
}

// The font is checked before a model is built, so both writers fail early with a message the user
// can act on. The model is built on the score's raw header and context pointers, so the score must
// outlive it.
std::unique_ptr<model::ScoreModel> modelOf(Score& score) {
    if (!model::CheckConfiguredMusicFont(fontFolders()).available)
        throw ConvertError("the music font is not installed (the LilyPond fonts package)");
    auto m = std::make_unique<model::ScoreModel>(score.header.get(), score.ctx);
    m->m_TextStyles = score.tables.textStyles;
    return m;
}

void writePng(Score& score, const std::filesystem::path& out, const Options& options) {
    auto m = modelOf(score);
    const int pages = model::draw::CountScorePages(*m);
    const long page = options.integer("page", 1, 1, 0x7FFF);
    const long zoom = options.integer("zoom", 100, 1, 1000);
    // integer() has checked only the fixed range; the real page count is known here. With 3 pages,
    // --page 5 is refused, and a score of no pages refuses even the default page 1.
    if (page > pages)
        throw ConvertError("--page " + std::to_string(page) + ": the score has " + std::to_string(pages) + " page(s)");
    const QImage image = model::draw::RenderPrintedPageImage(*m, int(page), int(zoom));
    if (image.isNull()) throw ConvertError("page " + std::to_string(page) + " has no size to draw");
    // The image is encoded whole before the old file is replaced.
    platform::AtomicFile file(out);
    if (!file.open()) throw ConvertError(out.string() + ": " + file.error());
    const std::vector<std::uint8_t> png = imaging::io::EncodePng(image);
    if (!file.write(png) || !file.commit()) throw ConvertError(out.string() + ": " + file.error());
}

void writePdf(Score& score, const std::filesystem::path& out, const Options& options) {
    auto m = modelOf(score);
    // 0 means that no page was chosen and the whole score is written. A user cannot type it,
    // because integer() takes 1 as its minimum.
    const long page = options.has("page") ? options.integer("page", 1, 1, 0x7FFF) : 0;
    std::string error;
    if (!model::draw::WriteScorePdf(*m, out, int(page), error))
        throw ConvertError(out.string() + ": " + error);
}

// The option lists differ on purpose: zoom sets the size of the PNG image, and writePdf reads only
// page.
const bool kRegistered = registerWriter({{"png"}, {"page", "zoom"}, writePng}) &&
                         registerWriter({{"pdf"}, {"page"}, writePdf});

}  // namespace
}  // namespace convert
