// Loading any page-image file (BMP tried first, then TIFF) and saving a list of pages in a
// chosen format.
//
// The format word a load reports and a save takes:
//   1 or 40                    TIFF, no compression (40 and the packed words on save only)
//   4 or 0x40028               TIFF, CCITT Group 4
//   32773 or 0x10028           TIFF, PackBits
//   other TIFF compressions    reported by loads (2, 3, 5, ...); refused by saves
//   1024                       a BMP file, or a file that was read but is neither BMP nor TIFF
//   1025                       a compressed BMP, refused
// The packed words have 40 in their low 16 bits and the compression choice in the high 16 bits
// (0 none, 4 Group 4, 1 PackBits).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "imaging/io/tiff_file.h"
#include "imaging/raster_image.h"
#include "imaging/raster_image_list.h"

namespace imaging::io {

using ImageFormat = std::uint32_t;
inline constexpr ImageFormat kFormatTiffNone = 1;
inline constexpr ImageFormat kFormatTiffG4 = 4;
inline constexpr ImageFormat kFormatTiffPackBits = 32773;
inline constexpr ImageFormat kFormatPackedNone = 40;
inline constexpr ImageFormat kFormatPackedG4 = 0x40028;
inline constexpr ImageFormat kFormatPackedPackBits = 0x10028;
inline constexpr ImageFormat kFormatBmp = 1024;
inline constexpr ImageFormat kFormatCompressedBmp = 1025;

// The name written into the Software tag by every save.
inline constexpr const char* kLibrarySoftwareName = "Orvex";

// Every page of a BMP or TIFF file, as stored (1-bit, grey, or for BMP also 4-bit and colour).
// `format` (may be null) receives the format word. Empty when the file cannot be loaded.
std::optional<RasterImageList> LoadImageList(const std::filesystem::path& path, ImageFormat* format);

// The same with every page made Bilevel: grey pages at OtsuThreshold (or what `ask` answers);
// any other kind of page fails the load.
std::optional<RasterImageList> LoadImageListBilevel(const std::filesystem::path& path, const AskThresholdFn& ask,
                                                    ImageFormat* format);

// The pages of an image file without decoding any: 1 for a file that starts like a BMP, the page
// count of a TIFF, 0 for anything else.
int CountImageFilePagesQuickly(const std::filesystem::path& path);

// LoadImageList over the bytes of a file held in memory.
std::optional<RasterImageList> LoadImageListFromMemory(std::span<const std::uint8_t> file, ImageFormat* format);

// Makes an image Bilevel: Bilevel stays, Grey8 is thresholded at OtsuThreshold; false (image
// emptied) for any other type.
bool ToBilevel(RasterImage& image);

// Saves the list by format word: TIFF none, Group 4 or PackBits (every page), or BMP (the first
// page). kImageUnsupported for any other word; otherwise the writer's result. The previous file
// stays untouched unless the save succeeds.
int SaveImageList(const std::filesystem::path& path, const RasterImageList& list, ImageFormat format);

// Saves copies of the given images (the caller keeps its own). kImageUnsupported for an empty
// array or a null entry, else as SaveImageList (or the first copy's error).
int SaveImageArray(const std::filesystem::path& path, std::span<const RasterImage* const> images, ImageFormat format);

// One image as TIFF: code 40 uncompressed, any other code Group 4.
int SaveImageTIFF(const std::filesystem::path& path, const RasterImage& image, ImageFormat code);

}  // namespace imaging::io
