#include "imaging/io/image_files.h"

#include <algorithm>

#include "imaging/io/bmp_file.h"
#include "imaging/ops/threshold.h"

namespace imaging::io {
namespace {

// The TIFF compression a save format word asks for, if any.
std::optional<TiffCompression> tiffCompressionFor(ImageFormat format) {
    switch (format) {
        case kFormatTiffNone:
        case kFormatPackedNone: return TiffCompression::None;
        case kFormatTiffG4:
        case kFormatPackedG4: return TiffCompression::Group4;
        case kFormatTiffPackBits:
        case kFormatPackedPackBits: return TiffCompression::PackBits;
        default: return std::nullopt;
    }
}

std::optional<RasterImageList> loadTiff(TIFFHandlePtr handle, bool bilevel, const AskThresholdFn& ask,
                                        ImageFormat* format) {
    if (!handle) return std::nullopt;
    std::uint16_t compression = 0;
    if (format && GetTIFFCompression(*handle, compression)) *format = compression;
    auto list = bilevel ? LoadTIFFPagesBilevel(*handle, ask) : LoadTIFFPages(*handle);
    if (CloseTIFF(std::move(handle)) != kImageOk) return std::nullopt;
    return list;
}

// A file that starts like a BMP and does not load as one is not read as a TIFF: libtiff would log
// it as a TIFF with a bad magic number.
bool startsLikeBmp(std::span<const std::uint8_t> file) { return file.size() >= 2 && file[0] == 'B' && file[1] == 'M'; }

}  // namespace

bool ToBilevel(RasterImage& image) {
    switch (image.GetImageType()) {
        case RasterType::Bilevel: return true;
        case RasterType::Grey8:
            if (ops::ThresholdToBilevel(image, image, ops::OtsuThreshold(image)) == kImageOk) return true;
            break;
        default: break;
    }
    image.FreeImageData();
    return false;
}

std::optional<RasterImageList> LoadImageList(const std::filesystem::path& path, ImageFormat* format) {
    if (auto list = LoadBMP(path, format, false)) return list;
    // A compressed BMP is reported as such, not as a file that is no TIFF either.
    if ((format && *format == kFormatCompressedBmp) || HasBMPSignature(path)) return std::nullopt;
    return loadTiff(OpenTIFFRead(path), false, {}, format);
}

std::optional<RasterImageList> LoadImageListBilevel(const std::filesystem::path& path, const AskThresholdFn& ask,
                                                    ImageFormat* format) {
    if (auto list = LoadBMP(path, format, true)) return list;
    // A compressed BMP is reported as such, not as a file that is no TIFF either.
    if ((format && *format == kFormatCompressedBmp) || HasBMPSignature(path)) return std::nullopt;
    return loadTiff(OpenTIFFRead(path), true, ask, format);
}

std::optional<RasterImageList> LoadImageListFromMemory(std::span<const std::uint8_t> file, ImageFormat* format) {
    if (auto list = LoadBMPFromMemory(file, format, false)) return list;
    // A compressed BMP is reported as such, not as a file that is no TIFF either.
    if ((format && *format == kFormatCompressedBmp) || startsLikeBmp(file)) return std::nullopt;
    return loadTiff(OpenTIFFReadMemory(file), false, {}, format);
}

int CountImageFilePagesQuickly(const std::filesystem::path& path) {
    if (HasBMPSignature(path)) return 1;
    if (TIFFHandlePtr tiff = OpenTIFFRead(path)) return std::max(CountTIFFPages(*tiff), 0);
    return 0;
}

int SaveImageList(const std::filesystem::path& path, const RasterImageList& list, ImageFormat format) {
    SetSoftwareName(kLibrarySoftwareName);
    if (format == kFormatBmp) return SaveBMP(path, list);
    if (auto compression = tiffCompressionFor(format)) return SaveTIFFList(path, list, *compression);
    return kImageUnsupported;
}

int SaveImageArray(const std::filesystem::path& path, std::span<const RasterImage* const> images, ImageFormat format) {
    if (images.empty()) return kImageUnsupported;
    RasterImageList list;
    for (const RasterImage* image : images) {
        if (!image) return kImageUnsupported;
        RasterImage copy;
        if (int r = CopyImage(copy, *image); r != kImageOk) return r;
        list.AddImage(std::move(copy));
    }
    return SaveImageList(path, list, format);
}

int SaveImageTIFF(const std::filesystem::path& path, const RasterImage& image, ImageFormat code) {
    SetSoftwareName(kLibrarySoftwareName);
    return code == kFormatPackedNone ? SaveTIFFNone(path, image) : SaveTIFFG4(path, image);
}

}  // namespace imaging::io
