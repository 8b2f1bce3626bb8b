#include "imaging/scan/resolution_advice.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/scan/scan_settings.h"

namespace imaging::scan {

namespace {
// Within this many dpi of the resolution scanned an advice is not worth a second scan.
constexpr int kCloseEnoughDpi = 10;
// A preview is taken at 100 dpi: 100 x 23.
constexpr int kPreviewSpacingDpi = 100 * kWantedSpacingPx;
// Advices accepted in a row before the dialog stops offering them.
constexpr int kMaxAcceptedInARow = 2;

bool needsAdvice(int spacing) { return spacing > 0 && std::abs(spacing - kWantedSpacingPx) > kSpacingTolerancePx; }
}  // namespace

int ScanAdvice(int spacing, int resolution) {
    if (!needsAdvice(spacing)) return 0;
    const int tens = resolution * kWantedSpacingPx / spacing / 10;
    return std::clamp(tens * 10, kMinScanDpi, kMaxScanDpi);
}

int InterfaceScanAdvice(int spacing, int resolution) {
    if (!needsAdvice(spacing)) return 0;
    return std::clamp(resolution * kWantedSpacingPx / spacing, kMinScanDpi, kMaxScanDpi);
}

int PreviewAdvice(int spacing, int current) {
    if (spacing <= 0) return current;
    return std::clamp(kPreviewSpacingDpi / spacing / 10 * 10, kMinScanDpi, kMaxScanDpi);
}

int ResolutionAdvisor::Offer(int spacing, int resolution) {
    const int advice = ScanAdvice(spacing, resolution);
    if (advice == 0) return 0;
    if (std::abs(advice - resolution) <= kCloseEnoughDpi || m_accepted >= kMaxAcceptedInARow) {
        m_accepted = 0;
        return 0;
    }
    return advice;
}

}  // namespace imaging::scan
