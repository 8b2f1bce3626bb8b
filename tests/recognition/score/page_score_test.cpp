// Recognised pages written into a score: systems, staves and measures against a page drawn in
// code and against the engraved corpus pages' truth.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <map>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "../corpus_today.h"
#include "../drawn_page.h"
#include "model/score_model.h"
#include "model/staff_tables.h"
#include "recognition/page/system_barlines.h"
#include "recognition/score/page_driver.h"
#include "recognition/score/page_placement.h"
#include "recognition/score/page_score.h"
#include "recognition/score/page_source.h"
#include "recognition/score/recognition_batch.h"
#include "recognition/signs/localizer/page_localizer.h"
#include "imaging/bilevel_page.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_header.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"
#include "store/voice_tables.h"
#include "support/test_paths.h"

namespace recognition::score {
namespace {

namespace fs = std::filesystem;
using page::test_pages::drawVertical;
using page::test_pages::DrawnPage;
using page::test_pages::StaveDrawing;

// A new empty score and its engine.
struct NewScore {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    std::unique_ptr<model::ScoreModel> engine = std::make_unique<model::ScoreModel>(header, ctx);
    ~NewScore() {
        engine.reset();
        store::DestroyScoreHeader(header);
        store::SetWorkingResolution(300);
    }
};

// The bar lines placed for a system from its first stave's merged row: the plain line opening the
// stave is a single line centred on the stave's start, the closing line stands on the stave's last
// column, and a system narrower than an eighth of the page gets none.
TEST(PagePlacement, BarLinesOfASystem) {
    DrawnPage drawn(2550, 800, 300);
    const page::PageRuns runs = *page::buildPageRuns(drawn.view()).runs;
    for (const int right : {2100, 400}) {
        page::StaveSystemList list;
        page::StaveGeometry g;
        g.spacing = 20, g.leftX = 100, g.rightX = right, g.pointCount = 2;
        for (int p = 0; p < 2; ++p) {
            g.points[std::size_t(p)].x = p ? right : 100;
            for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = 300 + 20 * k;
        }
        list.staves.push_back(g);
        page::PageBarlines tables;
        page::BarlineRow& row = tables.onPage.row(0);
        row.header.end = 1;
        for (const int x : {100, 1000, right - 5}) row.append({x, 300, x + 3, 380, page::kBarThin});
        const PagePlacement placement = placementOf(list, tables, runs);
        ASSERT_EQ(placement.systems.size(), 1u);
        std::vector<int> xs, leading;
        for (const BarPlacement& b : placement.systems[0].barlines) xs.push_back(b.x), leading.push_back(b.leading);
        EXPECT_EQ(xs, right == 2100 ? (std::vector<int>{100, 1001, 2099}) : std::vector<int>{}) << right;
        EXPECT_EQ(leading, right == 2100 ? (std::vector<int>{1, 0, 0}) : std::vector<int>{}) << right;
    }
}

// A line just after the system's opening line: left out when every stave shows it hard against the
// opening (within 3 unitSmall), or all within 5 with at most a quarter-and-a-half of the staves at 3
// or more; kept when it stands clear in enough staves or carries repeat dots.
TEST(PagePlacement, ALineCrowdingTheOpeningOneIsNoBarLine) {
    DrawnPage drawn(2550, 800, 300);
    const page::PageRuns runs = *page::buildPageRuns(drawn.view()).runs;
    const int u = runs.units.unitSmall;
    ASSERT_EQ(u, 4);
    struct Case {
        std::vector<int> gaps;  // per stave, from the opening line's right edge to the next line
        int kind;
        bool kept;
    };
    const Case cases[] = {
        {{8, 8}, page::kBarThin, false},
        {{16, 8}, page::kBarThin, false},
        {{16, 16}, page::kBarThin, true},
        {{24, 8}, page::kBarThin, true},
        {{8, 8}, page::kBarThin | page::kBarRepeatDots, true},
        {{8, 8, 16, 8}, page::kBarThin, false},
        {{8, 16, 16, 8}, page::kBarThin, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.gaps) + " kind " + std::to_string(c.kind));
        page::StaveSystemList list;
        page::PageBarlines tables;
        for (std::size_t t = 0; t < c.gaps.size(); ++t) {
            page::StaveGeometry g;
            g.spacing = 20, g.leftX = 100, g.rightX = 2100, g.pointCount = 2;
            const int top = 100 + 160 * int(t);
            for (int p = 0; p < 2; ++p) {
                g.points[std::size_t(p)].x = p ? 2100 : 100;
                for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = top + 20 * k;
            }
            if (t + 1 < c.gaps.size()) g.systemLinks |= page::kSystemJoinedBelow;
            list.staves.push_back(g);
            page::BarlineRow& row = tables.onPage.row(int(t));
            row.header.end = 1;
            // A thick opening line 6 unitSmall wide, so the next one pairs with it in no stave.
            row.append({100, top, 124, top + 80, page::kBarThick});
            row.append({124 + c.gaps[t], top, 127 + c.gaps[t], top + 80, c.kind});
            row.append({1000, top, 1003, top + 80, page::kBarThin});
        }
        const PagePlacement placement = placementOf(list, tables, runs);
        ASSERT_EQ(placement.systems.size(), 1u);
        std::vector<int> xs;
        for (const BarPlacement& b : placement.systems[0].barlines) xs.push_back(b.x);
        const int next = 124 + c.gaps[0] + 1;
        EXPECT_EQ(xs, c.kept ? (std::vector<int>{100, next, 1001}) : (std::vector<int>{100, 1001}));
    }
}

// Two systems of two staves joined by a system line, with bar lines through both staves of each;
// the second system's staves stand `secondPitch` apart (top to top).
DrawnPage twoSystemPage(const std::vector<int>& barsFirst, const std::vector<int>& barsSecond, int dpi,
                        int secondPitch = 240) {
    DrawnPage page(2550, 2400, dpi);
    const int left = 200, right = 2300, spacing = 20;
    auto system = [&](int top, const std::vector<int>& bars, int pitch) {
        const StaveDrawing upper{left, right, double(top), spacing, 2};
        const StaveDrawing lower{left, right, double(top + pitch), spacing, 2};
        upper.draw(page);
        lower.draw(page);
        const int bottom = top + pitch + 4 * spacing + 2;
        drawVertical(page, left, top, bottom, 3);
        for (int x : bars) drawVertical(page, x, top, bottom, 3);
        drawVertical(page, right - 3, top, bottom, 3);
    };
    system(400, barsFirst, 240);
    system(1200, barsSecond, secondPitch);
    return page;
}

TEST(PageScore, DrawnPageGivesItsSystemsStavesAndMeasures) {
    const DrawnPage drawn = twoSystemPage({700, 1200, 1700}, {900, 1600}, 300);
    const PageReport report = analysePage(drawn.view());
    ASSERT_EQ(report.outcome, PageOutcome::Recognized) << report.detail;
    ASSERT_EQ(report.placement.systems.size(), 2u) << dump(report.placement);

    NewScore score;
    ASSERT_EQ(buildScoreFromPage(*score.engine, report.placement), 1);
    EXPECT_EQ(store::PageDpi(), 300);
    const ScorePageCounts counts = countScorePage(*score.engine, 0);
    EXPECT_EQ(counts.systems, 2);
    EXPECT_EQ(counts.stavesPerSystem, (std::vector<int>{2, 2}));
    // The inner bar lines and the closing one at the right end; the line opening the staves is
    // no bar line a reader counts.
    EXPECT_EQ(counts.barlinesPerSystem, (std::vector<int>{4, 3})) << dump(report.placement);
    EXPECT_EQ(counts.stavesWithoutBarlines, 0);
    // That line stands in every staff right after its begin record, a single line on the staff's
    // left edge, and takes the number of the measure it opens.
    store::ScoreContext& ctx = *score.ctx;
    for (int system : {0, 1})
        for (int staff : {0, 1}) {
            SCOPED_TRACE("system " + std::to_string(system) + " staff " + std::to_string(staff));
            ASSERT_EQ(score.engine->SelectRowPart(store::kEditRow, 0), store::kLevelScorePart);
            ASSERT_EQ(score.engine->SelectRowPage(store::kEditRow, 0), store::kLevelPage);
            ASSERT_EQ(score.engine->SelectRowSystem(store::kEditRow, system), store::kLevelSystem);
            ASSERT_EQ(score.engine->SelectRowStaff(store::kEditRow, staff), store::kLevelStaff);
            const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kEditRow);
            const int first = store::streams::nextRecord(b, 0);
            ASSERT_EQ(store::RecordTypeIndex(b.record(first)), store::kTypeBarLine);
            const store::BarLineRec bar(b.record(first));
            EXPECT_EQ(bar.style(), page::kBarCodeSingle);
            EXPECT_LT(bar.box().left, 0);
            EXPECT_GT(bar.box().right, 0);
            EXPECT_EQ(bar.measureNumber(), system == 0 ? 1 : 5);
        }
}

