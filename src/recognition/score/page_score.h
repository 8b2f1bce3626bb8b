// Writes recognised pages into a score: a page per image, its systems and staves where the image
// shows them (staff sizes from the stave heights, grouping from the brackets and braces), and a
// "barl" in every staff of a system for each bar line found. Measures stay empty.
#pragma once

#include <cstdint>
#include <vector>

#include "model/score_engine.h"
#include "recognition/score/page_placement.h"
#include "recognition/score/recognition_reports.h"

namespace recognition::score {

// Makes the engine's (empty) score a one-part score of the page: page format from the image size
// and resolution, the working resolution set to the page's dpi. 1, or 0 when the score cannot
// be built.
int buildScoreFromPage(model::ScoreEngine& engine, const PagePlacement& placement);

// Adds a page after the score's last one with the systems of the placement (staff sizes as the
// score has them). 1, or 0 when the page cannot be added.
int appendPageToScore(model::ScoreEngine& engine, const PagePlacement& placement);
// The systems of the placement into the score's current page.
int writeSystems(model::ScoreEngine& engine, const PagePlacement& placement);

// The part-table entries the staves of a recognised part refer to, by the number of staves of its
// largest system: one staff the melody entry (9), two a keyboard's right and left hand (0, 1),
// three a voice over a keyboard (21, 0, 1); -1 for more, where each staff gets its own names
// "Part N" and "PrtN".
std::vector<int> recognisedStaffPartEntries(int staves);

// The grouping word a recognised staff keeps: its bar-line group's bits, or a group of its own
// (member, first and last) when the page joins it to no other staff by its bar lines; the brace and
// grand-staff bits the page shows stay; no other bit.
std::uint16_t recognisedStaffGrouping(std::uint16_t read);

// Gives the score's first part the staff layout of its largest system, and every system a layout
// of its own that maps its staves onto the part's: from the top with `fromTop` ("Add new parts to
// bottom"), else from the bottom, so a system that leaves out upper staves keeps the lower ones'
// instruments and sizes. Each system keeps the grouping its page shows (recognisedStaffGrouping),
// and the part's staff it maps onto takes that grouping (the last system's wins). 1, or 0 when the
// part has no layout.
int mapSystemLayouts(model::ScoreEngine& engine, bool fromTop);

// Names the staves of the score's first part as above and sets the score's tempo to 120 with its
// mark hidden (-120). A part table without the entry gives the
// staff its own names instead. 1, or 0 when the score has no part.
int nameScorePartStaves(model::ScoreEngine& engine);

// Enlarges the score's last page to the paper of its record when the paper is larger than the
// page: the growth is split between the two margins of each direction, and the page's systems and
// staves move by half of it, so the music stays where the image put it on the larger sheet. The
// page (and, for the part's first page, the part) takes the record's paper class and orientation;
// the part's size grows with it. Units stay the page's dots, the store's working resolution.
// `pageIndex`: the page of the part to fit, -1 for the last. 1 when the page was fitted (grown or
// not), 0 when the score has no such page.
struct RecognitionPageRecord;
int fitPageToPaper(model::ScoreEngine& engine, const RecognitionPageRecord& record, int pageIndex = -1);

// The score's last page remembers the image it was read from: the record's file (made absolute)
// and its page in that file, so the page image can be shown beside the score and found again. A
// path the field cannot hold whole (or in its code page) is left out rather than cut. 1 when stored.
int notePageImage(model::ScoreEngine& engine, const RecognitionPageRecord& record);

// Counts of what a page of the score holds, as a reader counts them.
struct ScorePageCounts {
    int systems = 0;
    std::vector<int> stavesPerSystem;
    std::vector<int> barlinesPerSystem;  // 'barl' records of the system's first staff
    std::vector<int> noteheadsPerSystem;  // 'not~' records of all its staves
    std::vector<int> restsPerSystem;      // 'stem' records without notes of all its staves
    int stavesWithoutBarlines = 0;
};
ScorePageCounts countScorePage(model::ScoreEngine& engine, int page);

// Every system of the score in order, with its page (1-based, counted over all score parts) and
// its number of staves; `pages` receives the number of pages.
std::vector<SystemParts> scoreSystemParts(model::ScoreEngine& engine, int& pages);

}  // namespace recognition::score
