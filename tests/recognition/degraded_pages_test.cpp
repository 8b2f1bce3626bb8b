// Engraved pages made to look scanned: turned by a degree or so, strokes thickened or thinned,
// speckled. Their staves and systems are those of the clean page.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "drawn_page.h"
#include "imaging/bilevel_page.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/staff_lines.h"
#include "recognition/page/systems.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;

// Turned about the page centre by `degrees` (clockwise on screen for positive values).
DrawnPage turned(const DrawnPage& in, double degrees) {
    // The page keeps its size, so corners turned past the edge are lost.
    DrawnPage out(in.width(), in.height(), 300);
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = in.width() / 2.0, cy = in.height() / 2.0;
    // Walks the output pixels and looks up where each came from, rounded to the nearest source
    // pixel, so the turned page has no holes. At 90 degrees, the output pixel 10 rows below the
    // centre reads the one 10 columns right of it: a clockwise turn. Sources outside the page read
    // as white.
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x)
            if (in.get(int(std::lround(c * (x - cx) + s * (y - cy) + cx)), int(std::lround(-s * (x - cx) + c * (y - cy) + cy))))
                out.set(x, y);
    return out;
}

// One pixel grown (or shrunk) to the right and down.
DrawnPage strokes(const DrawnPage& in, bool thicker) {
    DrawnPage out = in;
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            // Reads from the input, never from the output, so the change can't spread beyond one
            // pixel. A stroke on columns 10 to 12 covers 9 to 12 when thickened and 10 to 11 when
            // thinned.
            const bool a = in.get(x, y), b = in.get(x + 1, y), d = in.get(x, y + 1);
            out.set(x, y, thicker ? (a || b || d) : (a && b && d));
        }
    return out;
}

// Flips about the given fraction of pixels, black to white as well as white to black. The fixed
// seed repeats the same specks on each run.
DrawnPage speckled(const DrawnPage& in, double fraction) {
    DrawnPage out = in;
    std::mt19937 random(7);
    std::uniform_real_distribution<> uniform(0, 1);
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x)
            if (uniform(random) < fraction) out.set(x, y, !in.get(x, y));
    return out;
}

struct DegradedCase {
    const char* page;
    std::vector<int> systems;  // staves per system of the clean page's truth
};

const DegradedCase kDegradedCases[] = {
    {"pf-clementi-op36-1", {2, 2, 2, 2, 2, 2, 2}},
    {"ch-weelkes-o-how-amiable", {5, 5, 5}},
    {"in-arban-first-studies", {1, 1}},
};

class DegradedPages : public ::testing::TestWithParam<DegradedCase> {};

TEST_P(DegradedPages, KeepTheStavesAndSystemsOfTheCleanPage) {
    const DegradedCase& c = GetParam();
    const std::filesystem::path file = std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages" / c.page / "page-300-g4.tif";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no engraved corpus page " << file;
    const imaging::BilevelPage loaded = imaging::LoadBilevelPage(file, 0);
    ASSERT_EQ(loaded.result, 0);
    // The copy owns its pixels and is top-down with 1 for black, whatever the loaded image's
    // layout, so the variants can be drawn from it.
    const DrawnPage clean = DrawnPage::copyOf(*pageViewOf(loaded.image));
    const struct {
        const char* name;
        DrawnPage page;
        // Whether the stave finder must report a slope; only the turned variants do.
        bool skewed;
    } variants[] = {
        {"turned 1.2 degrees and thickened", strokes(turned(clean, 1.2), true), true},
        {"turned -0.9 degrees and thinned", strokes(turned(clean, -0.9), false), true},
        {"speckled and thickened", speckled(strokes(clean, true), 0.01), false},
        {"turned 2.2 degrees", turned(clean, 2.2), true},
    };
    for (const auto& v : variants) {
        // Names the variant in a failure message. The checks below are not fatal, so every variant
        // is tried.
        SCOPED_TRACE(v.name);
        const StaffFinderResult result = findStaffLines(*buildPageRuns(v.page.view()).runs);
        std::vector<int> found;
        for (const SystemSpan& s : systemsOf(result.staves)) found.push_back(s.count);
        EXPECT_EQ(found, c.systems);
        // Checks only that a slope was found, not its size or sign. The speckled page, which is
        // not turned, must give exactly 0.
        EXPECT_EQ(result.staves.skewSlope != 0, v.skewed) << result.staves.skewSlope;
    }
}

INSTANTIATE_TEST_SUITE_P(Engraved, DegradedPages, ::testing::ValuesIn(kDegradedCases),
                         [](const ::testing::TestParamInfo<DegradedCase>& info) {
                             // Replacing hyphens is enough for the ids listed above, which
                             // otherwise hold only letters and digits; an id with other characters
                             // would need more.
                             std::string name = info.param.page;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace recognition::page
