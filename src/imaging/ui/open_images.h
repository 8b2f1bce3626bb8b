// Scanned pages into the image editor: a new, untitled image document holding them.
#pragma once

#include <vector>

#include "imaging/raster_image.h"

namespace framework {
class Document;
}

namespace imaging::ui {

// Pages in display polarity (a 0 bit black) or grey; they are taken over (the first 32). Null
// when no document could be made or no page was taken; the pages are then dropped.
framework::Document* OpenImagesAsDocument(std::vector<RasterImage>&& pages);

}  // namespace imaging::ui