TEST(PageScore, SystemReportCountsEverySystemOfEveryPage) {
    const DrawnPage drawn = twoSystemPage({700, 1200}, {900}, 300);
    const PageReport report = analysePage(drawn.view());
    ASSERT_EQ(report.outcome, PageOutcome::Recognized) << report.detail;
    NewScore score;
    ASSERT_EQ(buildScoreFromPage(*score.engine, report.placement), 1);
    PagePlacement second = report.placement;
    second.systems.resize(1);
    second.systems[0].staves.resize(1);
    ASSERT_EQ(appendPageToScore(*score.engine, second), 1);

    int pages = 0;
    const std::vector<SystemParts> systems = scoreSystemParts(*score.engine, pages);
    EXPECT_EQ(pages, 2);
    ASSERT_EQ(systems.size(), 3u);
    EXPECT_EQ(systemReportText(countSystemReport(systems, pages)),
              QStringLiteral("Number of Systems Found = 3 systems on 2 pages\r\n"
                             "Largest System Found = 2 parts in 2 systems\r\n"
                             "Smallest System Found = 1 part in 1 system on Page 2\r\n"));
}

// A recognised part's instruments follow its staff count: one staff is the guitar, two are the
// piano's right and left hand, and their staves play those programs.
TEST(PageScore, APartsInstrumentsFollowItsStaffCount) {
    const DrawnPage drawn = twoSystemPage({700, 1200}, {900}, 300);
    const PageReport report = analysePage(drawn.view());
    ASSERT_EQ(report.outcome, PageOutcome::Recognized) << report.detail;
    struct Case {
        std::size_t staves;
        std::vector<int> entries, programs;
    };
    for (const Case& c : {Case{2, {0, 1}, {0, 0}}, Case{1, {9}, {24}}}) {
        SCOPED_TRACE(c.staves);
        PagePlacement placement = report.placement;
        for (SystemPlacement& s : placement.systems) s.staves.resize(c.staves);
        NewScore score;
        ASSERT_EQ(buildScoreFromPage(*score.engine, placement), 1);
        model::ScoreModel& m = *score.engine;
        ASSERT_EQ(m.SelectRowPart(store::kEditRow, 0), store::kLevelScorePart);
        const model::StaffLayoutTable part = m.GetPartStaffLayout(store::kEditRow);
        ASSERT_EQ(part.size(), int(c.staves));
        ASSERT_EQ(m.SelectRowPage(store::kEditRow, 0), store::kLevelPage);
        ASSERT_EQ(m.SelectRowSystem(store::kEditRow, 0), store::kLevelSystem);
        for (int t = 0; t < int(c.staves); ++t) {
            EXPECT_EQ(part.entry(t).voicePart(0), c.entries[std::size_t(t)]);
            ASSERT_EQ(m.SelectRowStaff(store::kEditRow, t), store::kLevelStaff);
            store::VoiceSettingsView view;
            ASSERT_EQ(store::GetVoiceSettingsView(*score.ctx, store::kEditRow, t, 0, view), 1);
            EXPECT_EQ(view.program, c.programs[std::size_t(t)]);
        }
    }
}

