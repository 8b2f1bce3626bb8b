// Page images recognised into a score: every page of a TIFF, BMP or PDF file. The program opens
// them as image documents (File > Open).
//   convert PAGE.tif OUT.enf [--layout COUNTS.json] [--spanners 0|1] [--endings 0|1] [--heavy-beams 0|1]
//                            [--triplets 0|1] [--implied-triplets 0|1] [--pedals 0|1] [--join-voices 0..4]
//                            [--rotate 90|180|270]
// A PDF is rendered into a temporary Group 4 TIFF first. --layout writes what the score holds per
// system of each page (staves, bar lines, note heads, rests) as JSON, in the corpus truth's form,
// with the measures the recognition held against their time signatures and how many of them add up
// in every staff, and lists the measures (page, system, staff, measure: 1-based) that do not.
// --spanners 0 leaves ties, slurs, hairpins, voltas and tuplet brackets unrecognised (to measure
// what they bring). --endings 0 looks for no volta brackets; --heavy-beams 1 expects
// the thicker beams of some engravings; --triplets 0 looks for no tuplet brackets,
// --implied-triplets 1 takes every beamed group of three as a triplet, "3" printed or not, and
// --pedals 1 reads pedal marks, as the recognition options of those names do. --join-voices joins
// voices set apart by up to 1/8 .. 3/4 of a note head after the recognition's clean-up (0, the
// default: never). --rotate turns every page clockwise by a quarter, half or three-quarter turn
// before it is recognised, as the image document's Rotate does for a page that stands sideways.
// Standard output gets one summary line ("IN: 1 page, 4 systems, 8 staves, 210 note heads, 9 rests");
// standard error names each page that was not recognised and why. What each stage found, and what
// the stages passed over after an error in their tables, is recog-trace's to show.
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>

#include "document/formats/standard_formats.h"
#include "framework/doc_template.h"
#include "imaging/pdf/pdf_to_tiff.h"
#include "model/operations/recognition_cleanup.h"
#include "model/score_model.h"
#include "recognition/score/page_driver.h"
#include "recognition/score/page_score.h"
#include "recognition/score/page_source.h"
#include "recognition/score/recognition_batch.h"
#include "store/score_tree.h"

