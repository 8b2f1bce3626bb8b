// Thumbnails of page images for the small previews of dialogs. A black-and-white page is not
// simply shrunk: each n x n block becomes one pixel whose darkness grows with the black pixels
// in the block, so that thin staff lines stay visible at small sizes. Also finds the printed
// content of a scanned page (without a dark scanner border or stray specks).
#pragma once

#include <QImage>
#include <QSize>

#include "imaging/raster_image.h"
#include "platform/geometry.h"

namespace imaging {

struct ThumbnailSize {
    int reduction = 1;  // page pixels per thumbnail pixel in each direction, at least 1
    int width = 0;
    int height = 0;
};

// The smallest whole reduction that fits a w x h page into `client`; a zero or negative client
// size gives an empty thumbnail (reduction 1, size 0 x 0).
ThumbnailSize ComputeReduction(int width, int height, QSize client);

// The block thumbnail of a Bilevel page in display polarity (a 0 bit is black), upright, as a
// grey image; a page of no black at all gives a white thumbnail. Another image type is scaled
// smoothly. Null for an empty page or client.
QImage BuildThumbnail(const RasterImage& page, QSize client, ThumbnailSize* size = nullptr);

// The content rectangle of a Bilevel page in display polarity, in thumbnail pixels of the given
// reduction (inclusive right and bottom), grown by a margin of 1/32 of the page. False (and an
// empty rectangle) for an empty page or an empty result.
bool FindContentRect(const RasterImage& page, int reduction, platform::Rect& rect);

}  // namespace imaging
