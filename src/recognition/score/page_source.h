// Where the pages of a recognition batch come from. The score document walks its recognition list;
// FileListPageSource walks image files (every page of each TIFF, a BMP). The first entry is the
// title entry: it names the new part and is never recognised.
//
// The batch calls a source from its worker thread only, one call at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/raster_image.h"

namespace recognition::score {

struct RecognitionPageRecord {
    std::filesystem::path path;
    int pageNumber = 1;            // 1-based page inside its file
    int pagesInFile = 1;
    bool hasImage = false;         // false for the title entry and for a page that could not be read
    imaging::RasterImage image;    // the 1-bit page
    std::string loadError;         // why the page could not be read
    int paperClass = 0;            // 1-4, chosen by the source from the page height
    int orientation = 1;           // 1 portrait, 2 landscape
    double paperWidthInches = 0;
    double paperHeightInches = 0;
    int barlineOption = 0;         // the "Endings" option, for the bar-line alignment
    bool deskewAllowed = true;     // false on the retry after a deskew
    int skewSlope = 0;             // the skew staff detection measured (pixels along x per pixel of drift)
    int resultMark = 0;            // given back to the source after a recognised page
};

// Result of the page walks: a page is ready in the record.
inline constexpr int kRecognitionPageReady = 2;
inline constexpr int kRecognitionNoMorePages = 0;

class RecognitionPageSource {
public:
    virtual ~RecognitionPageSource() = default;
    // Fills the record with the title entry.
    virtual int GetFirstRecognitionPage(RecognitionPageRecord& record) = 0;
    // The next page; kRecognitionPageReady, or anything else at the end.
    virtual int GetNextRecognitionPage(RecognitionPageRecord& record) = 0;
    // The same page again, turned so that lines drifting by one pixel every `skewSlope` pixels
    // become level. A record that still holds the page as the last call gave it may have that page
    // turned rather than the page read again.
    virtual int DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) = 0;
    // After a recognised page.
    virtual void StoreRecognitionResult(const RecognitionPageRecord&) {}
};

class RecogFileListPageSource;
class CRecogFileList;

// Every page of the given image files in order, read through a recognition file list built from
// them (a title entry named after the first file, then one entry per page).
class FileListPageSource : public RecognitionPageSource {
public:
    explicit FileListPageSource(std::vector<std::filesystem::path> files);
    ~FileListPageSource() override;
    int GetFirstRecognitionPage(RecognitionPageRecord& record) override;
    int GetNextRecognitionPage(RecognitionPageRecord& record) override;
    int DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) override;
    int deskewCount() const;

private:
    std::unique_ptr<CRecogFileList> m_list;
    std::unique_ptr<RecogFileListPageSource> m_source;
};

// The pages of image files, each turned clockwise by a quarter, half or three-quarter turn once it
// is read: a page that stands sideways in its file, read upright.
class TurnedPageSource : public RecognitionPageSource {
public:
    TurnedPageSource(std::vector<std::filesystem::path> files, int degrees);  // 0, 90, 180 or 270
    int GetFirstRecognitionPage(RecognitionPageRecord& record) override;
    int GetNextRecognitionPage(RecognitionPageRecord& record) override;
    // The page is read again as it stands and levelled once turned: the slope was measured on the
    // turned page.
    int DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) override;

private:
    void turn(RecognitionPageRecord& record) const;

    FileListPageSource m_files;
    int m_degrees;
    struct {
        std::filesystem::path path;
        int pageNumber = 0;
    } m_given;  // the page the last call gave
};

// Paper class, orientation and paper size of the record's page, from its size and resolution.
void setRecordPaper(RecognitionPageRecord& record);
// The same for a paper of the given size in inches: Letter, A4, Legal or larger by its longer side,
// landscape when it is wider than tall.
void setRecordPaper(RecognitionPageRecord& record, double widthInches, double heightInches);

// The angle in degrees (counter-clockwise as displayed) that levels lines drifting down by one
// pixel every `skewSlope` pixels (up for a negative slope); 0 for no skew.
double deskewAngleDegrees(int skewSlope);
// Turns a page by that angle (a 1-bit page by two whole-pixel shears, every pixel kept and the
// size with it); false (page unchanged) when it cannot be turned.
bool turnPageLevel(imaging::RasterImage& page, int skewSlope);

}  // namespace recognition::score
