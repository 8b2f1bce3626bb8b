// Clefs, key and time signatures at the start of the engraved corpus pages against their truth:
// the key and time signatures from each page's meta.json, the clefs of its first system from its
// source (source.ly or source.abc; the Chopin prelude's right hand opens in the bass clef).
// Prints page, staff, found and truth for every staff.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "imaging/bilevel_page.h"
#include "recognition/page/barline_detection.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/score_staves.h"
#include "recognition/page/staff_lines.h"
#include "recognition/page/systems.h"
#include "recognition/signs/signatures/sign_pass.h"
#include "recognition/signs/signatures/time_signature.h"

namespace recognition::signs {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(QV_SHARED_DIR) / "omr-corpus";

// The clefs of each page's first system, top staff first, as its source sets them (a default
// clef counts as treble; the abc drum voice's low notes get the bass clef).
const std::map<std::string, std::vector<int>> kSourceClefs = {
    {"abc-araber", {kClefTreble}},
    {"abc-coleraine", {kClefTreble, kClefBass}},
    {"ch-bach-christ-lag", {kClefTreble, kClefTreble, kClefTrebleOctaveDown, kClefBass}},
    {"ch-weelkes-o-how-amiable", {kClefTreble, kClefTreble, kClefTreble, kClefTrebleOctaveDown, kClefBass}},
    {"cm-pezelius-sonata21", {kClefTreble, kClefBass, kClefBass}},
    {"in-arban-first-studies", {kClefTreble}},
    {"in-bach-flute-partita", {kClefTreble}},
    {"pf-brahms-waltz-39-10", {kClefTreble, kClefBass}},
    {"pf-chopin-nocturne-e-minor", {kClefTreble, kClefBass}},
    {"pf-chopin-prelude-28-9", {kClefBass, kClefBass}},
    {"pf-clementi-op36-1", {kClefTreble, kClefBass}},
    {"vp-schumann-ich-grolle", {kClefTreble, kClefTreble, kClefBass}},
};

struct Truth {
    std::vector<int> keys;  // sharps positive, flats negative, per staff
    int numerator = 0, denominator = 0;
};

Truth readTruth(const fs::path& file) {
    Truth t;
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return t;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue& k : root.value("key_signatures").toArray()) t.keys.push_back(k.toArray().at(1).toInt());
    const QJsonArray times = root.value("time_signatures").toArray();
    if (!times.isEmpty()) {
        t.numerator = times.at(0).toArray().at(1).toInt();
        t.denominator = times.at(0).toArray().at(2).toInt();
    }
    return t;
}

int keyOf(int word) {
    if (word & kKeyFlats) return -(word & 0xFF);
    return word & 0xFF;
}

// A printed common or cut time counts as 4/4 or 2/2.
std::pair<int, int> timeOf(const common::TimeSignatureList& times, int stave) {
    for (const common::TimeSignatureItem& t : times.items())
        if (stave >= t.stave && stave < t.stave + t.count) {
            if (t.numerator == 0) return t.denominator == kCommonTime ? std::pair{4, 4} : std::pair{2, 2};
            return {t.numerator, t.denominator};
        }
    return {0, 0};
}

struct Tally {
    int staves = 0, clefs = 0, keys = 0, times = 0;
};

TEST(StaveStartSignsOnCorpus, ClefKeyAndTimeOfTheFirstSystem) {
    if (!fs::exists(kCorpus / "pages")) GTEST_SKIP() << "no corpus";
    Tally tally;
    for (const auto& [id, clefs] : kSourceClefs) {
        const Truth truth = readTruth(kCorpus / "pages" / id / "meta.json");
        for (const char* file : {"page-300-g4.tif", "page-400-g4.tif"}) {
            const fs::path path = kCorpus / "pages" / id / file;
            if (!fs::exists(path)) continue;
            const imaging::BilevelPage loaded = imaging::LoadBilevelPage(path, 0);
            const std::optional<page::PageView> view = page::pageViewOf(loaded.image);
            ASSERT_TRUE(view) << path;
            page::PageRunsResult built = page::buildPageRuns(*view);
            ASSERT_TRUE(built.runs);
            page::StaffFinderResult found = page::findStaffLines(*built.runs);
            ASSERT_TRUE(found.found) << path;
            page::PageBarlines tables;
            std::vector<page::StageMessage> messages;
            page::findBarlines(*built.runs, found.staves, tables, messages);
            const SignPassResult r = recognizeStaveStartSigns(found.staves, *built.runs);
            const std::vector<page::SystemSpan> systems = page::systemsOf(found.staves);
            ASSERT_FALSE(systems.empty());
            for (int t = 0; t < int(clefs.size()); ++t) {
                const int stave = systems[0].first + t;
                ++tally.staves;
                if (t >= systems[0].count) {
                    std::printf("%s %s staff %d: missing\n", id.c_str(), file, t + 1);
                    continue;
                }
                const StaveSigns& s = r.staves[std::size_t(stave)];
                const int truthKey = t < int(truth.keys.size()) ? truth.keys[std::size_t(t)] : truth.keys.at(0);
                const auto [num, den] = timeOf(r.times, stave);
                const bool clefOk = s.clef.code == clefs[std::size_t(t)];
                const bool keyOk = keyOf(s.key) == truthKey;
                const bool timeOk = num == truth.numerator && den == truth.denominator;
                tally.clefs += clefOk, tally.keys += keyOk, tally.times += timeOk;
                std::printf("%-30s %s staff %d: clef %s/%s key %d/%d time %d/%d-%d/%d %s  [%s]\n", id.c_str(),
                            file, t + 1, clefName(s.clef.code).c_str(), clefName(clefs[std::size_t(t)]).c_str(),
                            keyOf(s.key), truthKey, num, den, truth.numerator, truth.denominator,
                            clefOk && keyOk && timeOk ? "ok" : "WRONG", dump(s.clef).c_str());
            }
        }
    }
    std::printf("staves %d: clefs %d, keys %d, times %d right\n", tally.staves, tally.clefs, tally.keys, tally.times);
    ASSERT_GT(tally.staves, 0);
    EXPECT_GE(tally.clefs * 100, tally.staves * 95);
    EXPECT_GE(tally.keys * 100, tally.staves * 95);
    EXPECT_GE(tally.times * 100, tally.staves * 95);
}