// Naming the staves sets the part's template kind from its largest system: a melody's for one
// staff, a keyboard's for two; a larger part keeps the kind it has.
TEST(PageScore, NamingSetsThePartsTemplateKindByItsStaffCount) {
    const DrawnPage drawn = twoSystemPage({700, 1200}, {900}, 300);
    const PageReport report = analysePage(drawn.view());
    ASSERT_EQ(report.outcome, PageOutcome::Recognized) << report.detail;
    struct Case {
        std::size_t staves;
        int kind, setting2;
    };
    for (const Case& c : {Case{1, 0, 1}, Case{2, 1, 1}, Case{3, 0, 0}}) {
        SCOPED_TRACE(c.staves);
        PagePlacement placement = report.placement;
        for (SystemPlacement& s : placement.systems) {
            while (s.staves.size() < c.staves) {
                StaffPlacement lower = s.staves.back();
                lower.top += 240, lower.bottom += 240;
                s.staves.push_back(lower);
            }
            s.staves.resize(c.staves);
        }
        placement.systems.resize(1);
        NewScore score;
        ASSERT_EQ(buildScoreFromPage(*score.engine, placement), 1);
        ASSERT_EQ(nameScorePartStaves(*score.engine), 1);
        ASSERT_EQ(score.engine->SelectRowPart(store::kEditRow, 0), store::kLevelScorePart);
        const store::ScorePartBlockRef part = store::CurrentScorePartBlock(*score.ctx, store::kEditRow);
        EXPECT_EQ(part.setting1(), c.kind);
        EXPECT_EQ(part.setting2(), c.setting2);
    }
}

