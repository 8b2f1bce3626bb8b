// A new score grown to several pages, each with the systems of a new score.
#pragma once

#include <gtest/gtest.h>

#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "model/score_model.h"
#include "store/score_levels.h"
#include "store/structure_edits.h"

namespace view::testing {

inline void AddPages(document::CEMFDoc& doc, int pages) {
    model::ScoreModel& m = *doc.scoreModel();
    model::NewScoreSettings settings;
    ASSERT_TRUE(document::NullScoreDocumentHooks().AskNewScoreSettings(settings));
    for (int p = 1; p < pages; ++p) {
        ASSERT_TRUE(m.SelectRowPart(store::kEditRow, 0));
        ASSERT_EQ(m.SelectRowPage(store::kEditRow, p - 1), store::kLevelPage);
        ASSERT_TRUE(m.ReleaseCursorToLevel(store::kEditRow, store::kLevelPage));
        ASSERT_EQ(store::InsertPage(*m.GetContext(), 1), 1);
        ASSERT_EQ(m.CreateSystemsForNewScore(settings), 1);
    }
}

}  // namespace view::testing
