// Drawn pages: PNG (one page) and PDF (one page or all), through the same page drawing the score
// view and printing use.
//   convert SCORE.enf OUT.png [--page N] [--zoom PERCENT]
//   convert SCORE.enf OUT.pdf [--page N]
#include <QDir>
#include <memory>

#include "document/formats/standard_formats.h"
#include "imaging/io/png_file.h"
#include "model/draw/page_render.h"
#include "model/music_font.h"
#include "model/score_model.h"
#include "platform/temp_files.h"

namespace document::formats {
namespace {

// Reversed name order puts the highest version name first within each root, compared as text and
// not as numbers. A root that does not exist gives no entries and so adds nothing.
QStringList fontFolders() {
    QStringList folders;
    for (const QString& root : {QStringLiteral("/usr/share/lilypond"), QStringLiteral("/usr/local/share/lilypond")}) {
        const QDir dir(root);
        for (const QString& version : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
            folders << dir.filePath(version + "/fonts/otf");
    }
    return folders;
}

// The font is checked first, so a missing one stops the conversion before a model is built. The
// model is given the score's raw header and context pointers, so the score must outlive it.
std::unique_ptr<model::ScoreModel> drawnModelOf(ScoreFile& score) {
    if (!model::CheckConfiguredMusicFont(fontFolders()).available)
        throw FormatError("the music font is not installed (the LilyPond fonts package)");
    auto m = std::make_unique<model::ScoreModel>(score.header.get(), score.ctx);
    // The text styles are kept in the side tables, apart from the header and context, and have to
    // be handed over separately.
    m->m_TextStyles = score.tables.textStyles;
    return m;
}

void writePng(ScoreFile& score, const std::filesystem::path& out, const FormatOptions& options) {
    auto m = drawnModelOf(score);
    const int pages = model::draw::CountScorePages(*m);
    const long page = options.integer("page", 1, 1, 0x7FFF);
    const long zoom = options.integer("zoom", 100, 1, 1000);
    // The option's own range just bounds the number; this compares it with the score. For a score
    // of 3 pages, --page 5 passes the first check and fails here.
    if (page > pages)
        throw FormatError("--page " + std::to_string(page) + ": the score has " + std::to_string(pages) + " page(s)");
    const QImage image = model::draw::RenderPrintedPageImage(*m, int(page), int(zoom));
    if (image.isNull()) throw FormatError("page " + std::to_string(page) + " has no size to draw");
    // The image is encoded whole before the old file is replaced.
    platform::AtomicFile file(out);
    if (!file.open()) throw FormatError(out.string() + ": " + file.error());
    const std::vector<std::uint8_t> png = imaging::io::EncodePng(image);
    // A failed write skips the commit, and either failure is reported with the file's own error
    // text.
    if (!file.write(png) || !file.commit()) throw FormatError(out.string() + ": " + file.error());
}

void writePdf(ScoreFile& score, const std::filesystem::path& out, const FormatOptions& options) {
    auto m = drawnModelOf(score);
    // Page 0 stands for the whole score. The option's least value is 1, so it arises just when
    // --page is left out.
    const long page = options.has("page") ? options.integer("page", 1, 1, 0x7FFF) : 0;
    std::string error;
    if (!model::draw::WriteScorePdf(*m, out, int(page), error))
        throw FormatError(out.string() + ": " + error);
}

}  // namespace

// The format has no read function, so reader() passes it over. The font flags keep their default
// of true because drawing needs fonts.
FileFormat pngFormat() {
    FileFormat f;
    f.name = "PNG";
    f.extensions = {"png"};
    f.writeOptions = {"page", "zoom"};
    f.write = writePng;
    return f;
}

// "zoom" is not listed, so convert refuses it for a PDF.
FileFormat pdfFormat() {
    FileFormat f;
    f.name = "PDF";
    f.extensions = {"pdf"};
    f.writeOptions = {"page"};
    f.write = writePdf;
    return f;
}

}  // namespace document::formats
