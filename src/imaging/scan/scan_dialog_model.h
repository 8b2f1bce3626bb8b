// The scan dialog without its widgets: the settings shown, the scroll bars and their labels, the
// crop frame dragged on the preview and its conversion to a scan frame in inches, the preview
// (taken at 100 dpi, measured, deskewed, with the resolution it advises) and the page sequence
// of the flatbed (pages asked, pages scanned, advice after each page) or of the feeder.
//
//   ScanDialogModel m(LoadScanSettings(blob));
//   m.Preview(session, options);                 // preview(), advisedResolution()
//   m.crop().Press(p, bounds); m.crop().Drag(q, bounds); m.crop().Release();
//   m.BeginScan();  ScanPageResult r = m.ScanPage(session, options);
#pragma once

#include <string>
#include <vector>

#include "imaging/preview_thumbnail.h"
#include "imaging/raster_image.h"
#include "imaging/scan/acquisition.h"
#include "imaging/scan/resolution_advice.h"
#include "imaging/scan/scan_settings.h"
#include "platform/geometry.h"

namespace imaging::scan {

struct ScanPageSize {
    const char* name;
    double width, height;  // inches
};
inline constexpr ScanPageSize kScanPageSizes[3] = {
    {" Letter (8.5x11 in)", 8.5, 11}, {" A4 (210x297 mm)", 8.284, 11.716}, {" Legal (8.5x14 in)", 8.5, 14}};
inline constexpr int kMaxScanPages = 32;
// A preview is scanned at this resolution, in dots per inch.
inline constexpr int kPreviewDpi = 100;

// The four scroll bars of the dialog.
enum class ScanBar { Resolution, Brightness, Contrast, Threshold };
enum class ScrollAction { LineLeft, LineRight, PageLeft, PageRight, ToLeft, ToRight, Thumb, End };
// The value a scroll bar takes for an action (Thumb: `thumb`), clamped to the bar's range.
int ScrollValue(ScanBar bar, int current, ScrollAction action, int thumb = 0);
// "350 dpi"
std::string ResolutionLabel(int dpi);
// "+38 %", "-10 %", "0"
std::string PercentLabel(int value);
// The threshold 0-255 as a percentage -100..100 (176 shows as +38).
int ThresholdPercent(int threshold);

// Edge flags of the crop frame's handles.
inline constexpr int kHandleLeft = 1, kHandleTop = 2, kHandleRight = 4, kHandleBottom = 8;
// The handles of `crop` under `p`, in thumbnail pixels; `bounds` is the preview's thumbnail.
int HitTestCropHandles(const platform::Rect& crop, platform::Point p, const platform::Rect& bounds);
enum class CropCursor { Cross, WestEast, NorthSouth, NorthWestSouthEast, NorthEastSouthWest };
CropCursor CursorForHandles(int flags);

// The crop frame dragged on the preview, in thumbnail pixels: a press away from the handles
// starts a new frame, a press on them grabs those edges; the frame stays within `bounds`.
class CropFrame {
public:
    void Press(platform::Point p, const platform::Rect& bounds);
    // False when no drag is under way.
    bool Drag(platform::Point p, const platform::Rect& bounds);
    void Release() { m_dragging = false; }
    bool dragging() const { return m_dragging; }
    const platform::Rect& rect() const { return m_rect; }
    void set(const platform::Rect& r) { m_rect = r; }
    void Clear() { m_rect = {}, m_dragging = false; }

private:
    platform::Rect m_rect;
    platform::Point m_anchor;
    int m_grabbed = 0;  // handle flags; 0 with a drag: a new frame from m_anchor
    bool m_dragging = false;
};

// The crop frame as a scan frame in inches on a page of `pageWidth` x `pageHeight` inches shown
// as the thumbnail `thumb` of a preview taken at 100 dpi; the whole page without a valid preview
// or with an empty frame.
FrameInches ScanFrameFromCrop(const platform::Rect& crop, bool previewValid, const ThumbnailSize& thumb,
                              double pageWidth, double pageHeight);

enum class ScanPageResult {
    Scanned,  // a page was added
    Advice,   // a page was taken but should be scanned again at advice() dpi (it is kept until then)
    Failed,   // the scanner failed; lastStatus() tells how
    Refused,  // the pages asked are outside 1-32
};

class ScanDialogModel {
public:
    explicit ScanDialogModel(const ScanDialogSettings& settings);

