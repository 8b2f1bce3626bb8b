// Edits of a fixture score driven the way the score engine's edit bracket and the document's
// score edit drive the store, and the exact bytes of a score to compare before and after undo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/score_header.h"

namespace store::testing {

// Every staff block of the version, each up to its allocated size, in score order; with the
// block tree's dump, so that structure and records are compared byte for byte.
struct ScoreBytes {
    std::string tree;
    std::vector<std::vector<std::uint8_t>> staves;
    friend bool operator==(const ScoreBytes&, const ScoreBytes&) = default;
};
ScoreBytes scoreBytes(ScoreContext& ctx);

// A record edit bracketed at a level: 512 (row 0's staff), 128 or 256 (row 0's system and the
// next), 32 (the whole score). Answers whether the before- and after-edit records were taken.
bool recordEdit(ScoreHeader* header, int level, const std::function<void(ScoreContext&)>& edit);

// A structural edit: the working copy is made, `edit` changes it (on its row 0), and a new
// version is built from it as the engine's reflow does (every score part copied, staves
// shared). Answers the new current version, or null when the history refused it.
ScoreContext* structuralEdit(ScoreHeader* header, const std::function<void(ScoreContext&)>& edit);

// A clef record put into row 0's staff at x.
void addClef(ScoreContext& ctx, int x);

}  // namespace store::testing
