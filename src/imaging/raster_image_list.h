// The pages of a multi-page image: a list that owns its images.
#pragma once

#include <vector>

#include "imaging/raster_image.h"

namespace imaging {

class RasterImageList {
public:
    // Slots are added this many at a time.
    static constexpr int kGrowStep = 128;

    RasterImageList() = default;
    RasterImageList(RasterImageList&&) noexcept = default;
    RasterImageList& operator=(RasterImageList&&) noexcept = default;

    int GetImageCount() const { return int(m_items.size()); }
    int GetCapacity() const { return m_capacity; }
    // Image `index`, 0 <= index < GetImageCount().
    RasterImage& GetListImage(int index) { return m_items[std::size_t(index)]; }
    const RasterImage& GetListImage(int index) const { return m_items[std::size_t(index)]; }

    // Appends the image, taking over its pixels (the caller's record is left empty). When all
    // slots are used the list grows by kGrowStep; running out of memory there is fatal.
    void AddImage(RasterImage&& image);
    void GrowImageList(int newCapacity);

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<RasterImage> m_items;
    int m_capacity = 0;
};

}  // namespace imaging
