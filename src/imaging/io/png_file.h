// Drawn pages as PNG files, encoded for speed. A page is mostly white rows and long runs of one
// value, which the "Up" filter turns into zeros and deflate's run-length strategy packs about as
// small as its default search does, many times faster (the default took three quarters of a page
// export). Images whose pixels are all grey are written as 8-bit grey, others as 8-bit RGB (RGBA
// with an alpha channel); each decodes to the image's own pixels.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace imaging::io {

// The whole PNG file; empty for a null image.
std::vector<std::uint8_t> EncodePng(const QImage& image);

}  // namespace imaging::io
