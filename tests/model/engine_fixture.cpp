/*
 * Builds scores in memory for the engine tests. A Document allocates a header, starts a score in
 * it and puts the model over both; buildScore then fills it from settings, and selectStaff steps a
 * row down to a staff so that a test can read or edit there.
 */
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <QDir>

#include "model/new_score.h"
#include "store/score_tree.h"
#include "store/structure_edits.h"
#include "support/music_font.h"

namespace model::testing {

Document::Document() {
    header = store::AllocScoreHeader();
    ctx = store::InitNewScore(header);
    model = std::make_unique<ScoreModel>(header, ctx);
}

Document::~Document() {
    // The model works on header and ctx, so it must go before the header is destroyed.
    model.reset();
    store::DestroyScoreHeader(header);
}

NewScoreSettings newScoreSettings(int systemType, int systems, int staves, int variant) {
    NewScoreSettings s;
    s.title = "Title";
    s.composer = "Composer";
    s.partName = "Part";
    s.systemType = systemType;
    s.variant = variant;
    s.systemCount = systems;
    s.stavesPerSystem = staves;
    s.headerSwitches[0] = s.headerSwitches[1] = true;
    MakeDefaultPageFormat(store::PageFormatRef(s.pageFormat.data()), PageSetupDefaults{});
    store::PageFormatRef f(s.pageFormat.data());
    for (int w = 8; w < 12; ++w) f.setWord(w, kMargin);
    StaffLayoutTable layout = s.layout.table();
    LoadDefaultStaffLayout(layout, systemType, variant);
    while (layout.size() > staves) layout.RemoveStaff(layout.size() - 1);
    // The defaults may hold fewer staves than asked for; an appended staff refers to the part
    // staff of its own index.
    while (layout.size() < staves) {
        const int i = layout.AppendStaff(layout.size(), true);
        layout.entry(i).setPartStaffRef(std::uint8_t(i));
    }
    return s;
}

void buildScore(Document& d, const NewScoreSettings& settings, int pages) {
    ASSERT_EQ(d.model->BuildNewScore(settings), 1);
    // BuildNewScore made the first page, so 3 pages take two passes. A failed ASSERT leaves just
    // this helper, not the calling test.
    for (int p = 1; p < pages; ++p) {
        ASSERT_TRUE(d.model->ReleaseCursorToLevel(store::kEditRow, store::kLevelPage));
        ASSERT_EQ(store::InsertPage(*d.ctx, 1), 1);
        ASSERT_EQ(d.model->CreateSystemsForNewScore(settings), 1);
    }
}

QStringList musicFontFolders() { return test::MusicFontFolders(); }

void selectStaff(ScoreEngine& e, int row, int page, int system, int staff) {
    ASSERT_EQ(e.SelectRowPart(row, 0), store::kLevelScorePart);
    ASSERT_EQ(e.SelectRowPage(row, page), store::kLevelPage);
    ASSERT_EQ(e.SelectRowSystem(row, system), store::kLevelSystem);
    ASSERT_EQ(e.SelectRowStaff(row, staff), store::kLevelStaff);
}

}  // namespace model::testing