// This engraver's C clef leaves its thin bar by hairline bows: the middle of the stave is nearly
// white between the bars and the bows. The page's second stave opens with one.
TEST(StaveStartSignsOnCorpus, ACClefWhoseBowsMeetItsBarByHairlines) {
    const fs::path path = kCorpus / "pages" / "vrv-all-clefs" / "page-300-g4.tif";
    if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
    const imaging::BilevelPage loaded = imaging::LoadBilevelPage(path, 0);
    const std::optional<page::PageView> view = page::pageViewOf(loaded.image);
    ASSERT_TRUE(view) << path;
    page::PageRunsResult built = page::buildPageRuns(*view);
    ASSERT_TRUE(built.runs);
    const page::StaffFinderResult found = page::findStaffLines(*built.runs);
    ASSERT_GE(found.staves.count(), 2);
    const SignPassResult r = recognizeStaveStartSigns(found.staves, *built.runs);
    const int code = r.staves[1].clef.code;
    EXPECT_TRUE(code == kClefCSecondLine || code == kClefCMiddleLine || code == kClefCFourthLine) << dump(r.staves[1].clef);
}

// None of the pages changes its clef, key or time within its first page. Every clef candidate beside a
// bar line is a note, a rest or a stem (flagged notes and quarter rests have the outline of a
// small treble clef, chords with stems that of a bass clef; only the clefs' loops and curves tell
// them apart), and a later system's staves show no time signature (one stave's first note read
// as digits is not one).
TEST(StaveStartSignsOnCorpus, NoClefOrTimeChangeWhereTheSourceHasNone) {
    if (!fs::exists(kCorpus / "pages")) GTEST_SKIP() << "no corpus";
    int pages = 0;
    for (const auto& [id, clefs] : kSourceClefs) {
        const fs::path path = kCorpus / "pages" / id / "page-300-g4.tif";
        if (!fs::exists(path)) continue;
        const imaging::BilevelPage loaded = imaging::LoadBilevelPage(path, 0);
        const std::optional<page::PageView> view = page::pageViewOf(loaded.image);
        ASSERT_TRUE(view) << path;
        page::PageRunsResult built = page::buildPageRuns(*view);
        ASSERT_TRUE(built.runs);
        page::StaffFinderResult found = page::findStaffLines(*built.runs);
        ASSERT_TRUE(found.found) << path;
        page::PageBarlines tables;
        std::vector<page::StageMessage> messages;
        page::findBarlines(*built.runs, found.staves, tables, messages);
        SignPassResult r = recognizeStaveStartSigns(found.staves, *built.runs);
        const std::vector<std::vector<Rect>> bars = barlineBoxes(tables.onPage, found.staves.count());
        recognizeBarlineChanges(found.staves, *built.runs, bars, r);
        for (std::size_t i = 0; i < r.staves.size(); ++i) {
            for (const ClefMatch& m : r.staves[i].changes)
                ADD_FAILURE() << id << " stave " << i << ": clef change " << dump(m);
            for (const KeyChange& k : r.staves[i].keyChanges)
                ADD_FAILURE() << id << " stave " << i << ": key change " << keyName(k.key) << " at " << k.left();
            for (const TimeChange& t : r.staves[i].timeChanges)
                if (t.accepted) ADD_FAILURE() << id << " stave " << i << ": time change " << timeName(t.value) << " at " << t.box.left;
        }
        const std::vector<page::SystemSpan> systems = page::systemsOf(found.staves);
        ASSERT_FALSE(systems.empty());
        for (const common::TimeSignatureItem& t : r.times.items())
            EXPECT_LT(t.stave, systems[0].first + systems[0].count) << id << " " << timeName(t.numerator * 256 + t.denominator);
        ++pages;
    }
    ASSERT_GT(pages, 0);
}

}  // namespace
}  // namespace recognition::signs
