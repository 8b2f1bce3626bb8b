// Room for the staff names of a score made from another source: the systems of its first score
// part are moved right by what their names need beyond the page's left margin, and the records
// of their staves are re-spaced to the width left.
#pragma once

namespace model {
class ScoreModel;
}

namespace document {

// The first system of the first page, measured with the full names. Row 0 ends on its staff 0.
// Answers the margin given (dots beyond the page margin).
int FitFirstSystemNames(model::ScoreModel& m);
// Every other system of the first score part, with one margin measured on the second system
// (the abbreviations). Row 0 goes back to the part, page and system it stood on.
int FitLaterSystemNames(model::ScoreModel& m);

}  // namespace document
