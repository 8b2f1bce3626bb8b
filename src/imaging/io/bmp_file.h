// Windows BMP files: uncompressed, bottom-up, 1, 4, 8 or 24 bits per pixel.
//
//   offset  size     field
//   0       2        "BM"
//   2       4        bfSize: must equal the file's length
//   6       4        reserved
//   10      4        bfOffBits: offset of the rows
//   14      biSize   BITMAPINFOHEADER (at least 40 bytes; the first 40 are read)
//   14+biSize        colour table, up to bfOffBits
//   bfOffBits        rows, bottom-up, each padded to 4 bytes
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/raster_image.h"
#include "imaging/raster_image_list.h"

namespace imaging::io {

// The parts of a BMP file, as views into its bytes.
struct ParsedBmp {
    bool compressed = false;  // biCompression is not 0: the file is refused
    std::span<const std::uint8_t> header;  // the first 40 bytes of the info header
    std::span<const std::uint8_t> table;
    std::span<const std::uint8_t> rows;
    std::string note;  // a header field out of range that reading passed over, for the log
};

// Checks the structure of a BMP file and locates its parts. Throws platform::FormatError when
// the bytes are not a BMP this library reads: wrong signature or length, header or table outside
// the file, a width or height that is not positive, a bit count other than 1, 4, 8 or 24, or fewer
// row bytes than width and height need. A compressed file answers `compressed` instead.
ParsedBmp ParseBMP(std::span<const std::uint8_t> file);

// The image of a BMP file held in memory, as one-image list; with `convert` the image is made
// Bilevel (ToBilevel). `format` (may be null) becomes 1025 for a compressed BMP, else 1024.
std::optional<RasterImageList> LoadBMPFromMemory(std::span<const std::uint8_t> file, std::uint32_t* format,
                                                 bool convert);
// True when `path` is a regular file that starts with "BM": a BMP, or a damaged one; read nothing
// else from it as another format.
bool HasBMPSignature(const std::filesystem::path& path);
// The same from a file; `format` is left unchanged when the file cannot be read.
std::optional<RasterImageList> LoadBMP(const std::filesystem::path& path, std::uint32_t* format, bool convert);

// The bytes of a BMP file holding `image` (its own header, 2^bitCount colour entries for 1 to 8
// bits, its rows).
std::vector<std::uint8_t> EncodeBMP(const RasterImage& image);

// Writes the first image of the list as a BMP file, replacing `path` only once it is complete.
// 0; kImageNoMemory for an empty list; kImageBmpWriteFailed when the file cannot be written.
int SaveBMP(const std::filesystem::path& path, const RasterImageList& list);

}  // namespace imaging::io
