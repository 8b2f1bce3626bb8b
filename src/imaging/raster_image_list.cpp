/*
 * Grows the list's storage in steps ahead of an append, so moved-in pages seldom force a
 * reallocation.
 */
#include "imaging/raster_image_list.h"

#include <new>

#include "imaging/diagnostics.h"

namespace imaging {

void RasterImageList::GrowImageList(int newCapacity) {
    if (newCapacity < GetImageCount()) return;
    try {
        m_items.reserve(std::size_t(newCapacity));
    } catch (const std::bad_alloc&) {
        LibFatal("AddImage", "Out of memory");
        return;
    }
    // Raised only after reserve succeeded, so it never counts slots not obtained.
    m_capacity = newCapacity;
}

void RasterImageList::AddImage(RasterImage&& image) {
    if (GetImageCount() == m_capacity) GrowImageList(m_capacity + kGrowStep);
    m_items.push_back(std::move(image));
}

}  // namespace imaging
