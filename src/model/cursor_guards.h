// Scope objects that save the position of a cursor row and put it back when they end, for code
// that borrows a row (walks, searches, label drawing).
#pragma once

#include <array>
#include <cstdint>

#include "store/score_cursor.h"

namespace model {

class ScoreEngine;

// Saves the row's whole position with its record slot; with `restore` set it selects it again
// when it ends, otherwise the row stays where the code in its scope moved it.
class ScorePositionMark {
public:
    ScorePositionMark(ScoreEngine* engine, int row, bool restore);
    ~ScorePositionMark();
    ScorePositionMark(const ScorePositionMark&) = delete;
    ScorePositionMark& operator=(const ScorePositionMark&) = delete;

    // Saves the row's position anew, in place of what the mark held.
    void Record(ScoreEngine* engine, int row, bool restore);

private:
    store::CursorPosition m_position;
    ScoreEngine* m_engine;
    int m_row;
    bool m_restore;
};

// Saves the row's score-part, page, system and staff indexes (-1 where nothing is selected) and
// restores them when it ends: the row goes to score level and each saved index is selected in
// turn. A select that fails stops the restore, or with the fallback flag selects index 0 of that
// level instead and goes on.
class CursorPositionGuard {
public:
    // A reset guard: no engine, nothing to restore.
    CursorPositionGuard() = default;
    CursorPositionGuard(ScoreEngine* engine, int row, bool fallback);
    ~CursorPositionGuard();
    CursorPositionGuard(const CursorPositionGuard&) = delete;
    CursorPositionGuard& operator=(const CursorPositionGuard&) = delete;

    // 0 without an engine or with a negative row.
    int Save(ScoreEngine* engine, int row);
    // 1 when every saved index was selected again.
    int Restore();
    void SetFallback(bool on) { m_fallback = on; }

private:
    bool m_fallback = false;
    ScoreEngine* m_engine = nullptr;
    int m_row = -1;
    std::array<int, 4> m_indexes{-1, -1, -1, -1};
};

// Saves rows 0 to 3; restores them in the order 3, 2, 1, 0. Only row 0 falls back to index 0
// where its saved element is gone.
class CursorRowsGuard {
public:
    explicit CursorRowsGuard(ScoreEngine* engine);
    ~CursorRowsGuard();
    CursorRowsGuard(const CursorRowsGuard&) = delete;
    CursorRowsGuard& operator=(const CursorRowsGuard&) = delete;

private:
    std::array<CursorPositionGuard, 4> m_rows;
};

}  // namespace model
