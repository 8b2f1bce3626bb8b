/*
 * Chooses the file name for scanned pages and writes them all to one file, working on copies so
 * that the caller's pages are unchanged if the write fails.
 */
#include "imaging/scan/scanned_pages.h"

#include <algorithm>
#include <cctype>

#include "imaging/ops/convert.h"

namespace imaging::scan {

std::filesystem::path ScannedPagesPath(const std::filesystem::path& chosen) {
    std::string ext = chosen.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Both spellings pass in either case; "Suite.No1" has the extension ".No1" and so becomes
    // "Suite.No1.TIF".
    if (ext == ".tif" || ext == ".tiff") return chosen;
    // Any other dot belongs to the name: cutting there would write (and replace) another file.
    std::filesystem::path out = chosen;
    out += ".TIF";
    return out;
}

int SaveScannedPages(std::vector<RasterImage>& pages, const std::filesystem::path& path, io::ImageFormat format) {
    if (pages.empty()) return kImageUnsupported;
    // The files keep a 1 bit black.
    std::vector<RasterImage> files(pages.size());
    std::vector<const RasterImage*> list;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (CopyImage(files[i], pages[i]) != kImageOk) return kImageUnsupported;
        // Flipping the bits and giving index 1 black, index 0 white keeps the look of the page: a
        // black 0 bit is now a black 1 bit.
        if (files[i].GetBitCount() == 1) {
            ops::Invert(files[i]);
            files[i].SetColour(0, 255, 255, 255);
            files[i].SetColour(1, 0, 0, 0);
        }
        list.push_back(&files[i]);
    }
    const int r = io::SaveImageArray(path, list, format);
    if (r == kImageOk) pages.clear();
    return r;
}

}  // namespace imaging::scan
