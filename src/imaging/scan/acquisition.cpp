/*
 * Runs a scanner session from opening to finished pages. AcquirePages opens the device with start
 * values, replays the shared settings queue in order, lets the beforeScan callback step in, then
 * transfers frames and turns each into a page; AcquireToImage is the same run limited to one page.
 * Scan areas are queued in inches but asked for in millimetres, and a frame the device would not
 * take exactly is widened and later cut back in pixels. A run here empties the queue only when it
 * yields a page.
 */
#include "imaging/scan/acquisition.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/bilevel_page.h"
#include "imaging/ops/crop.h"
#include "imaging/ops/threshold.h"

namespace imaging::scan {

namespace {

namespace sc = platform::scanner;

constexpr double kMmPerInch = 25.4;
constexpr double kInchesPerMetre = 39.37007874015748;
// Frames that differ by less than this were taken as asked (millimetres).
constexpr double kFrameToleranceMm = 0.01;

sc::FrameMm toMm(const FrameInches& f) {
    return {f.left * kMmPerInch, f.top * kMmPerInch, f.right * kMmPerInch, f.bottom * kMmPerInch};
}
FrameInches toInches(const sc::FrameMm& f) {
    return {f.left / kMmPerInch, f.top / kMmPerInch, f.right / kMmPerInch, f.bottom / kMmPerInch};
}
bool sameFrame(const sc::FrameMm& a, const sc::FrameMm& b) {
    return std::abs(a.left - b.left) < kFrameToleranceMm && std::abs(a.top - b.top) < kFrameToleranceMm &&
           std::abs(a.right - b.right) < kFrameToleranceMm && std::abs(a.bottom - b.bottom) < kFrameToleranceMm;
}

}  // namespace

// Kind 0 fails the range test, so a frame marker can come only from QueueFrame. Repeated kinds are
// not merged: the later value is simply applied last.
void ScanSettingsQueue::Queue(int kind, int value) {
    if (kind >= kScanContrast && kind <= kScanBitDepth) m_items.push_back({kind, value});
}

// Only one frame is held: queuing another replaces it, and each marker already queued then applies
// the newer one.
void ScanSettingsQueue::QueueFrame(const FrameInches& frame) {
    m_frame = frame;
    m_items.push_back({0, 0});
}

ScanSettingsQueue& scanSettingsQueue() {
    static ScanSettingsQueue queue;
    return queue;
}

// When no device opens, the source manager is closed again here, so callers close it only after a
// 0.
int OpenAcquireSession(sc::ScannerSession& session, const AcquireOptions& options) {
    if (!session.LoadSourceManager()) return -1;
    if (!session.OpenSourceManager()) return -2;
    if (!session.OpenDefaultSource(options.device)) {
        session.CloseSourceManager();
        return -3;
    }
    const int type = options.grey ? sc::kPixelGray : sc::kPixelBw;
    // A device that refuses the restriction is left as it is; the type is still asked for.
    session.RestrictPixelTypes(1u << type);
    session.SetPixelType(type);
    session.SetBitDepth(options.grey ? 8 : 1);
    session.SetResolution(kStartResolutionDpi);
    return 0;
}

RasterImage ImageFromScannedFrame(const sc::ScannedFrame& frame, double xDpi, double yDpi) {
    const sc::ScanParameters& p = frame.params;
    RasterImage image;
    // The frame must hold lines x bytesPerLine bytes, since the row loop below steps through it by
    // bytesPerLine.
    if (p.format != sc::ScanFrameFormat::Gray || frame.lines <= 0 || p.pixelsPerLine <= 0 || p.bytesPerLine <= 0 ||
        frame.data.size() < std::size_t(frame.lines) * std::size_t(p.bytesPerLine))
        return image;
    const bool bilevel = p.depth == 1;
    if (CreateImage(image, frame.lines, p.pixelsPerLine, bilevel ? RasterType::Bilevel : RasterType::Grey8) != kImageOk)
        return RasterImage();
    for (int y = 0; y < frame.lines; ++y) {
        const std::uint8_t* from = frame.data.data() + std::size_t(y) * std::size_t(p.bytesPerLine);
        std::uint8_t* to = image.GetRow(y);
        if (bilevel) {
            // Frame rows and image rows may be padded differently, so only the bytes holding
            // pixels are copied: 1700 pixels take (1700 + 7) / 8 = 213 bytes, while the image row
            // is 216 bytes long.
            std::memcpy(to, from, std::min<std::size_t>(std::size_t(image.GetStride()), (std::size_t(p.pixelsPerLine) + 7) / 8));
        } else if (p.depth == 8) {
            std::memcpy(to, from, std::size_t(p.pixelsPerLine));
        } else {  // 16 bits a sample, in the machine's byte order: the high byte
            for (int x = 0; x < p.pixelsPerLine; ++x) {
                std::uint16_t sample = 0;
                // memcpy because a row need not be aligned for 16-bit reads; a sample of 0xABCD
                // becomes 0xAB.
                std::memcpy(&sample, from + 2 * x, 2);
                to[x] = std::uint8_t(sample >> 8);
            }
        }
    }
    if (bilevel) SetBilevelPolarity(image, PagePolarity::BlackIsOne);  // white padding
    // Set directly rather than through SetXDpi, which takes whole dpi only, so a fractional
    // resolution is not rounded twice: 300 dpi x 39.37 gives 11811.
    image.SetXPelsPerMeter(std::int32_t(std::lround(xDpi * kInchesPerMetre)));
    image.SetYPelsPerMeter(std::int32_t(std::lround(yDpi * kInchesPerMetre)));
    return image;
}

bool CropForFrame(const FrameInches& asked, const FrameInches& taken, int width, int height, platform::Rect& out) {
    const double takenWidth = std::abs(taken.right - taken.left), takenHeight = std::abs(taken.bottom - taken.top);
    const double askedWidth = asked.right - asked.left, askedHeight = asked.bottom - asked.top;
    // Written as !(x > 0) so that a NaN span is turned away along with zero and negative ones.
    if (!(takenWidth > 0) || !(takenHeight > 0) || !(askedWidth > 0) || !(askedHeight > 0) || width <= 0 || height <= 0)
        return false;
    // The offset is scaled by pixels per unit taken. With 2400 pixels showing 0.5 to 8.5 inches
    // and 1 to 5 asked for, x = 2400 x 0.5 / 8 = 150, w = 2400 x 4 / 8 = 1200, and the right edge
    // is 1350.
    const int x = int(width * std::abs(asked.left - taken.left) / takenWidth);
    const int y = int(height * std::abs(asked.top - taken.top) / takenHeight);
    const int w = int(width * askedWidth / takenWidth);
    const int h = int(height * askedHeight / takenHeight);
    // Far edges stop at the image border; when x or y already lies at or past it, the span is not
    // positive and the answer is false.
    out = platform::Rect{x, y, std::min(width, x + w), std::min(height, y + h)};
    return out.width() > 0 && out.height() > 0;
}

namespace {

// What the applied queue left for turning frames into pages.
struct Prepared {
    double dpi = kStartResolutionDpi;
    bool crop = false;
    // In inches; taken is filled in only together with crop.
    FrameInches asked, taken;
};

Prepared applyQueue(sc::ScannerSession& session) {
    Prepared r;
    // The device may have settled on a value other than the start resolution, so its own is read
    // before the queue changes it.
    session.source().getNumber("resolution", r.dpi);
    const ScanSettingsQueue& queue = scanSettingsQueue();
    for (const ScanSetting& s : queue.items()) {
        // A setting the device does not know is skipped; the scan goes on with the next.
        switch (s.kind) {
            case kScanContrast: session.SetContrast(s.value); break;
            case kScanBrightness: session.SetBrightness(s.value); break;
            case kScanXResolution:
            // Both axes go through one call, so of two different values the one queued later is
            // applied last.
            case kScanYResolution: session.SetResolution(s.value, &r.dpi); break;
            case kScanBitDepth: session.SetBitDepth(s.value); break;
            case 0: {
                r.asked = queue.frame();
                const sc::FrameMm want = toMm(r.asked);
                sc::FrameMm got;
                if (!session.SetFrame(want, &got)) break;
                if (!sameFrame(want, got)) {
                    // The device keeps its own steps: take the whole steps around the frame asked
                    // for, then cut the scan back to it.
                    const sc::FrameMm around{std::floor(want.left), std::floor(want.top), std::ceil(want.right),
                                             std::ceil(want.bottom)};
                    // An 8.5 inch right edge is 215.9 mm and goes out as 216. The device may
                    // adjust this frame too, so the crop is measured against what it reports in
                    // got.
                    if (session.SetFrame(around, &got)) {
                        r.taken = toInches(got);
                        r.crop = true;
                    }
                }
                break;
            }
            default: break;
        }
    }
    return r;
}

// The frame as a page in display polarity; empty when it cannot be made.
RasterImage pageFromFrame(const sc::ScannedFrame& frame, const Prepared& prepared, const AcquireOptions& options) {
    RasterImage image = ImageFromScannedFrame(frame, prepared.dpi, prepared.dpi);
    if (image.IsEmpty()) return image;
    if (platform::Rect r;
        prepared.crop && CropForFrame(prepared.asked, prepared.taken, image.GetWidth(), image.GetHeight(), r)) {
        RasterImage cut = ops::CropImage(image, r.left, r.top, r.width(), r.height());
        // A failed cut is not an error: the page stays as large as it was scanned.
        if (!cut.IsEmpty()) image = std::move(cut);
    }
    if (options.grey && options.overrideGrey && image.GetImageType() == RasterType::Grey8) {
        RasterImage bw;
        // Runs after the crop, so the threshold is computed from the area asked for and not from
        // the margin around it.
        if (ops::ThresholdToBilevel(bw, image, ops::OtsuThreshold(image)) != kImageOk) return RasterImage();
        image = std::move(bw);
    }
    // Comes last, because the frame was converted in the library's polarity, where a 1 bit is
    // black.
    if (image.GetBitCount() == 1) SetBilevelPolarity(image, PagePolarity::BlackIsZero);
    return image;
}

}  // namespace

int AcquireToImage(sc::ScannerSession& session, const AcquireOptions& options, RasterImage& page, sc::ScanStatus* status) {
    std::vector<RasterImage> pages;
    // Scans into a local list, so `page` is left alone unless the run succeeds.
    const int r = AcquirePages(session, options, 1, false, pages, status);
    if (r == 0) page = std::move(pages.front());
    return r;
}

int AcquirePages(sc::ScannerSession& session, const AcquireOptions& options, int maxPages, bool feeder,
                 std::vector<RasterImage>& pages, sc::ScanStatus* status) {
    // Set first so that the early returns below report Invalid.
    if (status) *status = sc::ScanStatus::Invalid;
    session.clearError();
    if (maxPages < 1 || OpenAcquireSession(session, options) != 0) return -1;
    if (feeder && !session.SetFeeder(true)) {
        session.CloseSourceManager();
        return -1;
    }
    Prepared prepared = applyQueue(session);
    if (options.beforeScan) {
        if (!options.beforeScan(session)) {
            session.CloseSourceManager();
            if (status) *status = sc::ScanStatus::Cancelled;
            return -1;
        }
        // The pages carry the resolution the device was left at.
        session.source().getNumber("resolution", prepared.dpi);
    }
    sc::ScannedFrame frame;
    sc::ScanStatus s = sc::ScanStatus::Invalid;
    // Pages the caller already had are neither counted against maxPages nor dropped by a cancel.
    const std::size_t before = pages.size();
    if (session.EnableSource()) {
        while (int(pages.size() - before) < maxPages) {
            s = session.TransferFrame(frame, options.limits, options.progress);
            if (s != sc::ScanStatus::Good) break;
            RasterImage page = pageFromFrame(frame, prepared, options);
            if (page.IsEmpty()) {
                s = sc::ScanStatus::Unsupported;
                break;
            }
            pages.push_back(std::move(page));
        }
    }
    session.CloseSourceManager();
    // An empty feeder after pages ends the run; a cancel keeps nothing.
    if (s == sc::ScanStatus::Cancelled) pages.resize(before);
    if (s == sc::ScanStatus::NoDocs && pages.size() > before) s = sc::ScanStatus::Good;
    // A run that breaks off after some pages keeps them and reports Good: with two pages
    // transferred and the third failing, the caller gets two pages and 0.
    if (status) *status = pages.size() > before && s != sc::ScanStatus::Cancelled ? sc::ScanStatus::Good : s;
    // The queue is left as it is here, so a retry would apply the same settings.
    if (pages.size() == before) return -1;
    scanSettingsQueue().Clear();
    return 0;
}

}  // namespace imaging::scan
