/*
 * Saves cursor rows and puts them back when a scope ends, in two ways. The mark copies the whole
 * cursor position through the store, while the guards keep one index per depth and select them
 * again from the outermost level inward. With a null engine nothing is saved, and the end of the
 * scope then moves no row.
 */
#include "model/cursor_guards.h"

#include "model/row_levels.h"

namespace model {

ScorePositionMark::ScorePositionMark(ScoreEngine* engine, int row, bool restore)
    : m_engine(engine), m_row(row), m_restore(restore) {
    if (store::ScoreContext* c = engine ? engine->GetContext() : nullptr) store::GetCursorPosition(*c, row, m_position);
}

void ScorePositionMark::Record(ScoreEngine* engine, int row, bool restore) {
    m_engine = engine;
    m_row = row;
    m_restore = restore;
    // Cleared first, so that without a context the mark holds an empty position and not that of
    // the earlier row.
    m_position = store::CursorPosition();
    if (store::ScoreContext* c = engine ? engine->GetContext() : nullptr) store::GetCursorPosition(*c, row, m_position);
}

ScorePositionMark::~ScorePositionMark() {
    if (!m_restore || !m_engine) return;
    if (store::ScoreContext* c = m_engine->GetContext()) store::SetCursorPosition(*c, m_row, m_position);
}

CursorPositionGuard::CursorPositionGuard(ScoreEngine* engine, int row, bool fallback) : m_fallback(fallback) {
    Save(engine, row);
}

CursorPositionGuard::~CursorPositionGuard() { Restore(); }

int CursorPositionGuard::Save(ScoreEngine* engine, int row) {
    if (!engine || row < 0) return 0;
    m_engine = engine;
    m_row = row;
    for (int depth = 0; depth < kRowDepths; ++depth) m_indexes[std::size_t(depth)] = RowIndexAt(*engine, row, depth);
    return 1;
}

int CursorPositionGuard::Restore() {
    if (!m_engine || m_row < 0) return 0;
    ScoreEngine* engine = m_engine;
    m_engine = nullptr;  // one restore per save
    engine->ReleaseCursorToLevel(m_row, store::kLevelScore);
    for (int depth = 0; depth < kRowDepths; ++depth) {
        const int index = m_indexes[std::size_t(depth)];
        if (index < 0) continue;
        if (SelectRowAt(*engine, m_row, depth, index)) continue;
        // After a fallback the deeper saved indexes are still tried: if saved page 5 is gone, page
        // 0 is selected and the saved system index is looked up there.
        if (!m_fallback || !SelectRowAt(*engine, m_row, depth, 0)) return 0;
    }
    return 1;
}

CursorRowsGuard::CursorRowsGuard(ScoreEngine* engine) {
    for (int row = 0; row < store::kRowCount; ++row) m_rows[std::size_t(row)].Save(engine, row);
    m_rows[0].SetFallback(true);
}

CursorRowsGuard::~CursorRowsGuard() {
    for (int row = store::kRowCount - 1; row >= 0; --row) m_rows[std::size_t(row)].Restore();
}

}  // namespace model
