// recog-trace PAGE [--out DIR]
//
// Runs the page-analysis stages on a page image and shows what each found, so that anyone can see
// where a page goes wrong. Standard output gets the staves and systems, then per system its bar
// lines ("system K: barlines N" with the x of each) and per stave its bar-line row; with --out every trace
// entry is written to DIR as a numbered text file, or as a PNG of the page with the entry's marks.
// The last line is the summary "staves: N systems: M".
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <cstdio>
#include <cstring>
#include <string>

#include "imaging/bilevel_page.h"
#include "recognition/page/barline_detection.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/run_image.h"
#include "recognition/page/staff_lines.h"
#include "recognition/page/systems.h"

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
    const imaging::BilevelPage page = imaging::LoadBilevelPage(path, 0);
    const std::optional<PageView> loaded = pageViewOf(page.image);
    if (page.result != 0 || !loaded) {
        std::fprintf(stderr, "recog-trace: %s is no readable page image (code %d)\n", path, page.result);
        return 1;
    }
    const PageView& view = *loaded;
    PageRunsResult built = buildPageRuns(view);
    if (!built.runs) {
        std::fprintf(stderr, "recog-trace: the run-length images could not be built (string %u)\n",
                     messageFor(built.status).textId);
        return 1;
    }
    const PageRuns& runs = *built.runs;
    StageTrace trace;
    StaffFinderResult result = findStaffLines(runs, &trace);
    PageBarlines barlines;
    std::vector<StageMessage> barlineMessages;
    if (result.found) findBarlines(runs, result.staves, barlines, barlineMessages, &trace);

    std::printf("page %s: %d x %d at %d dpi (units %d, %d)\n", path, view.width, view.height, runs.units.pageDpi,
                runs.units.unitSmall, runs.units.unitLarge);
    std::fputs(dump(result.staves).c_str(), stdout);
    const std::vector<SystemSpan> systems = systemsOf(result.staves);
    std::string shape;
    for (const SystemSpan& s : systems) {
        if (!shape.empty()) shape += '+';
        shape += std::to_string(s.count);
    }
    std::printf("systems: %s\n", shape.c_str());
    if (result.found) std::fputs(dumpBarlines(result.staves, barlines, runs).c_str(), stdout);
    for (const StageMessage& m : result.messages) std::printf("message: string %u (%d)\n", m.textId, m.argument);
    for (const StageMessage& m : barlineMessages) std::printf("message: string %u (%d)\n", m.textId, m.argument);

    if (outDir) {
        QDir().mkpath(outDir);
        const QImage base = pageImage(view);
        int index = 0;
        for (const StageTrace::Entry& entry : trace.entries()) {
            ++index;
            const std::string file = std::string(outDir) + "/" +
                                     fileName(index, entry.name, entry.marks.empty() ? ".txt" : ".png");
            if (entry.marks.empty()) {
                if (FILE* f = std::fopen(file.c_str(), "w")) {
                    std::fputs(entry.text.c_str(), f);
                    std::fclose(f);
                }
            } else {
                QImage image = base.copy();
                drawMarks(image, entry.marks);
                image.save(QString::fromStdString(file));
            }
        }
    }
    std::printf("staves: %d systems: %d\n", result.staves.count(), int(systems.size()));
    return 0;
}
