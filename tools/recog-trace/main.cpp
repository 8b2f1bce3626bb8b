// recog-trace PAGE [--out DIR]
//
// Runs the page-analysis stages on a page image (TIFF, BMP, or the first page of a PDF) and shows what each found, so that anyone can see
// where a page goes wrong. A page whose staves drift is traced turned level, as the recognition batch reads it
// again ("levelled: ..." after the page line). Standard output gets the staves and systems, then per system its bar
// lines ("system K: barlines N" with the x of each) and per stave its bar-line row; with --out every trace
// entry is written to DIR as a numbered text file, or as a PNG of the page with the entry's marks.
// The stems, heads and chords of every stave follow the staves, then the rests (with their duration
// code) and whole notes the inter-stave scan found: "system K: noteheads N rests M" per system;
// the page's beams (each with its stems as stave:stem and t or b for the end) go to the trace as
// text and as a PNG with the beam's two edges and a dot at each of its stem ends. Then per stave
// the clef, key and time signature found at its start, with their scores and boxes ("stave N: clef
// ... key ... time ...") and the clef changes before its bar lines ("  change candidate ..."),
// the key and time changes after them ("  key change ...", "  time ..."), and each system's time
// signature; the PNG of the entry "stave_start_signs" boxes clefs in
// blue, accidentals in green and time signatures in magenta. The articulation marks found around
// the chords follow per system ("system K: marks N" and a line per mark with its stave and box);
// the trace entry "marks" boxes them in green on the page.
// Last the spanner candidates: each tie, slur, hairpin, tuplet bracket and volta with its ends and
// box ("tie stave N seed ... ends ..."), drawn in the entry "spanner candidates" (ties green,
// slurs blue, hairpins purple, tuplet brackets orange, voltas olive); which notes a curve ties is
// decided when it is written into a score (tools/convert). Then the stems, heads, beams and
// signs the stages skipped after an error in their tables, per site and kind ("skipped after
// table errors: N", then "  site kind count").
// Exit status: 0 done, 1 the page or a trace file could not be read or written, 2 bad arguments.
// The last line is the summary "staves: N systems: M".
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "imaging/bilevel_page.h"
#include "imaging/pdf/pdf_to_tiff.h"
#include "recognition/page/barline_detection.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/run_image.h"
#include "recognition/page/staff_lines.h"
#include "recognition/page/systems.h"
#include "recognition/common/loc_exc.h"
#include "recognition/common/skipped_items.h"
#include "recognition/score/page_source.h"
#include "recognition/notes/mark_probes.h"
#include "recognition/signs/diagrams/chord_diagrams.h"
#include "recognition/signs/dynamics/dynamics_analyser.h"
#include "recognition/signs/localizer/inter_stave_scanner.h"
#include "recognition/signs/localizer/mark_arbitration.h"
#include "recognition/signs/localizer/stave_chords.h"
#include "recognition/signs/signatures/sign_pass.h"
#include "recognition/signs/spanners/spanner_localizer.h"

using namespace recognition::page;

namespace {

QImage pageImage(const PageView& page) {
    QImage image(page.width, page.height, QImage::Format_RGB32);
    for (int y = 0; y < page.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < page.width; ++x) line[x] = page.isBlack(x, y) ? qRgb(150, 150, 150) : qRgb(255, 255, 255);
    }
    return image;
}

