// Ties and slurs into the score: a traced curve is matched against the notes already written into
// its staff. Ends over two notes of the same step make a tie (the two heads then sound as one
// note); anything else may become a slur over the columns it spans. Chords tied by one curve get
// the ties of their other notes afterwards.
#pragma once

#include <array>
#include <span>
#include <string>

#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"
#include "store/score_header.h"

namespace recognition::signs::spanners {

using platform::Point;
using platform::Rect;

// A curve as the writer sees it: page pixels.
struct CurveToWrite {
    Rect box;
    Point left, right;
    bool cup = false;  // ends above the lowest point (a tie curving down)
    int stave = 0;     // page stave index = staff of the score's current page
};

enum class CurveKind { Nothing, Tie, Slur };

struct TieChoice {
    CurveKind kind = CurveKind::Nothing;
    int startNote = -1;  // 'not~' offsets in the curve's staff
    int endNote = -1;    // -1 with a tie: the next note of the same step, maybe in the next system
    int step = 0;        // a tie's staff step
};

// The staff step (128 the bottom line) of a page point against the stave's lines; the stave's
// height at x when asked.
int staffStepAt(const page::StaveGeometry& stave, int x, int y, int* height = nullptr);
// The first line (0 top .. 4) with y0 - d <= line < y1 + d, or -1.
int lineNear(const std::array<int, page::kStaveLines>& lines, int y0, int y1, int d);

// Which notes of the staff (the row's current staff, the curve's stave) the curve ties, if any.
// `dpi` sets the pixel unit of the note windows.
TieChoice chooseTieNotes(store::ScoreContext& ctx, int row, const CurveToWrite& c, const page::StaveGeometry& stave,
                         int dpi);

// A tie from the note at `startNote` of page staff `stave` to `endNote` (-1: the next note of the
// same step in that staff, else in the same staff of the next system). Direction -1 curves up.
// The notes get their tie marks and the staves their tie records. True when written.
bool insertRecognisedTie(store::ScoreContext& ctx, int row, int stave, int startNote, int endNote, int direction,
                         Point from, Point to);

// Writes the curve: a tie when its ends meet two notes of one step, else a slur when allowed.
// `code` gets the decision (tie or slur palette code), `choice` (when given) the notes chosen.
// A slur is refused where its box, grown as for the insertion, meets one of `signs` (page boxes
// of signs between the staves) that is as wide within a staff height. 1 when something was
// written.
int writeCurve(store::ScoreContext& ctx, int row, const CurveToWrite& c, const page::StaveSystemList& staves, int dpi,
               bool slursAllowed, int& code, TieChoice* choice = nullptr, std::span<const Rect> signs = {});

// Which way a tie at the note head whose centre is `head` curves, read from the page: the white
// left of the head narrowed from above by a stroke coming down to it (-1, curving up) or from
// below (+1); 0 when the two sides are too alike to tell. `headWidth` is the stave's head width.
int tieDirectionAt(const page::PageRuns& runs, int headWidth, Point head);

// The other notes of tied chords: each untied note of a chord whose other note is tied within the
// staff is tied to the note of its step in the chord the tie ends at. Every staff of the row's
// page; a tie still open at a staff's end is dropped there. Returns the ties added.
// With the page's runs a new tie curves as the page shows it at the note it ends at, else (and
// where the page cannot tell) up over a chord's highest note and down elsewhere.
int addChordTies(store::ScoreContext& ctx, int row, const page::PageRuns* runs = nullptr, int headWidth = 0);

}  // namespace recognition::signs::spanners
