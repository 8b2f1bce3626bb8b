// Images the size of a whole page. A page at print resolution is tens of megabytes that are all
// written at once; mapped in small pages, the first writes cost one fault per 4 KiB, which took
// longer than drawing the page.
#pragma once

#include <QImage>

namespace platform {

// A writable image of the size and format whose pixels lie in memory the system may back with
// huge pages; the pixels are not cleared. Small images, and any the system cannot map so, are
// ordinary images. A null image for an empty size or when no memory is left.
QImage NewPageImage(int width, int height, QImage::Format format);

// Fills an image with white, as QImage::fill(Qt::white) does. A page's pixels are far more than
// the caches hold: on 32-bit images they are written past the caches, which spares reading each
// line in before it is overwritten.
void ClearPageImage(QImage& image);

}  // namespace platform
