// Scanned pages into one TIFF file for recognition: the name the user confirmed (a typed ".tif"
// kept, else ".TIF" added), every page in order, written so that an earlier file of that name is
// replaced only once the new one is complete, and no other file touched.
#pragma once

#include <filesystem>
#include <vector>

#include "imaging/io/image_files.h"
#include "imaging/raster_image.h"

namespace imaging::scan {

// The two formats of the save dialog, by filter index (1-based).
inline constexpr io::ImageFormat kScanSaveFormats[2] = {io::kFormatPackedNone, io::kFormatPackedG4};

// The file the pages go to for the name the user confirmed.
std::filesystem::path ScannedPagesPath(const std::filesystem::path& chosen);

// Writes the pages (display polarity: a 0 bit black; or grey) to `path` in `format`. The pages are
// taken (the vector is left empty) once they are written; on failure they stay with the caller.
// 0, or the writer's error.
int SaveScannedPages(std::vector<RasterImage>& pages, const std::filesystem::path& path, io::ImageFormat format);

}  // namespace imaging::scan
