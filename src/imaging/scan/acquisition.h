// Acquisition: the settings collected before a scan (contrast, brightness, resolutions, depth and
// the scan frame), the opening of a scanner with the program's start values, the settings applied
// (each fitted to what the device offers), the transfer into a page image, and the crop back to
// the frame asked for when the device took a larger one.
//
//   ScannerSession session(source);
//   scanSettingsQueue().Queue(kScanXResolution, 400);
//   scanSettingsQueue().QueueFrame({0, 0, 8.5, 11});     // inches
//   RasterImage page;
//   if (AcquireToImage(session, {}, page) == 0) ...;     // display polarity, the dpi scanned
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/raster_image.h"
#include "platform/geometry.h"
#include "platform/scanner/scanner_session.h"

namespace imaging::scan {

inline constexpr int kScanContrast = 3, kScanBrightness = 4, kScanXResolution = 5, kScanYResolution = 6,
                     kScanBitDepth = 7;
// The resolution every acquisition starts at, in dots per inch.
inline constexpr int kStartResolutionDpi = 300;

// A scan area in inches from the top-left corner of the glass.
struct FrameInches {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct ScanSetting {
    int kind = 0;  // 0 marks the frame
    int value = 0;
};

class ScanSettingsQueue {
public:
    // Other kinds are ignored.
    void Queue(int kind, int value);
    void QueueFrame(const FrameInches& frame);
    void Clear() { m_items.clear(); }
    const std::vector<ScanSetting>& items() const { return m_items; }
    const FrameInches& frame() const { return m_frame; }

private:
    std::vector<ScanSetting> m_items;
    FrameInches m_frame{-1, -1, -1, -1};
};
ScanSettingsQueue& scanSettingsQueue();

struct AcquireOptions {
    bool grey = false;          // scan grey (8 bits) instead of black and white
    bool overrideGrey = false;  // a grey page comes back thresholded to black and white
    std::string device;         // the device last chosen; empty: the first listed
    platform::scanner::TransferLimits limits;
    std::function<bool(int)> progress;  // 0-100 between reads; false cancels
    // Called with the device open and the queue applied, before the first page: the scanner's
    // own settings (a dialog of its options). False cancels the run.
    std::function<bool(platform::scanner::ScannerSession&)> beforeScan;
};

// Opens the device with the start values: black and white at depth 1 (or grey at 8), 300 dpi.
// 0; -1 no scanner library, -2 no device list, -3 no device opened.
int OpenAcquireSession(platform::scanner::ScannerSession& session, const AcquireOptions& options);

// The rows of a frame as a page image in the library's polarity (a 1 bit black), with the
// resolution scanned: depth 1 as Bilevel, grey as Grey8 (16-bit samples by their high byte).
// Empty for colour frames.
RasterImage ImageFromScannedFrame(const platform::scanner::ScannedFrame& frame, double xDpi, double yDpi);

// Where the asked frame lies in an image of width x height pixels that shows the frame the
// device took (both in the same unit); false when a span is not positive (no crop then).
bool CropForFrame(const FrameInches& asked, const FrameInches& taken, int width, int height, platform::Rect& out);

// Opens the session, applies the queue, scans one page into `page` in display polarity (a 0 bit
// black) and closes the session. 0 with the page; -1 otherwise (the session's error tells why);
// `status` (may be null) receives how the transfer ended. The queue is emptied after a page.
int AcquireToImage(platform::scanner::ScannerSession& session, const AcquireOptions& options, RasterImage& page,
                   platform::scanner::ScanStatus* status = nullptr);

// Up to `maxPages` pages in one session, appended to `pages`; with `feeder` from the document
// feeder, until it runs empty. 0 with at least one page (the queue is then emptied), -1 with none;
// a cancel keeps no page of the run. `status` (may be null): Good, or how the run failed.
int AcquirePages(platform::scanner::ScannerSession& session, const AcquireOptions& options, int maxPages, bool feeder,
                 std::vector<RasterImage>& pages, platform::scanner::ScanStatus* status = nullptr);

}  // namespace imaging::scan
