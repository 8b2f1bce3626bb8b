// Scores for the engine's tests: a document's header and its engine, and new scores built the way
// the New Document dialog asks for them (Letter paper at 300 dpi, margins of half an inch).
#pragma once

#include <QStringList>
#include <memory>

#include "model/score_model.h"

namespace model::testing {

// One document: its header with the first version of the score and the engine over it.
struct Document {
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    store::ScoreHeader* header = nullptr;
    store::ScoreContext* ctx = nullptr;
    std::unique_ptr<ScoreModel> model;
};

inline constexpr int kPageWidth = 2550;
inline constexpr int kPageHeight = 3300;
inline constexpr int kMargin = 150;

// The dialog's settings for `systems` systems of `staves` staves of a system type's defaults.
NewScoreSettings newScoreSettings(int systemType, int systems, int staves, int variant = 0);
// A new score of `pages` pages, each with the systems of the settings.
void buildScore(Document& d, const NewScoreSettings& settings, int pages = 1);
// The folders the LilyPond font package keeps its fonts in.
QStringList musicFontFolders();
// Row `row` on a staff (asserts on failure).
void selectStaff(ScoreEngine& e, int row, int page, int system, int staff);

}  // namespace model::testing