TEST(PageScore, ASystemWithFewerStavesMapsOntoThePartsLowerOrUpperStaves) {
    const DrawnPage drawn = twoSystemPage({700, 1200}, {900}, 300);
    const PageReport report = analysePage(drawn.view());
    ASSERT_EQ(report.outcome, PageOutcome::Recognized) << report.detail;
    for (const bool fromTop : {false, true}) {
        NewScore score;
        ASSERT_EQ(buildScoreFromPage(*score.engine, report.placement), 1);
        PagePlacement second = report.placement;
        second.systems.resize(1);
        second.systems[0].staves.resize(1);
        ASSERT_EQ(appendPageToScore(*score.engine, second), 1);
        ASSERT_EQ(mapSystemLayouts(*score.engine, fromTop), 1);

        store::ScoreContext& ctx = *score.engine->GetContext();
        const auto layoutRefs = [&](int page, int system) {
            std::vector<int> refs;
            score.engine->SelectRowPart(0, 0);
            score.engine->SelectRowPage(0, page);
            score.engine->SelectRowSystem(0, system);
            const store::StaffLayoutRef own = store::EffectiveStaffLayout(ctx, 0);
            for (int t = 0; t < own.count(); ++t) refs.push_back(own.entry(t).partStaffRef());
            return refs;
        };
        EXPECT_EQ(layoutRefs(0, 1), (std::vector<int>{0, 1}));
        EXPECT_EQ(layoutRefs(1, 0), (std::vector<int>{fromTop ? 0 : 1})) << fromTop;
        score.engine->SelectRowPart(0, 0);
        EXPECT_EQ(store::LevelStaffLayout(ctx, 0).count(), 2);
    }
}

TEST(PageScore, ARecognisedStaffKeepsItsBarGroupAndMarksOrStandsAlone) {
    const struct {
        std::uint16_t read, kept;
    } cases[] = {
        {0x0000, 0x0007},  // joined to no staff by its bar lines: a group of its own
        {0x0003, 0x0003},  // first of a bar-line group
        {0x0001, 0x0001},  // inside one
        {0x0030, 0x0037},  // first under a brace, bar lines its own
        {0x0505, 0x0505},  // last of a grand staff and of its bar-line group
        {0x8810, 0x0017},  // bits that are no grouping go
    };
    for (const auto& c : cases) EXPECT_EQ(recognisedStaffGrouping(c.read), c.kept) << std::hex << c.read;
}

TEST(PageScore, EachSystemKeepsTheGroupingItsPageShows) {
    const DrawnPage drawn = twoSystemPage({700, 1200}, {900}, 300);
    const PageReport report = analysePage(drawn.view());
    ASSERT_EQ(report.outcome, PageOutcome::Recognized) << report.detail;
    NewScore score;
    ASSERT_EQ(buildScoreFromPage(*score.engine, report.placement), 1);
    PagePlacement second = report.placement;
    second.systems.resize(1);
    second.systems[0].staves.resize(1);
    second.systems[0].staves[0].grouping = 0x0020;  // under a brace the page cut off
    ASSERT_EQ(appendPageToScore(*score.engine, second), 1);
    ASSERT_EQ(mapSystemLayouts(*score.engine, false), 1);

    store::ScoreContext& ctx = *score.engine->GetContext();
    const auto groupings = [&](int page, int system) {
        std::vector<int> g;
        score.engine->SelectRowPart(0, 0);
        score.engine->SelectRowPage(0, page);
        score.engine->SelectRowSystem(0, system);
        const store::StaffLayoutRef own = store::EffectiveStaffLayout(ctx, 0);
        for (int t = 0; t < own.count(); ++t) g.push_back(own.entry(t).grouping());
        return g;
    };
    const std::vector<int> first{report.placement.systems[0].staves[0].grouping,
                                 report.placement.systems[0].staves[1].grouping};
    EXPECT_EQ(groupings(0, 0), first);
    EXPECT_EQ(groupings(1, 0), (std::vector<int>{0x0027}));
    // The part's lower staff, which the lone staff maps onto, took its grouping last.
    score.engine->SelectRowPart(0, 0);
    const store::StaffLayoutRef part = store::LevelStaffLayout(ctx, 0);
    EXPECT_EQ(part.entry(0).grouping(), recognisedStaffGrouping(std::uint16_t(first[0])));
    EXPECT_EQ(part.entry(1).grouping(), 0x0027);
}

