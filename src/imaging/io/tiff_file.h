// TIFF page files over libtiff: one page per TIFF directory, read as 1 or 8 bits per sample with
// one sample per pixel, written as one strip with no compression, CCITT Group 4 or PackBits.
//
// Every libtiff error or warning goes to the handlers of the handle it concerns, never to a
// process-wide jump: warnings become level-2 messages; an error becomes a level-1 message and
// ends the operation in progress with kImageTiffError (an empty result for the operations that
// answer a handle or a list). A handle closes itself when it goes out of scope, so no failure
// leaves an open file behind. Saves write to a temporary file beside the target and replace the
// target only when the whole file was written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imaging/raster_image.h"
#include "imaging/raster_image_list.h"

namespace imaging::io {

enum class TiffCompression : std::uint16_t { None = 1, Group4 = 4, PackBits = 32773 };

// An open TIFF file (see tiff_file.cpp).
class TIFFHandle;
struct TIFFHandleDeleter {
    void operator()(TIFFHandle* handle) const;
};
using TIFFHandlePtr = std::unique_ptr<TIFFHandle, TIFFHandleDeleter>;

// Opens a file for reading, positioned on its first page; null when it cannot be opened or
// libtiff reports an error.
TIFFHandlePtr OpenTIFFRead(const std::filesystem::path& path);
// The same over bytes in memory, which must outlive the handle.
TIFFHandlePtr OpenTIFFReadMemory(std::span<const std::uint8_t> data);
// Opens a new file for writing (a temporary beside `path` until CloseTIFF); null on failure.
TIFFHandlePtr OpenTIFFWrite(const std::filesystem::path& path);

// Closes the handle. For a write handle the file is flushed and then replaces `path`; on any
// error the target stays as it was. 0, or kImageTiffError.
int CloseTIFF(TIFFHandlePtr handle);

// Read handles: moves to the next page. 1 when there is one, 0 after the last page,
// kImageTiffError on an error. A write handle answers kImageUnsupported.
int NextTIFFImage(TIFFHandle& handle);

// The Compression tag of the current page; false (value unchanged) when it is absent.
bool GetTIFFCompression(TIFFHandle& handle, std::uint16_t& value);

// Pages of the file and a move to page `index` (0-based); used to load one page of many.
int CountTIFFPages(TIFFHandle& handle);
int SetTIFFPage(TIFFHandle& handle, int index);  // 0, or kImageTiffError
// ImageWidth and ImageLength of the current page; false when either is missing.
bool GetTIFFPageSize(TIFFHandle& handle, std::uint32_t& width, std::uint32_t& height);

// Reads the current page into `image` (its old content is dropped):
//  - BitsPerSample 1 or 8 and SamplesPerPixel 1, else kImageUnsupported;
//  - a 1-bit page is inverted when its photometric interpretation is BlackIsZero, an 8-bit page
//    when it is WhiteIsZero, so that 1 bits are black and grey values are 0 for black; palette
//    pages show their colour map's grey levels;
//  - Orientation 4 reads the rows bottom to top, every other value top to bottom;
//  - the resolution in dpi: centimetres are converted, unit "none" makes the y resolution
//    width / 4 and scales x alike, and a resolution that is missing, zero or not a usable number
//    becomes 200; values are rounded to whole dpi.
// 0, kImageUnsupported, kImageTiffError, or CreateImage's error; the image is empty on failure.
int LoadTIFF(TIFFHandle& handle, RasterImage& image);

// Every page from the current one to the last; empty when any page fails.
std::optional<RasterImageList> LoadTIFFPages(TIFFHandle& handle);

// Called with a grey page and the automatic threshold; answers the threshold to use.
using AskThresholdFn = std::function<int(const RasterImage& grey, int suggested)>;

// As LoadTIFFPages, but every grey page becomes Bilevel at OtsuThreshold, or at what `ask`
// answers when it is set.
std::optional<RasterImageList> LoadTIFFPagesBilevel(TIFFHandle& handle, const AskThresholdFn& ask);
std::optional<RasterImageList> LoadTIFFListBilevel(const std::filesystem::path& path, const AskThresholdFn& ask);

// Writes `image` (Bilevel or Grey8, else kImageUnsupported) as the current directory: size,
// compression, one strip, photometric WhiteIsZero for Bilevel and BlackIsZero for Grey8, the
// date and time of writing, the software name and, when both are set, the resolution in dpi.
// 0, kImageUnsupported or kImageTiffError.
int CompressTIFF(const RasterImage& image, TIFFHandle& handle, TiffCompression compression);

// CompressTIFF, then closes the directory so that the next page starts a new one.
int WriteTIFFPage(TIFFHandle& handle, const RasterImage& image, TiffCompression compression);

// Writes every image of the list in order. 0; kImageNoMemory when the file cannot be created;
// or the error of the first page that cannot be written, in which case nothing is replaced.
int SaveTIFFList(const std::filesystem::path& path, const RasterImageList& list, TiffCompression compression);

// One-page files: 0, kImageUnsupported or kImageTiffError.
int SaveTIFFG4(const std::filesystem::path& path, const RasterImage& image);
int SaveTIFFNone(const std::filesystem::path& path, const RasterImage& image);

// The Software tag of the files written from now on (at most 256 characters are kept).
void SetSoftwareName(std::string_view name);
std::string GetSoftwareName();

}  // namespace imaging::io
