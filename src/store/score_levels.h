// The five levels of a score tree and their limits. A level's number is also the level value of
// a cursor row: a row at level 64 has a score part and a page selected.
#pragma once

namespace store {

inline constexpr int kLevelScore = 16;
inline constexpr int kLevelScorePart = 32;
inline constexpr int kLevelPage = 64;
inline constexpr int kLevelSystem = 128;
inline constexpr int kLevelStaff = 256;

inline constexpr int kMaxScoreParts = 32;
inline constexpr int kMaxPages = 64;      // per score part
inline constexpr int kMaxSystems = 36;    // per page
inline constexpr int kMaxStaves = 36;     // per system

// The cursor rows of a context, each kept for one kind of work so that one never moves another's
// selection.
inline constexpr int kRowCount = 4;
// The user's selection: every edit and undo step acts on it, and the clicks and dialogs that
// edit. Printing and the NIFF export walk it too, putting it back where it was.
inline constexpr int kEditRow = 0;
// The first score view's display row; the page drawing entry points walk it unless told otherwise,
// so drawing never moves the edit row.
inline constexpr int kViewRow = 1;
// A second pane of the same document shows its own row, so that its scrolling never moves the first.
inline constexpr int kSecondViewRow = 2;
// Whole-score walks and searches (MIDI creation, controllers, part extraction, page counting),
// which leave the rows the user sees where they are. Drawn on it, symbols take their plain
// colour (no selection or voice colours), as on paper.
inline constexpr int kWalkRow = 3;

// Index arguments of the select functions: 0 is the first child, kSelectNext the next one (the
// first when nothing of that level is selected), a negative value is relative (-1 the previous).
inline constexpr int kSelectNext = 0x7FFF;

// "None" of the integer getters and offset functions (0xFFFF sign-extended).
inline constexpr int kNone = -1;

}  // namespace store