namespace document::formats {
namespace {

void writeLayout(model::ScoreEngine& engine, const recognition::score::BatchReport& report, const std::string& file) {
    // The measure check of each page written into the score, in page order.
    std::vector<const recognition::measures::MeasureCheckReport*> checks;
    for (const recognition::score::PageReport& page : report.pages)
        if (page.outcome == recognition::score::PageOutcome::Recognized) checks.push_back(&page.measures);
    std::string json = "{\n \"pages\": " + std::to_string(report.recognized) + ",\n \"systems\": [";
    std::string unfit;
    bool first = true;
    for (int page = 0; page < report.recognized; ++page) {
        const recognition::score::ScorePageCounts c = recognition::score::countScorePage(engine, page);
        const recognition::measures::MeasureCheckReport* check =
            std::size_t(page) < checks.size() ? checks[std::size_t(page)] : nullptr;
        for (int k = 0; k < c.systems; ++k) {
            json += std::string(first ? "" : ",") + "\n  {\"page\": " + std::to_string(page + 1) +
                    ", \"staves\": " + std::to_string(c.stavesPerSystem[std::size_t(k)]) +
                    ", \"barlines\": " + std::to_string(c.barlinesPerSystem[std::size_t(k)]) +
                    ", \"noteheads\": " + std::to_string(c.noteheadsPerSystem[std::size_t(k)]) +
                    ", \"rests\": " + std::to_string(c.restsPerSystem[std::size_t(k)]);
            if (check && std::size_t(k) < check->systems.size())
                json += ", \"measures\": " + std::to_string(check->systems[std::size_t(k)].judged) +
                        ", \"measures_adding_up\": " + std::to_string(check->systems[std::size_t(k)].addingUp);
            json += "}";
            first = false;
        }
        for (const recognition::measures::UnfitMeasure& u : check ? check->unfit : std::vector<recognition::measures::UnfitMeasure>{})
            unfit += std::string(unfit.empty() ? "" : ",") + "\n  {\"page\": " + std::to_string(page + 1) +
                     ", \"system\": " + std::to_string(u.system + 1) + ", \"staff\": " + std::to_string(u.staff + 1) +
                     ", \"measure\": " + std::to_string(u.number) + "}";
    }
    json += "\n ],\n \"measures_not_adding_up\": [" + unfit + (unfit.empty() ? "" : "\n ") + "]\n}\n";
    QSaveFile out(QString::fromStdString(file));
    if (!out.open(QIODevice::WriteOnly) || out.write(json.data(), qint64(json.size())) != qint64(json.size()) ||
        !out.commit())
        throw FormatError(file + ": the layout counts could not be written");
}

std::string summary(const std::filesystem::path& in, model::ScoreEngine& engine,
                    const recognition::score::BatchReport& report) {
    int systems = 0, staves = 0, heads = 0, rests = 0;
    for (int page = 0; page < report.recognized; ++page) {
        const recognition::score::ScorePageCounts c = recognition::score::countScorePage(engine, page);
        systems += c.systems;
        for (int n : c.stavesPerSystem) staves += n;
        for (int n : c.noteheadsPerSystem) heads += n;
        for (int n : c.restsPerSystem) rests += n;
    }
    const auto counted = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string line = in.filename().string() + ": " + counted(report.recognized, "page", "pages") + ", " +
                       counted(systems, "system", "systems") + ", " + counted(staves, "staff", "staves") + ", " +
                       counted(heads, "note head", "note heads") + ", " + counted(rests, "rest", "rests");
    return line + "\n";
}

// The driver's passes as they are, with the spanner pass switched on or off.
class PassSwitches : public recognition::score::RecognitionHooks {
public:
    explicit PassSwitches(bool spanners) : m_spanners(spanners) {}
    bool RecognizeSpanners() override { return m_spanners; }

private:
    bool m_spanners;
};

ScoreFile readPages(const std::filesystem::path& in, const FormatOptions& options) {
    // A name too long, a folder that cannot be searched, a loop of links: said in words.
    std::error_code ec;
    if (!std::filesystem::exists(in, ec)) throw FormatError(in.string() + ": " + (ec ? ec.message() : "no such file"));
    std::filesystem::path pages = in;
    QTemporaryDir scratch;
    if (extensionOf(in) == "pdf") {
        if (!scratch.isValid()) throw FormatError("no temporary folder for the PDF's pages");
        pages = std::filesystem::path(scratch.path().toStdString()) / "pages.tif";
        if (!imaging::pdf::ConvertPdfToTiff(in, pages)) throw FormatError(in.string() + ": the PDF could not be rendered");
    }
    ScoreFile score = newScoreFile();
    model::ScoreModel engine(score.header.get(), score.ctx);
    PassSwitches passes(options.integer("spanners", 1, 0, 1) != 0);
    recognition::score::RecognitionBatchSettings settings;
    settings.passes.spanners.endings = options.integer("endings", 1, 0, 1) != 0;
    settings.passes.chords.heavyBeams = options.integer("heavy-beams", 0, 0, 1) != 0;
    settings.passes.chords.pedals = options.integer("pedals", 0, 0, 1) != 0;
    settings.passes.spanners.triplets = options.integer("triplets", 1, 0, 1) != 0;
    settings.passes.spanners.implied = options.integer("implied-triplets", 0, 0, 1) != 0;
    const long degrees = options.integer("rotate", 0, 0, 270);
    if (degrees % 90 != 0) throw FormatError("--rotate takes 90, 180 or 270");
    recognition::score::TurnedPageSource source({pages}, int(degrees));
    const recognition::score::BatchReport report = recognition::score::recognizePages(engine, source, passes, {}, &settings);
    bool failed = false;
    for (std::size_t i = 0; i < report.pages.size(); ++i) {
        const recognition::score::PageReport& page = report.pages[i];
        if (page.outcome == recognition::score::PageOutcome::Recognized) continue;
        failed = failed || page.outcome == recognition::score::PageOutcome::Failed;
        std::fprintf(stderr, "convert: %s, page %zu: %s\n", in.string().c_str(), i + 1,
                     page.detail.empty() ? "no staves found" : page.detail.c_str());
    }
    if (failed) throw FormatError(in.string() + ": the recognition of a page failed");
    if (report.recognized == 0) throw FormatError(in.string() + ": no page with staves was recognised");
    if (!report.allRecognized()) throw FormatError(in.string() + ": a page could not be recognised");
    int unit = 0;
    for (const recognition::score::PageReport& page : report.pages) unit = page.headWidth > 0 ? page.headWidth : unit;
    model::RunRecognitionCleanup(engine, options.integer("join-voices", 0, 0, 4), unit);
    if (options.has("layout")) writeLayout(engine, report, options.text("layout", ""));
    std::fputs(summary(in, engine, report).c_str(), stdout);
    score.ctx = engine.GetContext();
    return score;
}

}  // namespace

FileFormat pageImageFormat() {
    FileFormat f;
    f.name = "Page images";
    f.extensions = {"tif", "tiff", "bmp", "pdf"};
    f.open = {{QStringLiteral("Image Files"), {"tif", "pdf", "bmp"}, framework::kImageKind}};
    f.readOptions = {"layout", "spanners", "endings", "heavy-beams", "triplets", "implied-triplets", "pedals",
                     "join-voices", "rotate"};
    f.read = readPages;
    f.readNeedsFonts = false;
    return f;
}

}  // namespace document::formats
