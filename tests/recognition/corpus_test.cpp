// Staves and systems of the engraved corpus pages against their ground truth, at every resolution
// the corpus holds.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "corpus_today.h"
#include "imaging/bilevel_page.h"
#include "imaging/ops/rotate.h"
#include "recognition/page/barline_detection.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/system_barlines.h"
#include "recognition/page/staff_lines.h"
#include "recognition/page/systems.h"

namespace recognition::page {
namespace {

namespace fs = std::filesystem;

// Not checked here: a checkout without the corpus is handled by corpusPages, which then returns an
// empty list.
const fs::path kCorpus = fs::path(QV_SHARED_DIR) / "omr-corpus";

struct PageFile {
    std::string id;
    std::string file;  // page-300-g4.tif, page-400-g4.tif
};

// Each page directory gives up to two entries, one per resolution present. Existence is checked
// before iterating because directory_iterator throws on a missing directory.
std::vector<PageFile> corpusPages() {
    std::vector<PageFile> pages;
    if (kCorpus.empty() || !fs::exists(kCorpus / "pages")) return pages;
    for (const auto& dir : fs::directory_iterator(kCorpus / "pages"))
        for (const char* file : {"page-300-g4.tif", "page-400-g4.tif"})
            if (fs::exists(dir.path() / file)) pages.push_back({dir.path().filename().string(), file});
    // Directory iteration has no specified order, so sorting keeps the test order the same from
    // run to run.
    std::sort(pages.begin(), pages.end(), [](const PageFile& a, const PageFile& b) {
        return std::tie(a.id, a.file) < std::tie(b.id, b.file);
    });
    return pages;
}

// The truth's systems: staves per system, or (when the truth lists no systems) only the staves
// every system has.
struct Truth {
    std::vector<int> staves;  // one entry per system; empty when only stavesPerSystem is known
    int stavesPerSystem = 0;
    bool cut = false;  // the truth stops before the page's end: the page may hold more systems
};

// A file that can't be opened or parsed gives a default Truth, with no staves and stavesPerSystem
// 0, which the page test reports as "no truth".
Truth readTruth(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    Truth truth;
    if (!f.open(QIODevice::ReadOnly)) return truth;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue& system : root.value("systems").toArray()) truth.staves.push_back(system.toObject().value("staves").toInt());
    truth.stavesPerSystem = root.value("staves_per_system").toInt();
    // Only the presence of a number matters; its value is not used.
    truth.cut = root.value("cut_q").isDouble();
    return truth;
}

class CorpusPages : public ::testing::TestWithParam<PageFile> {};

TEST_P(CorpusPages, StavesAndSystemsMatchTheTruth) {
    const PageFile& p = GetParam();
    const fs::path dir = kCorpus / "pages" / p.id;
    imaging::BilevelPage page = imaging::LoadBilevelPage(dir / p.file, 0);
    ASSERT_EQ(page.result, 0) << p.file;
    // A landscape page passes -90 and an upright one skips the call. The turn must come before
    // pageViewOf, so that the runs and staves are those of the upright page.
    if (const int turn = corpus::uprightTurn(p.id)) {
        ASSERT_EQ(imaging::ops::RotateImageInPlace(page.image, -turn), 0);
    }
    const std::optional<PageView> view = pageViewOf(page.image);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->dpi, p.file == "page-300-g4.tif" ? 300 : 400);
    const PageRunsResult built = buildPageRuns(*view);
    ASSERT_TRUE(built.runs);
    const StaffFinderResult result = findStaffLines(*built.runs);
    std::vector<int> found;
    // When nothing is found the list stays empty, and joined writes it as "-".
    if (result.found)
        for (const SystemSpan& s : systemsOf(result.staves)) found.push_back(s.count);

    const Truth truth = readTruth(dir / "gt.layout.json");
    std::vector<int> expected = truth.staves;
    if (expected.empty()) {
        // Only the staves every system has are known: as many systems as were found.
        ASSERT_GT(truth.stavesPerSystem, 0) << "no truth for " << p.id;
        // With 2 staves per system and three systems found, this expects 2,2,2, so the number of
        // systems goes untested. The minimum of one entry makes a page with no system found still
        // differ from the truth.
        expected.assign(std::max<std::size_t>(found.size(), 1), truth.stavesPerSystem);
    }
    expected = corpus::printedStaves(p.id, expected);
    // If the truth stops after 5 systems and 7 are found, the last two are dropped. Finding fewer
    // than 5 still counts as a difference.
    if (truth.cut && found.size() > expected.size()) found.resize(expected.size());
    corpus::CorpusToday::instance().expect(p.id, p.file, "systems", corpus::joined(found), corpus::joined(expected));
}

