// Engraved pages made to look scanned: turned by a degree or so, strokes thickened or thinned,
// speckled. Their staves and systems are those of the clean page.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "recognition/page/staff_lines.h"
#include "recognition/page/systems.h"
#include "tiff_page.h"

namespace recognition::page {
namespace {

using recog_tools::TiffPage;

bool pixel(const TiffPage& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
    return p.bits[std::size_t(y) * std::size_t((p.width + 7) / 8) + std::size_t(x >> 3)] & (0x80 >> (x & 7));
}

void setPixel(TiffPage& p, int x, int y, bool black) {
    std::uint8_t& byte = p.bits[std::size_t(y) * std::size_t((p.width + 7) / 8) + std::size_t(x >> 3)];
    const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
    byte = black ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit);
}

// Turned about the page centre by `degrees` (clockwise on screen for positive values).
TiffPage turned(const TiffPage& in, double degrees) {
    TiffPage out = in;
    std::fill(out.bits.begin(), out.bits.end(), 0);
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = in.width / 2.0, cy = in.height / 2.0;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            if (pixel(in, int(std::lround(c * (x - cx) + s * (y - cy) + cx)), int(std::lround(-s * (x - cx) + c * (y - cy) + cy))))
                setPixel(out, x, y, true);
    return out;
}

// One pixel grown (or shrunk) to the right and down.
TiffPage strokes(const TiffPage& in, bool thicker) {
    TiffPage out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const bool a = pixel(in, x, y), b = pixel(in, x + 1, y), d = pixel(in, x, y + 1);
            setPixel(out, x, y, thicker ? (a || b || d) : (a && b && d));
        }
    return out;
}

TiffPage speckled(const TiffPage& in, double fraction) {
    TiffPage out = in;
    std::mt19937 random(7);
    std::uniform_real_distribution<> uniform(0, 1);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            if (uniform(random) < fraction) setPixel(out, x, y, !pixel(in, x, y));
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
    const std::filesystem::path file = std::filesystem::path(QV_OMR_CORPUS_DIR) / "pages" / c.page / "page-300-g4.tif";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no engraved corpus page " << file;
    TiffPage clean;
    std::string error;
    ASSERT_TRUE(recog_tools::readTiffPage(file.string(), clean, error)) << error;
    const struct {
        const char* name;
        TiffPage page;
        bool skewed;
    } variants[] = {
        {"turned 1.2 degrees and thickened", strokes(turned(clean, 1.2), true), true},
        {"turned -0.9 degrees and thinned", strokes(turned(clean, -0.9), false), true},
        {"speckled and thickened", speckled(strokes(clean, true), 0.01), false},
        {"turned 2.2 degrees", turned(clean, 2.2), true},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const StaffFinderResult result = findStaffLines(*buildPageRuns(v.page.view()).runs);
        std::vector<int> found;
        for (const SystemSpan& s : systemsOf(result.staves)) found.push_back(s.count);
        EXPECT_EQ(found, c.systems);
        EXPECT_EQ(result.staves.skewSlope != 0, v.skewed) << result.staves.skewSlope;
    }
}

INSTANTIATE_TEST_SUITE_P(Engraved, DegradedPages, ::testing::ValuesIn(kDegradedCases),
                         [](const ::testing::TestParamInfo<DegradedCase>& info) {
                             std::string name = info.param.page;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace recognition::page
