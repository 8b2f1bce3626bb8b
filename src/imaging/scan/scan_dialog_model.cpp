/*
 * Holds the state and arithmetic of a scan dialog: bar positions and labels, the crop frame
 * dragged over the preview, and the scan runs. Each run writes the settings into the shared queue,
 * calls the acquisition functions and clears the queue again, whatever the result. Preview
 * measures the skew angle and the advised resolution that later scans can use. ScanPage adds one
 * page at a time and may park it until AnswerAdvice decides about it, while ScanFeeder takes a
 * batch; TakePages hands the pages over and ends the sequence.
 */
#include "imaging/scan/scan_dialog_model.h"

#include <algorithm>
#include <cstdio>

#include "imaging/image_pane.h"
#include "imaging/staff_geometry.h"

namespace imaging::scan {

namespace sc = platform::scanner;

namespace {

// min and max are both reachable values; page is the step of a page scroll.
struct BarRange {
    int min, max, page;
};
BarRange rangeOf(ScanBar bar) {
    switch (bar) {
        case ScanBar::Resolution: return {kMinScanDpi, kMaxScanDpi, 25};
        case ScanBar::Brightness:
        case ScanBar::Contrast: return {-100, 100, 10};
        case ScanBar::Threshold: return {0, 255, 13};
    }
    return {0, 0, 1};
}

// The multiples of `step` just below and just above a positive `v`.
int lowerMultiple(int v, int step) { return (v - 1) / step * step; }
// With a step of 25, 310 goes down to 300 and up to 325, while 300 itself goes to 275 and 325, so
// a value already on a multiple still moves.
int higherMultiple(int v, int step) { return (v / step + 1) * step; }

platform::Rect normalised(platform::Point a, platform::Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The inner max keeps the upper limit from falling below the lower one, which std::clamp requires;
// inverted bounds pin the point to their left or top edge.
platform::Point clampTo(platform::Point p, const platform::Rect& bounds) {
    return {std::clamp(p.x, bounds.left, std::max(bounds.left, bounds.right)),
            std::clamp(p.y, bounds.top, std::max(bounds.top, bounds.bottom))};
}

}  // namespace

int ScrollValue(ScanBar bar, int current, ScrollAction action, int thumb) {
    const BarRange r = rangeOf(bar);
    int v = current;
    switch (action) {
        case ScrollAction::LineLeft:
        case ScrollAction::ToLeft: v = current - 1; break;
        case ScrollAction::LineRight:
        case ScrollAction::ToRight: v = current + 1; break;
        case ScrollAction::PageLeft: v = bar == ScanBar::Resolution ? lowerMultiple(current, r.page) : current - r.page; break;
        case ScrollAction::PageRight:
            v = bar == ScanBar::Resolution ? higherMultiple(current, r.page) : current + r.page;
            break;
        case ScrollAction::Thumb: v = thumb; break;
        case ScrollAction::End: break;
    }
    // Also brings an out-of-range current or thumb value back into range: paging left from 150 dpi
    // gives 125, which becomes 150 again.
    return std::clamp(v, r.min, r.max);
}

std::string ResolutionLabel(int dpi) { return std::to_string(dpi) + " dpi"; }

std::string PercentLabel(int value) {
    // Handled apart because the sign flag below would print +0.
    if (value == 0) return "0";
    char text[16];
    std::snprintf(text, sizeof text, "%+d %%", value);
    return text;
}

// Maps 0..255 onto -100..100; adding 128 before the division by 256 rounds to nearest. 0 gives
// -100, 127 gives 25655 / 256 = 100 and so 0, and 255 gives 200 and so 100.
int ThresholdPercent(int threshold) { return (201 * threshold + 128) / 256 - 100; }

int HitTestCropHandles(const platform::Rect& crop, platform::Point p, const platform::Rect& bounds) {
    if (crop.isEmpty()) return 0;
    // The grip shrinks with the shorter side of the frame: a side of 20 gives 5, 30 gives 7, and
    // 32 or more gives 8. At a quarter of the side, the strips of opposite edges stay apart.
    const int side = std::min(crop.width(), crop.height()) / 4 * 4;
    const int h = side > 28 ? 8 : side / 4;
    // Each edge's strip: half-width h across the edge, extended by h along it, within the preview.
    const auto in = [&](platform::Rect strip) {
        const platform::Rect r = strip.intersected(bounds);
        return r.contains(p);
    };
    int flags = 0;
    // The strips overlap at the corners, so a point there collects two flags and drags both edges.
    if (in({crop.left - h, crop.top - h, crop.left + h, crop.bottom + h})) flags |= kHandleLeft;
    if (in({crop.left - h, crop.top - h, crop.right + h, crop.top + h})) flags |= kHandleTop;
    if (in({crop.right - h, crop.top - h, crop.right + h, crop.bottom + h})) flags |= kHandleRight;
    if (in({crop.left - h, crop.bottom - h, crop.right + h, crop.bottom + h})) flags |= kHandleBottom;
    return flags;
}

CropCursor CursorForHandles(int flags) {
    switch (flags) {
        case kHandleLeft:
        case kHandleRight: return CropCursor::WestEast;
        case kHandleTop:
        case kHandleBottom: return CropCursor::NorthSouth;
        case kHandleLeft | kHandleTop:
        case kHandleRight | kHandleBottom: return CropCursor::NorthWestSouthEast;
        case kHandleTop | kHandleRight:
        case kHandleLeft | kHandleBottom: return CropCursor::NorthEastSouthWest;
        // No handle at all, or a combination that is not an edge or a corner.
        default: return CropCursor::Cross;
    }
}

void CropFrame::Press(platform::Point p, const platform::Rect& bounds) {
    // Clamped before the hit test, so a press just outside the preview can still take hold of an
    // edge lying on its border.
    p = clampTo(p, bounds);
    m_grabbed = HitTestCropHandles(m_rect, p, bounds);
    // Both edges of an axis cannot be held at once (a frame too thin to tell them apart).
    if ((m_grabbed & (kHandleLeft | kHandleRight)) == (kHandleLeft | kHandleRight)) m_grabbed &= ~kHandleLeft;
    if ((m_grabbed & (kHandleTop | kHandleBottom)) == (kHandleTop | kHandleBottom)) m_grabbed &= ~kHandleTop;
    if (m_grabbed == 0) {
        m_anchor = p;
        // A press away from the handles starts a new frame with no area; until it is dragged open,
        // ScanFrameFromCrop treats it as no crop and answers the whole page.
        m_rect = {p.x, p.y, p.x, p.y};
    }
    m_dragging = true;
}

bool CropFrame::Drag(platform::Point p, const platform::Rect& bounds) {
    if (!m_dragging) return false;
    p = clampTo(p, bounds);
    if (m_grabbed == 0) {
        m_rect = normalised(m_anchor, p);
        return true;
    }
    if (m_grabbed & kHandleLeft) m_rect.left = p.x;
    if (m_grabbed & kHandleRight) m_rect.right = p.x;
    if (m_grabbed & kHandleTop) m_rect.top = p.y;
    if (m_grabbed & kHandleBottom) m_rect.bottom = p.y;
    // An edge dragged past its opposite one swaps roles with it, so the drag goes on smoothly.
    if (m_rect.left > m_rect.right) {
        std::swap(m_rect.left, m_rect.right);
        // Press leaves at most one edge per axis held, so flipping both bits moves the hold to the
        // other edge. With the left edge held and a right edge at 80, a drag to 90 gives left 80
        // and right 90, and the right edge is now held.
        m_grabbed ^= kHandleLeft | kHandleRight;
    }
    if (m_rect.top > m_rect.bottom) {
        std::swap(m_rect.top, m_rect.bottom);
        m_grabbed ^= kHandleTop | kHandleBottom;
    }
    return true;
}

FrameInches ScanFrameFromCrop(const platform::Rect& crop, bool previewValid, const ThumbnailSize& thumb,
                              double pageWidth, double pageHeight) {
    if (!previewValid || crop.isEmpty() || thumb.width <= 0 || thumb.height <= 0) return {0, 0, pageWidth, pageHeight};
    const double n = thumb.reduction / double(kPreviewDpi);  // inches per thumbnail pixel
    const double wi = thumb.width * n, hi = thumb.height * n;
    // Positions are measured from the middle of the thumbnail. For an even width this equals n x
    // v; for an odd one it is half a pixel less: at width 213 the middle is pixel 107 but wi / 2
    // is 106.5 n, so v = 0 gives -0.5 n, which the limits below raise to 0.
    const auto x = [&](int v) { return wi / 2 + n * (v - (thumb.width + 1) / 2); };
    const auto y = [&](int v) { return hi / 2 + n * (v - (thumb.height + 1) / 2); };
    return {std::max(0.0, x(crop.left)), std::max(0.0, y(crop.top)), std::min(wi, x(crop.right)),
            std::min(hi, y(crop.bottom))};
}

// The advised value starts equal to the stored one, so turning advice on before any preview has no
// other resolution to switch to.
ScanDialogModel::ScanDialogModel(const ScanDialogSettings& settings)
    : m_settings(settings),
      m_openedResolution(settings.resolution),
      m_storedResolution(settings.resolution),
      m_resolution(settings.resolution),
      m_advised(settings.resolution) {}

void ScanDialogModel::SetPageSize(int index) { m_pageSize = std::clamp(index, 0, 2); }

void ScanDialogModel::SetResolution(int dpi) {
    m_resolution = std::clamp(dpi, kMinScanDpi, kMaxScanDpi);
    // While advice is in use the stored value is left alone, so that SetUseAdvice(false) can
    // return to it.
    if (!usingAdvice()) m_storedResolution = m_resolution;
}

void ScanDialogModel::SetUseAdvice(bool on) {
    m_settings.advisedResolution = on;
    m_resolution = usingAdvice() ? m_advised : m_storedResolution;
}

void ScanDialogModel::Default() {
    const ScanDialogSettings d;
    // The working and the stored resolution are set together because advice is switched off next;
    // otherwise a later SetUseAdvice(false) would bring the old value back.
    m_storedResolution = m_resolution = d.resolution;
    m_settings.advisedResolution = false;
    m_settings.brightness = -10;
    m_settings.contrast = 0;
    m_settings.threshold = d.threshold;
    m_settings.overrideGrey = false;
    m_settings.source = kScanSourceFlatbed;
    m_settings.deskew = true;
    m_settings.multiple = true;
    m_pageSize = 0;
}

FrameInches ScanDialogModel::ScanFrame() const {
    const ScanPageSize& size = kScanPageSizes[m_pageSize];
    return ScanFrameFromCrop(m_crop.rect(), m_previewValid, m_thumb, size.width, size.height);
}

void ScanDialogModel::QueueDialogSettings(ScanSettingsQueue& queue, bool preview, bool feeder) const {
    // A run that yielded no page leaves its settings queued, and they would be applied again ahead
    // of these.
    queue.Clear();
    // Brightness and contrast go in the device's own unit, percent.
    queue.Queue(kScanContrast, m_settings.contrast);
    queue.Queue(kScanBrightness, m_settings.brightness);
    const int dpi = preview ? kPreviewDpi : m_resolution;
    queue.Queue(kScanXResolution, dpi);
    queue.Queue(kScanYResolution, dpi);
    queue.Queue(kScanBitDepth, m_settings.overrideGrey ? 8 : 1);
    const ScanPageSize& size = kScanPageSizes[m_pageSize];
    // A preview needs the whole page to choose a crop from, and feeder sheets are not the page
    // that was previewed, so the crop applies to neither.
    queue.QueueFrame(preview || feeder ? FrameInches{0, 0, size.width, size.height} : ScanFrame());
}

ScanDialogSettings ScanDialogModel::SettingsToStore() const {
    ScanDialogSettings s = m_settings;
    // Stores the resolution the model was created with; one chosen or advised since then is not
    // carried into the stored settings.
    s.resolution = m_openedResolution;
    return s;
}

AcquireOptions ScanDialogModel::scanOptions(const AcquireOptions& options) const {
    AcquireOptions o = options;
    o.grey = m_settings.overrideGrey;
    o.overrideGrey = false;  // thresholded here, at the dialog's threshold
    return o;
}

void ScanDialogModel::FreePreview() {
    m_raw = RasterImage();
    m_deskewed = RasterImage();
    m_previewValid = false;
    m_angle = 0;
    m_crop.Clear();
}

bool ScanDialogModel::Preview(sc::ScannerSession& session, const AcquireOptions& options) {
    // Done first, so a preview that fails leaves no earlier one marked valid.
    FreePreview();
    QueueDialogSettings(scanSettingsQueue(), true, false);
    RasterImage raw;
    int r = AcquireToImage(session, scanOptions(options), raw, &m_status);
    if (r == 0 && m_settings.overrideGrey && (raw.GetBitCount() == 8)) r = ThresholdToBlackWhite(raw, m_settings.threshold);
    scanSettingsQueue().Clear();
    if (r != 0 || raw.IsEmpty()) {
        // The transfer may have gone well and only the thresholding failed; the status must not
        // read Good then.
        if (m_status == sc::ScanStatus::Good) m_status = sc::ScanStatus::Invalid;
        DropPagesFrom(0);
        return false;
    }
    m_raw = std::move(raw);
    // The raw scan is kept unrotated beside the copy that is turned below.
    if (CopyImage(m_deskewed, m_raw) != kImageOk) return false;
    int spacing = 0;
    m_angle = MeasureStaffGeometry(m_deskewed, true, spacing, kPreviewDpi);
    // A spacing of 9 pixels gives 2300 / 9 = 255, rounded down to 250 dpi. Without a staff the
    // advice is just the stored resolution, and the option is then switched off.
    m_advised = spacing > 0 ? PreviewAdvice(spacing, m_storedResolution) : m_storedResolution;
    if (m_advised == m_storedResolution) m_settings.advisedResolution = false;
    m_previewValid = true;
    // Has to follow the new m_advised, since this call copies it or the stored value into the
    // working resolution.
    SetUseAdvice(m_settings.advisedResolution);
    if (m_angle != 0.0) RotateSlot(m_deskewed, m_angle, false);
    return true;
}

void ScanDialogModel::finishPage(RasterImage& page) {
    // Turns the page by the angle the last preview measured, not by one measured on this page;
    // FreePreview resets that angle to 0.
    if (m_settings.deskew && m_angle != 0.0) RotateSlot(page, m_angle, false);
    if (m_settings.invert) InvertSlot(page);
    // The page keeps the resolution the device actually scanned at.
    m_pages.push_back(std::move(page));
    // Without `multiple` the count runs down to 0, where ScanPage refuses; with it the count
    // stays, and ScanPage goes on until the page limit is reached.
    if (!m_settings.multiple) m_pagesAsked = std::max(0, m_pagesAsked - 1);
    // The next page is scanned without this preview.
    m_previewValid = false;
}

ScanPageResult ScanDialogModel::ScanPage(sc::ScannerSession& session, const AcquireOptions& options) {
    if (m_pagesAsked < 1 || m_pagesAsked > kMaxScanPages) return ScanPageResult::Refused;
    if (!m_sequence) {
        // Only the first page of a sequence drops older pages; the sequence lasts until TakePages.
        DropPagesFrom(0);
        m_sequence = true;
    }
    const int scanned = int(m_pages.size());
    m_target = std::min(scanned + m_pagesAsked, kMaxScanPages);
    // Cuts the request to the room left: with 3 pages asked for and 2 free places under
    // kMaxScanPages, it becomes 2.
    m_pagesAsked = m_target - scanned;
    if (m_pagesAsked < 1) return ScanPageResult::Refused;
    QueueDialogSettings(scanSettingsQueue(), false, false);
    RasterImage page;
    int r = AcquireToImage(session, scanOptions(options), page, &m_status);
    if (r == 0 && m_settings.overrideGrey && (page.GetBitCount() == 8)) r = ThresholdToBlackWhite(page, m_settings.threshold);
    scanSettingsQueue().Clear();
    if (r != 0 || page.IsEmpty()) {
        if (m_status == sc::ScanStatus::Good) m_status = sc::ScanStatus::Invalid;
        // Pages already collected in this sequence are kept.
        return ScanPageResult::Failed;
    }
    int spacing = 0;
    // Only the spacing is wanted here; the returned angle is not used.
    MeasureStaffGeometry(page, true, spacing, m_resolution);
    // A spacing of 15 at 300 dpi gives 300 x 23 / 15 = 460, which is offered; spacings from 19 to
    // 27 count as close enough.
    m_advice = m_advisor.Offer(spacing, m_resolution);
    if (m_advice != 0) {
        // The page waits outside m_pages, so it is neither counted nor deskewed until AnswerAdvice
        // keeps it.
        m_pending = std::move(page);
        return ScanPageResult::Advice;
    }
    finishPage(page);
    return ScanPageResult::Scanned;
}

void ScanDialogModel::AnswerAdvice(bool rescan) {
    // Without a pending advice there is no parked page, so a repeated answer does nothing.
    if (m_advice == 0) return;
    if (rescan) {
        m_advisor.Accepted();
        // The new resolution takes effect with the caller's next ScanPage; m_pagesAsked is not
        // reduced, as the discarded page never reached finishPage.
        SetResolution(m_advice);
        m_pending = RasterImage();
    } else {
        finishPage(m_pending);
        m_pending = RasterImage();
    }
    m_advice = 0;
}

bool ScanDialogModel::ScanFeeder(sc::ScannerSession& session, const AcquireOptions& options) {
    if (m_pagesAsked < 1 || m_pagesAsked > kMaxScanPages) return false;
    DropPagesFrom(0);
    QueueDialogSettings(scanSettingsQueue(), false, true);
    std::vector<RasterImage> pages;
    const int r = AcquirePages(session, scanOptions(options), m_pagesAsked, true, pages, &m_status);
    scanSettingsQueue().Clear();
    if (r != 0) return false;
    for (RasterImage& page : pages) {
        if (m_settings.overrideGrey && page.GetBitCount() == 8 && ThresholdToBlackWhite(page, m_settings.threshold) != 0) {
            // One page that cannot be thresholded gives up the batch, including the pages already
            // moved over.
            DropPagesFrom(0);
            m_status = sc::ScanStatus::Invalid;
            return false;
        }
        if (m_settings.deskew && m_settings.previewOnOpen) {
            int spacing = 0;
            // Each sheet can lie at its own slant in the feeder, so the angle is measured per page
            // instead of taken from the preview.
            const double angle = MeasureStaffGeometry(page, false, spacing, m_resolution);
            if (angle != 0.0) RotateSlot(page, angle, false);
        }
        m_pages.push_back(std::move(page));
    }
    return true;
}

void ScanDialogModel::DropPagesFrom(std::size_t n) {
    // The test keeps resize from growing the list with empty records when n lies past its end.
    if (n < m_pages.size()) m_pages.resize(n);
}

std::vector<RasterImage> ScanDialogModel::TakePages() {
    // Makes the next ScanPage begin a new sequence with an empty list.
    m_sequence = false;
    return std::move(m_pages);
}

}  // namespace imaging::scan