// The page's margins frame its staves, and every system keeps the distances its page shows, also
// after the systems are mapped onto the part's layout; the page's last staff gets room below it.
TEST(PageScore, MarginsFrameTheStavesAndEverySystemKeepsItsDistances) {
    const DrawnPage drawn = twoSystemPage({700}, {900}, 300, 320);
    const PageReport report = analysePage(drawn.view());
    ASSERT_EQ(report.outcome, PageOutcome::Recognized) << report.detail;
    const std::vector<SystemPlacement>& systems = report.placement.systems;
    ASSERT_EQ(systems.size(), 2u) << dump(report.placement);
    ASSERT_EQ(systems[1].staves.size(), 2u);
    NewScore score;
    ASSERT_EQ(buildScoreFromPage(*score.engine, report.placement), 1);
    ASSERT_EQ(appendPageToScore(*score.engine, report.placement), 1);
    ASSERT_EQ(mapSystemLayouts(*score.engine, true), 1);

    store::ScoreContext& ctx = *score.engine->GetContext();
    const StaffPlacement &a = systems[0].staves[0], &b = systems[0].staves[1];
    const StaffPlacement &c = systems[1].staves[0], &d = systems[1].staves[1];
    // Drawn at 400/640 and 1200/1520, lines 20 apart.
    ASSERT_NEAR(b.top - a.bottom, 160, 3);
    ASSERT_NEAR(d.top - c.bottom, 240, 3);
    const std::vector<std::vector<int>> expected{{b.top - a.bottom, c.top - b.bottom}, {d.top - c.bottom, c.top - b.bottom}};
    for (int page : {0, 1}) {
        SCOPED_TRACE("page " + std::to_string(page));
        ASSERT_EQ(score.engine->SelectRowPart(0, 0), store::kLevelScorePart);
        ASSERT_EQ(score.engine->SelectRowPage(0, page), store::kLevelPage);
        const store::PageFormatRef format = store::LevelPageFormat(ctx, 0);
        ASSERT_TRUE(format);
        EXPECT_EQ(format.topMargin(), a.top);
        EXPECT_EQ(format.bottomMargin(), 0);
        EXPECT_EQ(format.leftMargin(), std::min({a.left, b.left, c.left, d.left}));
        EXPECT_EQ(format.rightMargin(), 2550 - std::max({a.right, b.right, c.right, d.right}));
        for (int system : {0, 1}) {
            ASSERT_EQ(score.engine->SelectRowSystem(0, system), store::kLevelSystem);
            const store::StaffLayoutRef own = store::EffectiveStaffLayout(ctx, 0);
            ASSERT_EQ(own.count(), 2);
            EXPECT_EQ((std::vector<int>{own.entry(0).distance(), own.entry(1).distance()}), expected[std::size_t(system)])
                << "system " << system;
            score.engine->ReleaseCursorToLevel(0, store::kLevelPage);
        }
    }
}

// Every staff takes the staff size nearest its height, a later page printed at another size adds
// its sizes, and the staves of a system span it and stack by their sizes; each system keeps its
// own sizes and its indent from the page's left margin once mapped onto the part.
TEST(PageScore, StavesTakeTheirSizesAndStackByThemInTheirSystem) {
    const auto system = [](std::vector<StaffPlacement> staves) {
        SystemPlacement s;
        s.staves = std::move(staves);
        return s;
    };
    PagePlacement first;
    first.widthPx = 2550, first.heightPx = 3300;
    // Two staves 82 and 79 high (one size, 80), the lower one starting further right; an indented
    // system under them.
    first.systems = {system({{400, 482, 100, 2400, 0}, {640, 719, 130, 2400, 0}}),
                     system({{1200, 1280, 300, 2400, 0}, {1440, 1520, 300, 2400, 0}})};
    PagePlacement second = first;
    second.systems = {system({{400, 500, 100, 2400, 0}, {700, 800, 100, 2400, 0}})};
    NewScore score;
    ASSERT_EQ(buildScoreFromPage(*score.engine, first), 1);
    ASSERT_EQ(appendPageToScore(*score.engine, second), 1);
    ASSERT_EQ(mapSystemLayouts(*score.engine, true), 1);

    store::ScoreContext& ctx = *score.engine->GetContext();
    const model::StaffSizeTable sizes(ctx.staffSizes());
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes.height(0), 80);
    EXPECT_EQ(sizes.height(1), 100);
    struct Expected {
        int page, system, indent;
        std::vector<int> sizeIndex;
        std::vector<platform::Rect> staves;
        platform::Rect rect;
    };
    const Expected cases[] = {
        {0, 0, 0, {0, 0}, {{100, 400, 2400, 481}, {100, 640, 2400, 721}}, {100, 400, 2400, 400 + 80 + 158 + 80 + 1}},
        {0, 1, 200, {0, 0}, {{300, 1200, 2400, 1281}, {300, 1440, 2400, 1521}}, {300, 1200, 2400, 1521}},
        {1, 0, 0, {1, 1}, {{100, 400, 2400, 501}, {100, 700, 2400, 801}}, {100, 400, 2400, 801}},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " system " + std::to_string(c.system));
        ASSERT_EQ(score.engine->SelectRowPart(0, 0), store::kLevelScorePart);
        ASSERT_EQ(score.engine->SelectRowPage(0, c.page), store::kLevelPage);
        ASSERT_EQ(score.engine->SelectRowSystem(0, c.system), store::kLevelSystem);
        const store::StaffLayoutRef own = store::EffectiveStaffLayout(ctx, 0);
        EXPECT_EQ(own.leftIndent(), c.indent);
        EXPECT_EQ(own.rightIndent(), 0);
        platform::Rect r;
        ASSERT_TRUE(score.engine->GetSystemRect(0, &r));
        EXPECT_EQ(r, c.rect);
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(own.entry(t).sizeIndex(), c.sizeIndex[std::size_t(t)]) << "staff " << t;
            ASSERT_EQ(score.engine->SelectRowStaff(0, t), store::kLevelStaff);
            ASSERT_TRUE(score.engine->GetStaffRect(0, &r));
            EXPECT_EQ(r, c.staves[std::size_t(t)]) << "staff " << t;
            score.engine->ReleaseCursorToLevel(0, store::kLevelSystem);
        }
    }
}