void drawMarks(QImage& image, const std::vector<TraceMark>& marks) {
    QPainter painter(&image);
    for (const TraceMark& m : marks) {
        QPen pen{QColor::fromRgb(QRgb(0xFF000000u | m.rgb))};
        pen.setWidth(m.shape == TraceMark::Shape::Dot ? 7 : 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        switch (m.shape) {
        case TraceMark::Shape::Box:
            painter.drawRect(m.x0, m.y0, m.x1 - m.x0 - 1, m.y1 - m.y0 - 1);
            break;
        case TraceMark::Shape::Line:
            painter.drawLine(m.x0, m.y0, m.x1, m.y1);
            break;
        case TraceMark::Shape::Dot:
            painter.drawPoint(m.x0, m.y0);
            break;
        }
    }
}

// Makes the output folder; false with a message when it cannot be made or is not a folder.
bool prepareOutDir(const char* outDir) {
    const QFileInfo info(QString::fromLocal8Bit(outDir));
    if (info.exists() && !info.isDir()) {
        std::fprintf(stderr, "recog-trace: --out %s is not a folder\n", outDir);
        return false;
    }
    if (!QDir().mkpath(info.filePath())) {
        std::fprintf(stderr, "recog-trace: cannot make the folder %s\n", outDir);
        return false;
    }
    if (!QFileInfo(info.filePath()).isWritable()) {
        std::fprintf(stderr, "recog-trace: cannot write into the folder %s\n", outDir);
        return false;
    }
    return true;
}

bool writeText(const std::string& file, const std::string& text) {
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return false;
    const bool written = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && written;
}

std::string fileName(int index, const std::string& name, const char* extension) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", index);
    return prefix + name + extension;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    const char* outDir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            outDir = argv[++i];
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else
            path = nullptr, i = argc;
    }
    if (!path) {
        std::fprintf(stderr, "usage: recog-trace PAGE [--out DIR]\n");
        return 2;
    }
    // A PDF's first page is traced as recognition reads it: rendered into a TIFF first.
    std::filesystem::path pageFile = path;
    QTemporaryDir scratch;
    if (QFileInfo(QString::fromLocal8Bit(path)).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        pageFile = std::filesystem::path(scratch.path().toStdString()) / "pages.tif";
        if (!scratch.isValid() || !imaging::pdf::ConvertPdfToTiff(path, pageFile)) {
            std::fprintf(stderr, "recog-trace: %s could not be rendered into a page image\n", path);
            return 1;
        }
    }
    imaging::BilevelPage page = imaging::LoadBilevelPage(pageFile, 0);
    std::optional<PageView> loaded = pageViewOf(page.image);
    if (page.result != 0 || !loaded) {
        std::fprintf(stderr, "recog-trace: %s is no readable page image (code %d)\n", path, page.result);
        return 1;
    }
    // A page whose staves drift is traced turned level, as the recognition batch reads it again.
    int levelledBy = 0;
    if (PageRunsResult probe = buildPageRuns(*loaded); probe.runs) {
        const StaffFinderResult drift = findStaffLines(*probe.runs);
        if (drift.found && drift.staves.skewSlope != 0 &&
            recognition::score::turnPageLevel(page.image, drift.staves.skewSlope)) {
            levelledBy = drift.staves.skewSlope;
            loaded = pageViewOf(page.image);
        }
    }
    // Made only for a page that was read: a failed run leaves no empty folder.
    if (outDir && !prepareOutDir(outDir)) return 1;
    const PageView& view = *loaded;
    PageRunsResult built = buildPageRuns(view);
    if (!built.runs) {
        std::fprintf(stderr, "recog-trace: the run-length images could not be built (string %u)\n",
                     messageFor(built.status).textId);
        return 1;
    }
    const PageRuns& runs = *built.runs;
    // Every item a stage skips after a table error is counted here and listed at the end.
    recognition::common::SkippedItems skipped;
    const recognition::common::SkipTally tally(skipped);
    StageTrace trace;
    StaffFinderResult result = findStaffLines(runs, &trace);
    PageBarlines barlines;
    std::vector<StageMessage> barlineMessages;
    if (result.found) findBarlines(runs, result.staves, barlines, barlineMessages, &trace);

    // The opening signs first, as the page driver reads them: the chords are looked for after them.
    recognition::signs::SignPassResult signs = recognition::signs::recognizeStaveStartSigns(result.staves, runs, &trace);
    if (result.found) {
        const auto bars = recognition::signs::barlineBoxes(barlines.onPage, result.staves.count());
        recognition::signs::recognizeBarlineChanges(result.staves, runs, bars, signs);
    }
    const std::vector<int> signatureEnds = recognition::signs::signatureEnds(signs);

    // Stems, heads and chords of every stave.
    recognition::signs::PageLocalizer localizer;
    recognition::signs::ResetGuard resetAtEnd(localizer);
    recognition::common::TrBuf buffers(view.width, view.height);
    // Dynamic and pedal marks between the staves, read before the stems as the page pass does.
    recognition::signs::PageMarks marks;
    recognition::signs::scanInterStaveMarks(localizer, result.staves, runs, marks, true);
    const std::vector<recognition::signs::ChordDiagram> diagrams =
        recognition::signs::searchChordDiagrams(localizer, result.staves, runs, 0);
    const recognition::signs::ChordPassResult chords =
        recognition::signs::recognizeStaveChords(localizer, result.staves, runs, buffers, {}, {}, &trace);
    const recognition::signs::InterStaveResult scanned =
        recognition::signs::localizeInterStaveSymbols(localizer, result.staves, runs, &trace, signatureEnds);
    recognition::signs::arbitrateMarksAndSigns(localizer, &marks);

    std::printf("page %s: %d x %d at %d dpi (units %d, %d)\n", path, view.width, view.height, runs.units.pageDpi,
                runs.units.unitSmall, runs.units.unitLarge);
    if (levelledBy != 0) std::printf("levelled: the staves drifted a pixel every %d pixels\n", levelledBy);
    std::fputs(dump(result.staves).c_str(), stdout);
    const std::vector<SystemSpan> systems = systemsOf(result.staves);
    std::string shape;
    for (const SystemSpan& s : systems) {
        if (!shape.empty()) shape += '+';
        shape += std::to_string(s.count);
    }
    std::printf("systems: %s\n", shape.c_str());
    // What the system bar-line pass decided per gap stroke, and the repeat dots refused.
    for (const StageTrace::Entry& entry : trace.entries())
        if ((entry.name == "system-barlines" || entry.name == "repeat-dots") && !entry.text.empty())
            std::fputs(entry.text.c_str(), stdout);
    if (result.found) std::fputs(dumpBarlines(result.staves, barlines, runs).c_str(), stdout);
    for (const StageMessage& m : result.messages) std::printf("message: string %u (%d)\n", m.textId, m.argument);
    for (const StageMessage& m : barlineMessages) std::printf("message: string %u (%d)\n", m.textId, m.argument);
    std::fputs(recognition::signs::dump(chords).c_str(), stdout);
    std::fputs(recognition::signs::dump(scanned).c_str(), stdout);
    // The whole notes are in the staves' stem tables by now, so countHeads includes them.
    for (std::size_t k = 0; k < systems.size(); ++k)
        std::printf("system %zu: noteheads %d rests %d\n", k + 1,
                    recognition::signs::countHeads(localizer, systems[k].first, systems[k].count),
                    recognition::signs::countRests(scanned, systems[k].first, systems[k].count));

    std::fputs(recognition::signs::dump(signs).c_str(), stdout);

    std::printf("dynamics and pedals: %d\n%s", marks.count(), recognition::signs::dump(marks).c_str());
    {
        std::vector<TraceMark> boxes;
        auto add = [&](const recognition::signs::PedalMark& m) {
            boxes.push_back({TraceMark::Shape::Box, m.box.left, m.box.top, m.box.right, m.box.bottom, 0xc00060});
        };
        for (const auto& kind : marks.dynamics) std::for_each(kind.begin(), kind.end(), add);
        for (const auto& kind : marks.pedals) std::for_each(kind.begin(), kind.end(), add);
        std::printf("chord diagrams: %zu\n", diagrams.size());
        for (const recognition::signs::ChordDiagram& d : diagrams) {
            std::fputs(recognition::signs::dump(d).c_str(), stdout);
            boxes.push_back({TraceMark::Shape::Box, d.box.left, d.box.top, d.box.right, d.box.bottom, 0x0060c0});
        }
        if (boxes.empty()) trace.text("dynamics", "no dynamics, pedals or chord diagrams\n");
        else trace.marks("dynamics", std::move(boxes));
    }

    // The marks of every chord, whole notes included.
    std::vector<TraceMark> markBoxes;
    for (std::size_t k = 0; k < systems.size(); ++k) {
        std::string lines;
        int count = 0;
        for (int i = systems[k].first; i < systems[k].first + systems[k].count; ++i) {
            recognition::signs::StaveParams* stave = localizer.staveAt(i);
            if (!stave) continue;
            for (int j = 0; j < stave->stemCount(); ++j) {
                const recognition::notes::StemRecord& s = stave->getStem(j);
                if (!s.valid) continue;
                for (int b = 0; b < recognition::notes::kMaxMarks; ++b) {
                    if (!(s.markFlags & (1u << b))) continue;
                    const Rect& r = s.markRects[std::size_t(b)];
                    char line[160];
                    std::snprintf(line, sizeof line, "  stave %d: %s %d,%d,%d,%d\n", i,
                                  recognition::notes::markName(1u << b), r.left, r.top, r.right, r.bottom);
                    lines += line;
                    ++count;
                    markBoxes.push_back({TraceMark::Shape::Box, r.left, r.top, r.right, r.bottom, 0x008040});
                }
            }
        }
        std::printf("system %zu: marks %d\n%s", k + 1, count, lines.c_str());
    }
    if (markBoxes.empty()) trace.text("marks", "no marks\n");
    else trace.marks("marks", std::move(markBoxes));

    if (result.found) {
        recognition::signs::spanners::SpannerLocalizer spanners(localizer, result.staves, runs);
        try {
            spanners.localizeStaves(&trace);
        } catch (const recognition::common::CLocExc& e) {
            std::printf("spanners stopped: %s\n", e.message().c_str());
        }
        std::fputs(recognition::signs::spanners::dump(spanners.candidates).c_str(), stdout);
    }

    std::printf("skipped after table errors: %d\n%s", skipped.total(), skipped.dump().c_str());

    if (outDir) {
        const QImage base = pageImage(view);
        int index = 0;
        for (const StageTrace::Entry& entry : trace.entries()) {
            ++index;
            const std::string file = std::string(outDir) + "/" +
                                     fileName(index, entry.name, entry.marks.empty() ? ".txt" : ".png");
            bool written = false;
            if (entry.marks.empty()) {
                written = writeText(file, entry.text);
            } else {
                QImage image = base.copy();
                drawMarks(image, entry.marks);
                written = image.save(QString::fromStdString(file));
            }
            if (!written) {
                std::fprintf(stderr, "recog-trace: cannot write %s\n", file.c_str());
                return 1;
            }
        }
    }
    std::printf("staves: %d systems: %d\n", result.staves.count(), int(systems.size()));
    return 0;
}
