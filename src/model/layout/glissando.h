// Glissandos between single-note stems of one voice, across at most one bar line and across a
// staff end into the same staff of the neighbouring system; the partner search and the
// operations built on it are CStemCursor members (column_cursor.h). Row 3 is their walking row.
#pragma once

#include <optional>

#include "model/cursor_guards.h"
#include "store/score_header.h"

namespace model {

class CStemCursor;

// Search results: where the partner was found.
inline constexpr int kGlissandoSameStaff = 256;
inline constexpr int kGlissandoNextSystem = 128;
inline constexpr int kGlissandoNextPage = 64;

// Prepares row 3 for a walk from the cursor's stem and puts the rows back when it ends. A cursor
// on row 3 is moved to row 0 for the time of the guard.
class CursorRow3Guard {
public:
    explicit CursorRow3Guard(CStemCursor& cursor);
    ~CursorRow3Guard();
    CursorRow3Guard(const CursorRow3Guard&) = delete;
    CursorRow3Guard& operator=(const CursorRow3Guard&) = delete;
    bool ok = false;

private:
    CStemCursor& m_cursor;
    bool m_wasOnRow3 = false;
    std::optional<ScorePositionMark> m_walk;
    std::optional<ScorePositionMark> m_own;
};

// The column text of the "vrte" at `column` on a row of the context's engine; null without one.
const char* GetColumnTextForStore(store::ScoreContext* context, int row, int column);
// The note under the point (x low, y high 16 bits) on the row of the current score's engine:
// its offset in the low 16 bits, 0xFFFF when none.
int HitTestNoteAtPoint(int row, std::uint32_t point);

}  // namespace model