imaging::RasterImage rasterOf(DrawnPage& drawn) {
    imaging::RasterImage raster = imaging::NewBilevelImage(drawn.height(), drawn.width());
    imaging::SetBilevelPolarity(raster, imaging::PagePolarity::BlackIsOne);
    for (int y = 0; y < drawn.height(); ++y) {
        std::uint8_t* line = raster.GetRow(y);
        std::fill(line, line + raster.GetStride(), std::uint8_t(0));
        std::copy_n(drawn.bits().data() + std::size_t(y) * std::size_t(drawn.stride()),
                    std::min(raster.GetStride(), drawn.stride()), line);
    }
    raster.SetXDpi(300);
    raster.SetYDpi(300);
    return raster;
}

// The signs after bar lines and the localizer see the bar lines as the score holds them: a double
// bar line is one line spanning both strokes.
TEST(PageDriver, BarLinesAreHandedOnAsWritten) {
    DrawnPage drawn = twoSystemPage({700, 712, 1200}, {900}, 300);
    PageAnalysis a = analysePageImage(rasterOf(drawn));
    ASSERT_EQ(a.report.outcome, PageOutcome::Recognized) << a.report.detail;
    ASSERT_EQ(a.report.placement.systems.size(), 2u);
    const std::vector<BarPlacement>& written = a.report.placement.systems[0].barlines;
    ASSERT_EQ(written.size(), 4u) << dump(a.report.placement);  // opening, double, single, closing
    ASSERT_EQ(a.barlines.size(), 4u);
    for (int stave : {0, 1}) {
        SCOPED_TRACE(stave);
        const std::vector<platform::Rect>& boxes = a.barlines[std::size_t(stave)];
        ASSERT_EQ(boxes.size(), 4u);
        EXPECT_NEAR(boxes[1].left, 700, 2);
        EXPECT_NEAR(boxes[1].right, 715, 2);
        for (int k = 0; k < 4; ++k) {
            const int centre = (boxes[std::size_t(k)].left + boxes[std::size_t(k)].right) / 2;
            EXPECT_NEAR(centre, written[std::size_t(k)].x, 3) << k;
        }
    }
}

// The localizer takes every bar line of every stave, and a bar line of a joined system with the
// stroke that carries it on through the gap below the stave; a stroke further off is another line's.
TEST(PageDriver, TheLocalizerTakesEachBarLineWithItsStrokeThroughTheGap) {
    page::PageBarlines tables;
    const auto row = [](std::vector<page::BarlineEntry> entries) {
        page::BarlineRow r;
        r.header.end = 1;
        for (const page::BarlineEntry& e : entries) r.append(e);
        return r;
    };
    tables.onPage.row(0) = row({{100, 400, 104, 480, 2}, {700, 400, 704, 480, 2}});
    tables.space.row(0) = row({{98, 480, 102, 640, 2}, {120, 480, 124, 640, 2}, {706, 480, 710, 640, 2}});
    tables.onPage.row(1) = row({{100, 640, 104, 720, 2}, {700, 640, 704, 720, 2}});
    using Item = std::pair<int, platform::Rect>;
    EXPECT_EQ(localizerBarlines(tables, 2, 4),
              (std::vector<Item>{{0, {100, 400, 104, 480}}, {0, {98, 480, 102, 640}}, {0, {700, 400, 704, 480}},
                                 {0, {706, 480, 710, 640}}, {1, {100, 640, 104, 720}}, {1, {700, 640, 704, 720}}}));

    // On a drawn page the localizer holds them once the page is read.
    DrawnPage drawn = twoSystemPage({700, 1200}, {900}, 300);
    PageAnalysis a = analysePageImage(rasterOf(drawn));
    ASSERT_EQ(a.report.outcome, PageOutcome::Recognized) << a.report.detail;
    readAnalysedPage(a);
    ASSERT_TRUE(a.localizer);
    std::vector<Item> held;
    for (const common::SymbolItem& it : a.localizer->barlines.items()) held.push_back({it.stave, it.rect});
    // In stave-then-x order; the order of a bar line and its stroke is the list's own.
    const auto byStaveAndBox = [](const Item& p, const Item& q) {
        return std::tie(p.first, p.second.left, p.second.bottom) < std::tie(q.first, q.second.left, q.second.bottom);
    };
    EXPECT_TRUE(std::is_sorted(held.begin(), held.end(),
                               [](const Item& p, const Item& q) { return std::tie(p.first, p.second.left) < std::tie(q.first, q.second.left); }));
    std::vector<Item> expected = a.localizerBarlines;
    std::sort(held.begin(), held.end(), byStaveAndBox);
    std::sort(expected.begin(), expected.end(), byStaveAndBox);
    EXPECT_EQ(held, expected);
    // Four and three bar lines in the staves of the two joined systems, each with its stroke
    // through the gap.
    for (int stave = 0; stave < 4; ++stave)
        EXPECT_EQ(std::count_if(held.begin(), held.end(), [&](const Item& i) { return i.first == stave; }),
                  stave < 2 ? 8 : 6)
            << stave;
}

