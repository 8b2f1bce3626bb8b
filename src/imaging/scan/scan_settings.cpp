/*
 * Unpacks the scanner blob into ScanDialogSettings and packs it back at fixed offsets: flags in
 * byte 0, multiple in bit 0 of byte 1, 16-bit resolution, brightness and contrast at 2, 4 and 6,
 * threshold at 8, source at 9. Numbers are clamped in both directions, and bits that have no field
 * of their own are carried through.
 */
#include "imaging/scan/scan_settings.h"

#include <algorithm>

namespace imaging::scan {

namespace {
constexpr std::uint8_t kDeskew = 0x02, kPreviewOnOpen = 0x04, kScannerInterface = 0x08, kCropping = 0x10,
                       kInvert = 0x20, kOverrideGrey = 0x40, kAdvisedResolution = 0x80;
constexpr int kMaxLevel = 100;
}  // namespace

ScanDialogSettings LoadScanSettings(const platform::ScannerSettings& blob) {
    ScanDialogSettings s;
    s.flags = blob.u8(0);
    s.deskew = s.flags & kDeskew;
    s.previewOnOpen = s.flags & kPreviewOnOpen;
    s.scannerInterface = s.flags & kScannerInterface;
    s.cropping = s.flags & kCropping;
    s.invert = s.flags & kInvert;
    s.overrideGrey = s.flags & kOverrideGrey;
    s.advisedResolution = s.flags & kAdvisedResolution;
    s.multiple = blob.u8(1) & 1;
    s.resolution = std::clamp(int(blob.u16(2)), kMinScanDpi, kMaxScanDpi);
    s.brightness = std::clamp(int(blob.i16(4)), -kMaxLevel, kMaxLevel);
    s.contrast = std::clamp(int(blob.i16(6)), -kMaxLevel, kMaxLevel);
    s.threshold = blob.u8(8);
    s.source = blob.u8(9) == kScanSourceFeeder ? kScanSourceFeeder : kScanSourceFlatbed;
    return s;
}

void StoreScanSettings(const ScanDialogSettings& s, platform::ScannerSettings& blob) {
    // The named bits are cleared and rebuilt from the bools, so an edit wins over the stored flags
    // while bit 0x01 passes through: 0x07 with deskew switched off drops to 0x01, then
    // previewOnOpen makes it 0x05.
    std::uint8_t flags = s.flags & ~std::uint8_t(kDeskew | kPreviewOnOpen | kScannerInterface | kCropping | kInvert |
                                                 kOverrideGrey | kAdvisedResolution);
    if (s.deskew) flags |= kDeskew;
    if (s.previewOnOpen) flags |= kPreviewOnOpen;
    if (s.scannerInterface) flags |= kScannerInterface;
    if (s.cropping) flags |= kCropping;
    if (s.invert) flags |= kInvert;
    if (s.overrideGrey) flags |= kOverrideGrey;
    if (s.advisedResolution) flags |= kAdvisedResolution;
    blob.setU8(0, flags);
    // The other seven bits come from the target blob, as the struct has no field for them, so it
    // must still hold its earlier contents.
    blob.setU8(1, std::uint8_t((blob.u8(1) & ~1u) | (s.multiple ? 1u : 0u)));
    blob.setU16(2, std::uint16_t(std::clamp(s.resolution, kMinScanDpi, kMaxScanDpi)));
    blob.setI16(4, std::int16_t(std::clamp(s.brightness, -kMaxLevel, kMaxLevel)));
    blob.setI16(6, std::int16_t(std::clamp(s.contrast, -kMaxLevel, kMaxLevel)));
    blob.setU8(8, std::uint8_t(std::clamp(s.threshold, 0, 255)));
    blob.setU8(9, std::uint8_t(s.source == kScanSourceFeeder ? kScanSourceFeeder : kScanSourceFlatbed));
}

}  // namespace imaging::scan
