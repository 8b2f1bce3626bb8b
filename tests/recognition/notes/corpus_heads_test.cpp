// Note heads per system of the clean engraved corpus pages against their truth.
//
// Each system's count of heads found is compared with the truth's `noteheads`; a system misses when
// the two differ by more than 3 % of the truth, rounded up to a whole head. Stemless heads (whole
// notes, breves) are not searched by the stem passes, so the systems that miss are printed rather
// than failed; what must hold is that the heads found are real (no system has more than the truth
// allows, or corpus_today.txt lists the system as `headsN`) and that most heads of the pages are found.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "../corpus_today.h"
#include "imaging/bilevel_page.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/staff_lines.h"
#include "recognition/page/systems.h"
#include "recognition/signs/localizer/stave_chords.h"

namespace recognition::signs {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(QV_SHARED_DIR) / "omr-corpus";

std::vector<int> truthHeads(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    std::vector<int> heads;
    if (!f.open(QIODevice::ReadOnly)) return heads;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue& s : root.value("systems").toArray()) heads.push_back(s.toObject().value("noteheads").toInt());
    return heads;
}

TEST(CorpusHeads, HeadsPerSystemOfTheCleanPages) {
    if (!fs::exists(kCorpus / "pages")) GTEST_SKIP() << "no corpus at " << kCorpus;
    std::vector<fs::path> dirs;
    for (const auto& d : fs::directory_iterator(kCorpus / "pages"))
        if (d.path().filename().string().find("scan") == std::string::npos) dirs.push_back(d.path());
    std::sort(dirs.begin(), dirs.end());
    long found = 0, truth = 0;
    std::vector<std::string> misses;
    for (const fs::path& dir : dirs) {
        const std::vector<int> expected = truthHeads(dir / "gt.layout.json");
        if (expected.empty()) continue;
        const imaging::BilevelPage image = imaging::LoadBilevelPage(dir / "page-300-g4.tif", 0);
        ASSERT_EQ(image.result, 0) << dir;
        const std::optional<page::PageView> view = page::pageViewOf(image.image);
        ASSERT_TRUE(view);
        page::PageRunsResult built = page::buildPageRuns(*view);
        ASSERT_TRUE(built.runs);
        const page::StaffFinderResult staves = page::findStaffLines(*built.runs);
        PageLocalizer localizer;
        ResetGuard reset(localizer);
        common::TrBuf buffers(view->width, view->height);
        const ChordPassResult result = recognizeStaveChords(localizer, staves.staves, *built.runs, buffers, {});
        EXPECT_TRUE(result.failures.empty()) << dump(result);
        const std::vector<page::SystemSpan> systems = page::systemsOf(staves.staves);
        for (std::size_t k = 0; k < expected.size() && k < systems.size(); ++k) {
            const int heads = countHeads(localizer, systems[k].first, systems[k].count);
            const int allowed = int(std::ceil(0.03 * expected[k]));
            std::printf("%s system %zu: found %d truth %d\n", dir.filename().c_str(), k + 1, heads, expected[k]);
            if (heads > expected[k] + allowed)  // heads found that are none, unless listed as read today
                corpus::CorpusToday::instance().expect(dir.filename().string(), "page-300-g4.tif",
                                                       "heads" + std::to_string(k + 1), std::to_string(heads),
                                                       "<=" + std::to_string(expected[k] + allowed));
            if (std::abs(heads - expected[k]) > allowed)
                misses.push_back(dir.filename().string() + " system " + std::to_string(k + 1));
            found += heads;
            truth += expected[k];
        }
    }
    for (const std::string& m : misses) std::printf("misses: %s\n", m.c_str());
    ASSERT_GT(truth, 0);
    std::printf("heads found %ld of %ld\n", found, truth);
    // The share found today (69854 of 71167 on the grown corpus): a floor against going back that
    // rises with the work.
    EXPECT_GE(double(found) / double(truth), 0.981);
}

}  // namespace
}  // namespace recognition::signs