TEST(PageScore, PageWithoutStavesWritesNothing) {
    DrawnPage blank(1000, 1000, 300);
    drawVertical(blank, 500, 100, 900, 4);
    const PageReport report = analysePage(blank.view());
    EXPECT_EQ(report.outcome, PageOutcome::NoStaves);
    NewScore score;
    EXPECT_EQ(buildScoreFromPage(*score.engine, report.placement), 0);
}

TEST(PageDriver, UnreadableFileIsReportedAndWritesNoPage) {
    NewScore score;
    const BatchReport batch = recognizePages(*score.engine, {QV_TEST_DATA("no-such-page.tif")});
    ASSERT_EQ(batch.pages.size(), 1u);
    EXPECT_EQ(batch.pages[0].outcome, PageOutcome::Unreadable);
    EXPECT_EQ(batch.recognized, 0);
    EXPECT_FALSE(batch.allRecognized());
}

const fs::path kCorpus = fs::path(QV_SHARED_DIR) / "omr-corpus";

// The dynamic codes of the marks a page's source prints (1-9 and 11: pp, p, mp, mf, f, ff, sfz). A
// scan-like copy (`<page>-scan-<kind>`) prints what its clean page's source does.
std::set<int> printedDynamics(fs::path dir) {
    if (const std::string id = dir.filename().string(); id.find("-scan-") != std::string::npos)
        dir = dir.parent_path() / id.substr(0, id.find("-scan-"));
    static const std::map<std::string, int> codes{{"pp", 4}, {"p", 5}, {"mp", 6}, {"mf", 7}, {"f", 8},
                                                  {"ff", 9}, {"sfz", 11}, {"sf", 11}, {"fp", 15}};
    std::set<int> printed;
    for (const char* name : {"source.ly", "source.abc"}) {
        std::ifstream in(dir / name);
        std::stringstream text;
        text << in.rdbuf();
        const std::string src = text.str();
        static const std::regex mark(R"(\\(pp|p|mp|mf|f|ff|sfz|sf|fp)\b)");
        for (auto it = std::sregex_iterator(src.begin(), src.end(), mark); it != std::sregex_iterator(); ++it)
            printed.insert(codes.at((*it)[1].str()));
    }
    return printed;
}

