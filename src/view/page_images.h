// The page images of a recognised score: each page of the score remembers the image file and the
// page of that file it was recognised from. The files are found again when they moved with the
// score (under the document's folder), loaded for the image pane of the paired window, and the
// split into that mode is allowed only when the page's image is found.
#pragma once

#include <QString>

#include "imaging/image_pane.h"

namespace model {
class ScoreModel;
}
namespace document {
class CEMFDoc;
}

namespace view {

// The file as stored when it exists, else the same file name under the document folder, else
// under the folder of the document's path; empty when none exists or nothing is stored.
QString FindImageFile(const QString& stored, const QString& documentFolder, const QString& documentPath);

// Puts cursor row `row` on page `pageNumber` (1-based over all score parts); false when there is
// no such page.
bool SelectScorePage(model::ScoreModel& model, int pageNumber, int row);

struct PageImageSource {
    QString path;       // the file found
    int imagePage = 1;  // 1-based page of the file
};
// The image of the page the row is on; false when none is stored or found.
bool LocatePageImage(document::CEMFDoc& doc, int row, PageImageSource* source = nullptr);
// LocatePageImage that keeps what it found: a file found elsewhere than stored becomes the page's
// stored path and the document is marked modified; an empty document folder becomes the file's
// folder.
bool RepairPageImagePath(document::CEMFDoc& doc, int row);
// Loads the image of score page `pageNumber` into `pane` as a black-and-white picture covering at
// least the page (the page rectangle united with the image's); false when there is none.
bool LoadPageImage(document::CEMFDoc& doc, int pageNumber, int row, imaging::CImagePane& pane);

// The Image Info dialog of a page image (its size, resolution and file), installed by the
// user-interface layer that owns the dialog; without it View > Image Information shows nothing.
class PageImageInfoUi {
public:
    virtual ~PageImageInfoUi() = default;
    // `imagePage` is the 1-based page of the file at `path`; `bitCount` the depth shown.
    virtual void showImageInfo(const imaging::RasterImage& image, int bitCount, const QString& path, int imagePage) = 0;
};
PageImageInfoUi* pageImageInfoUi();
// Installs the dialog (not owned; null: none) and answers the previous one.
PageImageInfoUi* installPageImageInfoUi(PageImageInfoUi* ui);

// Whether score page `pageNumber` (1-based over all score parts) names an image file, found or not.
bool HasPageImagePath(document::CEMFDoc& doc, int pageNumber, int row);
// The image of score page `pageNumber`, loaded as the image pane loads it, in the Image Info
// dialog; false when the file is not found or not readable.
bool ShowPageImageInfo(document::CEMFDoc& doc, int pageNumber, int row);

// False when a page of the score names an image file that cannot be found (a document without a
// score has none to miss). Files found elsewhere than stored become the pages' stored paths (the
// document is not marked modified: the score says the same), and an empty document folder
// becomes the first found file's folder.
bool CheckAllPageImages(document::CEMFDoc& doc);

}  // namespace view
