// The entry points through which the score view, printing and the conversion tool draw a score:
// one page, counted over all score parts, into any painter at a zoom, into an image, or every page
// into a PDF file. All of them go through DrawPage, so screen, paper and PDF show the same.
#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <string>

#include "model/painter.h"
#include "platform/zoom_ratio.h"
#include "store/score_levels.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// Cursor row the entry points walk with unless told otherwise: the first view's display row.
// The row of whole-score walks; drawn on it, symbols take their plain colour (no selection or
// voice colours), as on paper.

// The number of pages over all score parts.
int CountScorePages(ScoreModel& model);
// The page's size in device units at the zoom; empty for a page number out of range (1-based).
platform::Rect ScorePageRect(ScoreModel& model, int pageNumber, const platform::ZoomRatio& zoom, int row = store::kViewRow);
// Draws page `pageNumber` (1-based over all score parts) into the painter, the page's top-left at
// the painter's origin; with `fillCurrentSystem` the system of cursor row 0 is filled. 1, or 0 for
// a page out of range (nothing drawn).
int RenderScorePage(ScoreModel& model, int pageNumber, Painter& painter, const platform::ZoomRatio& zoom,
                    int row = store::kViewRow, bool fillCurrentSystem = false);
// The page on a white image at `zoomPercent` (one pixel per page dot at 100); a null image for a
// page out of range or a zoom below 1.
QImage RenderScorePageImage(ScoreModel& model, int pageNumber, int zoomPercent, int row = store::kViewRow);
// The same image drawn as on paper, for exports: on the whole-score row, hidden symbols left out.
QImage RenderPrintedPageImage(ScoreModel& model, int pageNumber, int zoomPercent);
// Writes the page (pageNumber >= 1) or every page (pageNumber 0) to a PDF sized to the page format.
// Drawn as on paper, on the whole-score row. The file is replaced only once the whole PDF is
// written (platform::AtomicFile): a target that is no regular file or is read-only is refused,
// and a failed write keeps the old file. False with the reason in `error` (without the file's
// name) when the page does not exist or the file cannot be written.
bool WriteScorePdf(ScoreModel& model, const std::filesystem::path& path, int pageNumber, std::string& error,
                   int row = store::kWalkRow);

}  // namespace model::draw
