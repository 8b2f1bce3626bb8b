// Device-independent bitmaps held in memory (scanner transfers, the clipboard, bitmaps drawn by
// the image editor) to raster images and back.
//
// Every size in a foreign bitmap is checked against the bytes actually present: a header, colour
// table or row block that does not fit makes the conversion fail, never read past the data.
#pragma once

#include <QImage>
#include <cstdint>
#include <span>

#include "imaging/raster_image.h"
#include "platform/memory_blocks.h"

namespace imaging::io {

// Builds an image from a BITMAPINFOHEADER (at least 40 bytes; only the first 40 are read), its
// colour table (4 bytes per entry, may be empty) and its rows (bottom-up, at least stride x
// height bytes). Bit counts 1, 4, 8 and 24; height and width positive; no compression. The
// pels-per-metre values are copied as they are. Polarity: a 1-bit image whose entry 0 is darker
// than entry 1 (by the sum of blue, green and red) is inverted so that a 1 bit is black; 4- and
// 8-bit values are replaced by the grey level of their colour in the table. Empty on failure.
RasterImage NewImageFromDib(std::span<const std::uint8_t> header, std::span<const std::uint8_t> table,
                            std::span<const std::uint8_t> rows);

// Builds an image from a movable block holding a packed DIB (header, biClrUsed colour entries or
// 2^bitCount when that is 0 and the bit count is not 24, rows). The resolution is rounded to whole
// dpi. The block is neither freed nor changed. 0, or kImageNoMemory when the block is not a
// usable DIB or the image cannot be made.
int ImageFromGlobalDib(platform::BlockHandle block, RasterImage& image);
RasterImage NewImageFromGlobalDib(platform::BlockHandle block);

// The displayable bitmap of an image: a QImage holding a copy of its rows and colours (1-bit as
// Mono with the image's two colours, 4- and 8-bit as Indexed8, 24-bit as BGR888), with its
// resolution. A null QImage for an empty record.
QImage CreateDibSectionFromImage(const RasterImage& image);

}  // namespace imaging::io