    ScanDialogSettings& settings() { return m_settings; }
    const ScanDialogSettings& settings() const { return m_settings; }
    int pageSize() const { return m_pageSize; }
    void SetPageSize(int index);
    int pagesAsked() const { return m_pagesAsked; }
    void SetPagesAsked(int pages) { m_pagesAsked = pages; }
    // The resolution scans are taken at: the stored one, or the advised one with Resolution on.
    int resolution() const { return m_resolution; }
    void SetResolution(int dpi);
    int storedResolution() const { return m_storedResolution; }
    int advisedResolution() const { return m_advised; }
    bool adviceAvailable() const { return m_previewValid && m_advised != m_storedResolution; }
    // The Resolution check is on and there is advice to follow: the resolution is the advised one.
    bool usingAdvice() const { return m_settings.advisedResolution && adviceAvailable(); }
    // Resolution check: the advised resolution when on and advised, else the stored one.
    void SetUseAdvice(bool on);
    // The Default button.
    void Default();
    // The settings queued for a preview or a scan.
    void QueueDialogSettings(ScanSettingsQueue& queue, bool preview, bool feeder) const;
    FrameInches ScanFrame() const;
    // What to store when the dialog ends: the controls, with the resolution it opened with (a
    // resolution advised for one piece of music is not made the default for the next).
    ScanDialogSettings SettingsToStore() const;

    // Preview: the page at 100 dpi (thresholded with Override Grey), its measured angle, the
    // deskewed copy and the advised resolution. False when the scanner failed (the pages go too).
    bool Preview(platform::scanner::ScannerSession& session, const AcquireOptions& options);
    bool previewValid() const { return m_previewValid; }
    // The preview to show: the deskewed one with Deskew.
    const RasterImage& shownPreview() const { return m_settings.deskew ? m_deskewed : m_raw; }
    double previewAngle() const { return m_angle; }
    void FreePreview();
    CropFrame& crop() { return m_crop; }
    const CropFrame& crop() const { return m_crop; }
    // The thumbnail the preview is shown at (for the crop frame's conversion).
    void SetThumbnail(const ThumbnailSize& thumb) { m_thumb = thumb; }

    // Flatbed: scans the next page of the sequence (starting one when none is under way).
    ScanPageResult ScanPage(platform::scanner::ScannerSession& session, const AcquireOptions& options);
    // After Advice: the user rescans at the advice (true) or keeps the page (false).
    void AnswerAdvice(bool rescan);
    int advice() const { return m_advice; }
    // More pages are due (or Multiple is on): the next-page prompt is shown.
    bool NextPageDue() const { return m_sequence && (int(m_pages.size()) < m_target || m_settings.multiple); }
    bool sequenceUnderWay() const { return m_sequence; }
    void EndSequence() { m_sequence = false; }
    int target() const { return m_target; }
    // Feeder: every page the feeder holds, up to the pages asked. False with none.
    bool ScanFeeder(platform::scanner::ScannerSession& session, const AcquireOptions& options);
    platform::scanner::ScanStatus lastStatus() const { return m_status; }

    const std::vector<RasterImage>& pages() const { return m_pages; }
    void DropPagesFrom(std::size_t n);
    std::vector<RasterImage> TakePages();

private:
    AcquireOptions scanOptions(const AcquireOptions& options) const;
    void finishPage(RasterImage& page);

    ScanDialogSettings m_settings;
    int m_pageSize = 2;
    int m_pagesAsked = 1;
    int m_openedResolution = 350;
    int m_storedResolution = 350;
    int m_resolution = 350;
    int m_advised = 350;
    RasterImage m_raw, m_deskewed;
    double m_angle = 0;
    bool m_previewValid = false;
    ThumbnailSize m_thumb;
    CropFrame m_crop;
    std::vector<RasterImage> m_pages;
    bool m_sequence = false;
    int m_target = 0;
    int m_advice = 0;
    RasterImage m_pending;  // the page taken when advice was offered
    ResolutionAdvisor m_advisor;
    platform::scanner::ScanStatus m_status = platform::scanner::ScanStatus::Good;
};

}  // namespace imaging::scan