// The dynamic codes of the 'dyns' records of a score.
std::vector<int> writtenDynamics(store::ScoreContext& ctx) {
    std::vector<int> codes;
    const std::string text = store::dump(ctx);
    // The record's value byte, the dynamic code, is its first data byte.
    static const std::regex record(R"( dyns .* data=([0-9a-fA-F]{2}))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it)
        codes.push_back(std::stoi((*it)[1].str(), nullptr, 16));
    return codes;
}

// The share of the truth's systems whose bar lines the driver writes right, and of the truth's note
// heads it writes, today (fractions of the corpus pages whose truth lists them, both resolutions):
// floors against going back that rise with the work.
constexpr double kBarlinesAgreeingToday = 0.9756;  // 2689 of 2756 systems
constexpr double kHeadsWrittenToday = 0.990;  // 154994 of 156480 heads

const char* outcomeName(PageOutcome outcome) {
    switch (outcome) {
    case PageOutcome::Recognized: return "recognized";
    case PageOutcome::NoStaves: return "no-staves";
    case PageOutcome::Unreadable: return "unreadable";
    case PageOutcome::Failed: return "failed";
    }
    return "?";
}

// Every corpus page whose truth lists its systems, both resolutions, through the driver: the
// truth's systems and staves, bar lines in every staff, no dynamic that the page does not print,
// and the measures and note heads of nearly every system. Where a page differs from its truth
// today, corpus_today.txt holds what it gives.
TEST(PageDriver, CorpusPagesGiveTheTruthsSystemsStavesAndMeasures) {
    if (!fs::exists(kCorpus / "pages")) GTEST_SKIP() << "no corpus";
    const corpus::CorpusToday& today = corpus::CorpusToday::instance();
    std::vector<fs::path> dirs;
    for (const auto& dir : fs::directory_iterator(kCorpus / "pages")) dirs.push_back(dir.path());
    std::sort(dirs.begin(), dirs.end());
    int systems = 0, agreeing = 0;
    long headsWritten = 0, headsTruth = 0;
    std::vector<std::string> headMisses;
    for (const fs::path& dir : dirs) {
        const std::string id = dir.filename().string();
        QFile f(QString::fromStdString((dir / "gt.layout.json").string()));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonArray truth = QJsonDocument::fromJson(f.readAll()).object().value("systems").toArray();
        if (truth.isEmpty()) continue;
        std::vector<int> truthStaves;
        for (const QJsonValue& t : truth) truthStaves.push_back(t.toObject().value("staves").toInt());
        truthStaves = corpus::printedStaves(id, truthStaves);
        for (const char* file : {"page-300-g4.tif", "page-400-g4.tif"}) {
            if (!fs::exists(dir / file)) continue;
            SCOPED_TRACE(id + "/" + file);
            NewScore score;
            TurnedPageSource pages({dir / file}, corpus::uprightTurn(id));
            const BatchReport batch = recognizePages(*score.engine, pages, nullRecognitionHooks());
            const PageOutcome outcome = batch.pages.empty() ? PageOutcome::Failed : batch.pages[0].outcome;
            today.expect(id, file, "outcome", outcomeName(outcome), "recognized");
            if (!batch.allRecognized()) continue;
            EXPECT_EQ(store::PageDpi(), std::string(file) == "page-300-g4.tif" ? 300 : 400);
            const ScorePageCounts counts = countScorePage(*score.engine, 0);
            // A mark read where none is printed changes every note after it: each kind written must
            // be one the page's source prints. Recall is reported, not gated.
            const std::set<int> printed = printedDynamics(dir);
            const std::vector<int> written = writtenDynamics(*score.engine->GetContext());
            std::set<int> unprinted;
            for (int code : written)
                if (!printed.count(code)) unprinted.insert(code);
            today.expect(id, file, "dynamics", corpus::joined({unprinted.begin(), unprinted.end()}), "-");
            if (!written.empty() || !printed.empty())
                std::printf("%s/%s: %zu dynamics read, kinds printed %zu\n", id.c_str(), file, written.size(),
                            printed.size());
            // The truth may stop before the page's last system.
            const std::vector<int> staves(counts.stavesPerSystem.begin(),
                                          counts.stavesPerSystem.begin() +
                                              std::min(counts.stavesPerSystem.size(), truthStaves.size()));
            today.expect(id, file, "staves", corpus::joined(staves), corpus::joined(truthStaves));
            today.expect(id, file, "unbarred", std::to_string(counts.stavesWithoutBarlines), "0");
            for (int k = 0; k < int(truth.size()) && k < counts.systems; ++k) {
                const QJsonObject t = truth[k].toObject();
                if (t.value("noteheads").isDouble()) {
                    // Every head found is written as a note of its system.
                    const int truthHeads = t.value("noteheads").toInt();
                    const int written = counts.noteheadsPerSystem[std::size_t(k)];
                    headsWritten += written;
                    headsTruth += truthHeads;
                    if (std::abs(written - truthHeads) > (3 * truthHeads + 99) / 100)
                        headMisses.push_back(id + "/" + file + " system " + std::to_string(k + 1) + ": " +
                                             std::to_string(written) + " of " + std::to_string(truthHeads));
                }
                if (!t.value("barlines").isDouble()) continue;
                ++systems;
                agreeing += counts.barlinesPerSystem[std::size_t(k)] == t.value("barlines").toInt();
            }
        }
    }
    for (const std::string& m : headMisses) std::printf("note heads differ: %s\n", m.c_str());
    std::printf("bar lines right in %d of %d systems, %ld of %ld note heads written\n", agreeing, systems,
                headsWritten, headsTruth);
    if (headsTruth > 0) {
        EXPECT_GE(double(headsWritten), kHeadsWrittenToday * double(headsTruth)) << headsWritten << " of " << headsTruth;
    }
    if (systems == 0) GTEST_SKIP() << "no corpus truth with bar lines";
    EXPECT_GE(double(agreeing), kBarlinesAgreeingToday * systems) << agreeing << " of " << systems << " systems";
}

}  // namespace
}  // namespace recognition::score
