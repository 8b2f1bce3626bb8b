// The scan settings kept between runs (the 10-byte scanner blob): what the scan dialog shows and
// what Acquire scans with. Values are clamped as they are read, so a blob edited by hand or
// left by another version never asks the scanner for a resolution or brightness out of range.
#pragma once

#include "platform/app_settings.h"

namespace imaging::scan {

inline constexpr int kMinScanDpi = 150, kMaxScanDpi = 600;
inline constexpr int kScanSourceFlatbed = 0, kScanSourceFeeder = 1;

struct ScanDialogSettings {
    std::uint8_t flags = 0;  // kept as stored; the named bits below
    bool deskew = false, previewOnOpen = false, scannerInterface = false, cropping = false, invert = false,
         overrideGrey = false, advisedResolution = false;
    bool multiple = false;
    int resolution = 350;  // dots per inch, 150-600
    int brightness = 0;    // -100..100
    int contrast = 0;      // -100..100
    int threshold = 176;   // grey threshold, 0-255
    int source = kScanSourceFlatbed;
};

ScanDialogSettings LoadScanSettings(const platform::ScannerSettings& blob);
void StoreScanSettings(const ScanDialogSettings& settings, platform::ScannerSettings& blob);

}  // namespace imaging::scan