INSTANTIATE_TEST_SUITE_P(Engraved, CorpusPages, ::testing::ValuesIn(corpusPages()),
                         [](const ::testing::TestParamInfo<PageFile>& info) {
                             // Characters 5 to 7 of "page-300-g4.tif" are "300". Test names may
                             // hold only letters, digits and underscores, so "abc-tridal-satb"
                             // becomes "abc_tridal_satb_300".
                             std::string name = info.param.id + "_" + info.param.file.substr(5, 3);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
// Without a corpus the parameter list is empty, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusPages);

// The bar lines per system against the truth's, over every page whose truth lists them (only the
// systems the truth lists). The floor is the share that agrees today (2620 of the 2765 systems): it
// guards against going back and rises with the work.
constexpr double kBarlinesAgreeingToday = 0.947;

// Pools the systems of all pages into one share, so a single wrong count only prints a line. A
// failed ASSERT, however, ends the loop for the remaining pages too.
TEST(CorpusBarlines, BarlinesPerSystemMatchTheTruth) {
    int systems = 0, agreeing = 0;
    for (const PageFile& p : corpusPages()) {
        const fs::path dir = kCorpus / "pages" / p.id;
        QFile f(QString::fromStdString((dir / "gt.layout.json").string()));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonArray truth = QJsonDocument::fromJson(f.readAll()).object().value("systems").toArray();
        imaging::BilevelPage page = imaging::LoadBilevelPage(dir / p.file, 0);
        if (const int turn = corpus::uprightTurn(p.id)) {
            ASSERT_EQ(imaging::ops::RotateImageInPlace(page.image, -turn), 0);
        }
        const std::optional<PageView> view = pageViewOf(page.image);
        ASSERT_TRUE(view) << p.id;
        const PageRunsResult built = buildPageRuns(*view);
        ASSERT_TRUE(built.runs);
        StaffFinderResult result = findStaffLines(*built.runs);
        PageBarlines tables;
        std::vector<StageMessage> messages;
        ASSERT_TRUE(findBarlines(*built.runs, result.staves, tables, messages));
        const std::vector<SystemSpan> spans = systemsOf(result.staves);
        for (int k = 0; k < int(truth.size()); ++k) {
            const QJsonValue expected = truth[k].toObject().value("barlines");
            // Systems without a bar line count in the truth are left out of both totals.
            if (!expected.isDouble()) continue;
            // Stays -1 when the page has fewer systems than the truth, which no real count equals,
            // so a missed system counts as wrong.
            int found = -1;
            // The system's first stave stands for the whole system: its index picks both the bar
            // line row and the stave.
            if (k < int(spans.size()))
                found = countedBarlines(groupVisibleBarlines(tables.onPage.row(spans[std::size_t(k)].first),
                                                             result.staves[spans[std::size_t(k)].first],
                                                             built.runs->units.unitSmall));
            ++systems;
            agreeing += found == expected.toInt();
            std::printf("%s %s system %d: found %d truth %d\n", p.id.c_str(), p.file.c_str(), k + 1, found,
                        expected.toInt());
        }
    }
    // With no systems the floor would be 0 and the check below would pass without testing
    // anything.
    if (systems == 0) GTEST_SKIP() << "no corpus";
    std::printf("bar lines right in %d of %d systems\n", agreeing, systems);
    // For 2765 systems the floor is 2618.455, so 2619 agreeing systems pass and 2618 fail.
    EXPECT_GE(double(agreeing), kBarlinesAgreeingToday * systems) << agreeing << " of " << systems << " systems";
}

// Guards against a corpus that is present but mostly not picked up. The size counts files, so a
// page held at both resolutions counts twice.
TEST(Corpus, IsThere) {
    if (corpusPages().empty()) GTEST_SKIP() << "no engraved corpus at '" << kCorpus.string() << "'";
    EXPECT_GE(corpusPages().size(), 14u);
}

}  // namespace
}  // namespace recognition::page
