/*
 * Holds a page image with a zoom and source and destination rectangles, and loads, edits, draws
 * and saves it. On 1-bit pages a 0 is ink and a 1 is paper. Derived images hang on the page: a
 * scaled 1-bit copy for zooms below 100, and QImages built on demand for painting, which must be
 * dropped or rebuilt when pixels change. The free functions work on a bare RasterImage, while
 * CDibSectionDC lends a band of the page as a drawing surface and writes it back when detached.
 */
#include "imaging/image_pane.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>

#include "imaging/io/dib.h"
#include "imaging/io/tiff_file.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/crop.h"
#include "imaging/ops/rotate.h"
#include "imaging/ops/scale.h"
#include "imaging/ops/shear_rotate.h"
#include "imaging/ops/threshold.h"

namespace imaging {

namespace {

// One callback shared by the panes of the whole process. The function-local static is built on
// first use, so it does not depend on the order in which globals are initialised.
io::AskThresholdFn& paneThresholdAsker() {
    static io::AskThresholdFn ask;
    return ask;
}

bool canOpenForReading(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return bool(f);
}

// Table entries take four bytes in the order blue, green, red, unused: index 1 reads bytes 4 to 6.
// An entry past the end of the table gives the fallback.
QRgb colourAt(const RasterImage& image, int index, QRgb fallback) {
    const auto table = image.GetColourTable();
    const std::size_t at = std::size_t(index) * 4;
    if (at + 4 > table.size()) return fallback;
    return qRgb(table[at + 2], table[at + 1], table[at]);
}

void copyFirstColours(const RasterImage& from, RasterImage& to) {
    if (from.GetColourCount() < 2 || to.GetColourCount() < 2) return;
    for (int i = 0; i < 2; ++i) {
        const QRgb c = colourAt(from, i, 0);
        to.SetColour(i, std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c)));
    }
}

// A copy of the whole image keeping its two first colours; empty for types CropImage refuses.
RasterImage fullCopy(const RasterImage& source) {
    RasterImage copy = ops::CropImage(source, 0, 0, source.GetWidth(), source.GetHeight());
    if (!copy.IsEmpty()) copyFirstColours(source, copy);
    return copy;
}

// The reduced copy as drawn: its two colours taken from the page (ink and paper may be set by
// the owner), made RGB32 so a paint copies it without converting.
QImage reducedPaintImage(const RasterImage& reduced, const RasterImage& page) {
    QImage mono = io::CreateDibSectionFromImage(reduced);
    if (mono.isNull()) return mono;
    // The colours come from the page and not from the reduced copy, because SetPaletteEntry
    // changes the page's table without touching m_displayCopy.
    if (page.GetBitCount() == 1) {
        mono.setColor(0, colourAt(page, 0, qRgb(0, 0, 0)));
        mono.setColor(1, colourAt(page, 1, qRgb(255, 255, 255)));
    }
    return mono.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Drops the page and the images derived from it. The zoom and both rectangles stay, so a page
// loaded next appears at the same place and zoom.
int CImagePane::FreeImages() {
    m_image = RasterImage();
    m_displayCopy = RasterImage();
    m_paint = QImage();
    m_paintReduced = QImage();
    return m_lastError = 0;
}

io::AskThresholdFn SetPaneThresholdAsker(io::AskThresholdFn ask) {
    return std::exchange(paneThresholdAsker(), std::move(ask));
}

// Pages count from 1 here and from 0 in LoadBilevelPage. An empty path or a file that cannot be
// opened leaves the current page in place, but once FreeImages has run, a failed load leaves the
// pane empty.
int CImagePane::LoadImageFile(const std::filesystem::path& path, int page, bool ask) {
    if (path.empty()) {
        RebuildDisplayCopy();
        return fail(kPaneFailed);
    }
    if (!canOpenForReading(path)) return fail(kPaneCannotOpen);
    FreeImages();
    BilevelPage loaded = LoadBilevelPage(path, page - 1, PagePolarity::BlackIsZero,
                                         ask ? paneThresholdAsker() : io::AskThresholdFn{});
    // Results other than a missing page are folded into one code, so a compressed BMP is reported
    // as not loadable.
    if (loaded.result != 0) return fail(loaded.result == kPageMissing ? kPageMissing : kPageNotLoadable);
    m_image = std::move(loaded.image);
    // The rectangles come first, because the display copy takes its size from m_destRect.
    RecalcRects();
    RebuildDisplayCopy();
    return m_lastError = 0;
}

// The source must not be this pane's own image, which is freed before the copy is made. Rectangles
// and zoom are not adjusted to the new size, and the display copy is left for later.
int CImagePane::CopyFrom(const RasterImage& source) {
    if (HasImage()) FreeImages();
    if (source.IsEmpty()) return fail(kPaneFailed);
    RasterImage copy = fullCopy(source);
    if (copy.IsEmpty()) return fail(kPaneFailed);
    m_image = std::move(copy);
    ImageChanged();
    return m_lastError = 0;
}

int CImagePane::TakeImage(RasterImage&& image) {
    FreeImages();
    if (image.IsEmpty()) return fail(kPaneFailed);
    m_image = std::move(image);
    RecalcRects();
    RebuildDisplayCopy();
    return m_lastError = 0;
}

// Zoom and rectangles are taken over even when the copy fails. No display copy is made here; Draw
// builds it when it first needs one.
int CImagePane::Assign(const CImagePane& other) {
    const int r = CopyFrom(other.m_image);
    m_zoomPercent = other.m_zoomPercent;
    m_destRect = other.m_destRect;
    m_sourceRect = other.m_sourceRect;
    return r;
}

int CImagePane::CreateBlankImage(int width, int height, int kind) {
    FreeImages();
    if (kind != 1) return fail(kPaneFailed);
    // NewBilevelImage takes the height before the width. Filling with 0xFF makes the page blank
    // paper, as colour 1 is set to white below.
    RasterImage blank = NewBilevelImage(height, width);
    if (blank.IsEmpty()) return fail(kPaneFailed);
    for (std::uint8_t& b : blank.GetPixelBytes()) b = 0xFF;
    blank.SetColour(0, 0, 0, 0);
    blank.SetColour(1, 255, 255, 255);
    m_image = std::move(blank);
    m_sourceRect = {0, 0, width, height};
    m_destRect = m_sourceRect;
    m_zoomPercent = 100;
    return m_lastError = 0;
}

// For a page put into m_image in the library's polarity: it is inverted once to the pane's, so
// calling this again would turn it back.
int CImagePane::AdoptImage() {
    ToPaneConvention(m_image, nullptr);
    ImageChanged();
    return RecalcRects();
}

// Keeps the top left corner of both rectangles and sets their size from the page. Scaled sizes are
// cut to whole pixels: a width of 1654 at 33 percent gives 545. The product is formed in 64 bits
// so that a large zoom cannot overflow it.
int CImagePane::RecalcRects() {
    if (!HasImage()) return fail(kPaneFailed);
    const int w = m_image.GetWidth(), h = m_image.GetHeight();
    m_sourceRect.right = m_sourceRect.left + w;
    m_sourceRect.bottom = m_sourceRect.top + h;
    m_destRect.right = m_destRect.left + int(std::int64_t(w) * m_zoomPercent / 100);
    m_destRect.bottom = m_destRect.top + int(std::int64_t(h) * m_zoomPercent / 100);
    return m_lastError = 0;
}

int CImagePane::SetZoom(int percent) {
    // An unchanged zoom needs no work when the display copy exists or when, at 100 percent and
    // above, none is used. The test looks at the raw argument; values below 1 are raised to 1
    // afterwards.
    if (percent == m_zoomPercent && (!m_displayCopy.IsEmpty() || percent >= 100)) return m_lastError = 0;
    m_zoomPercent = std::max(1, percent);
    if (HasImage()) {
        m_destRect.right = m_destRect.left + int(std::int64_t(m_image.GetWidth()) * m_zoomPercent / 100);
        m_destRect.bottom = m_destRect.top + int(std::int64_t(m_image.GetHeight()) * m_zoomPercent / 100);
    }
    return RebuildDisplayCopy();
}

int CImagePane::SetDestRect(const platform::Rect& rect, int dx, int dy) {
    if (rect.width() <= 0 || rect.height() <= 0 || !HasImage()) return fail(kPaneFailed);
    m_destRect = rect;
    m_destRect.offset(dx, dy);
    // The zoom follows the width alone: a rectangle 850 wide on a page of 1700 gives 50. Its
    // height may imply another scale, which Draw respects when it uses the pane's own zoom.
    m_zoomPercent = std::max(1, int(std::int64_t(m_destRect.width()) * 100 / m_image.GetWidth()));
    return RebuildDisplayCopy();
}

int CImagePane::FitToWindow(QSize client, platform::Rect* rect, int* percent) {
    const int cw = client.width(), ch = client.height();
    if (cw <= 0 || ch <= 0 || !HasImage()) return fail(kPaneFailed);
    const double w = m_image.GetWidth(), h = m_image.GetHeight();
    double scale = 0;
    int marginX = 0, marginY = 0;
    // A page narrower in proportion than the client is fitted by height and centred across,
    // otherwise by width and centred down. A page of 1000 x 2000 in a client of 800 x 600 gets
    // scale 0.3, size 300 x 600, a left margin of 250 and zoom 30.
    const bool tall = w / h < double(cw) / ch;
    if (tall) {
        scale = ch / h;
        marginX = int((cw - w * scale) / 2);
    } else {
        scale = cw / w;
        marginY = int((ch - h * scale) / 2);
    }
    m_destRect = {0, 0, int(w * scale), int(h * scale)};
    m_destRect.offset(marginX, marginY);
    // Measured on the side that was fitted and cut to whole percent. For a page 1000 high, scale
    // 0.337 gives 33 here and 34 after the step below, while 0.332 stays at 33.
    m_zoomPercent = tall ? int(std::int64_t(m_destRect.height()) * 100 / int(h))
                         : int(std::int64_t(m_destRect.width()) * 100 / int(w));
    // A scale whose third decimal is above 5 rounds up.
    if (std::int64_t(scale * 1000) % 10 > 5) ++m_zoomPercent;
    m_zoomPercent = std::max(1, m_zoomPercent);
    if (rect) *rect = m_destRect;
    if (percent) *percent = m_zoomPercent;
    return RebuildDisplayCopy();
}

// Starts by dropping the old copy, so at 100 percent and above, or for a page that is not 1-bit,
// none remains. m_paintReduced goes with it because it is made from that copy.
int CImagePane::RebuildDisplayCopy() {
    m_displayCopy = RasterImage();
    m_paintReduced = QImage();
    if (m_zoomPercent < 100 && HasImage() && m_image.GetBitCount() == 1 && !m_destRect.isEmpty()) {
        // The scaler counts 1 bits, here the paper: an area keeps a 1 (paper) only when less than
        // about 8 % of it is ink, so thin lines stay visible.
        m_displayCopy = ops::ScaleBilevel(m_image, m_destRect.width(), m_destRect.height(), kDisplayCopyThreshold);
        if (m_displayCopy.IsEmpty()) return fail(kPaneFailed);
        copyFirstColours(m_image, m_displayCopy);
    }
    return m_lastError = 0;
}

// Built on the first call and then kept, so code that changes pixels must call ImageChanged or the
// old picture goes on being painted.
const QImage& CImagePane::paintImage() const {
    if (m_paint.isNull() && HasImage()) m_paint = io::CreateDibSectionFromImage(m_image);
    return m_paint;
}

// Drops only the two paint images. The 1-bit display copy is left to RebuildDisplayCopy, which
// Rotate and Detach call as well.
void CImagePane::ImageChanged() {
    m_paint = QImage();
    m_paintReduced = QImage();
}

void CImagePane::SetPaletteEntry(int index, QRgb colour) {
    if (!HasImage() || index < 0 || index >= m_image.GetColourCount()) return;
    m_image.SetColour(index, std::uint8_t(qRed(colour)), std::uint8_t(qGreen(colour)), std::uint8_t(qBlue(colour)));
    // m_paint is indexed, so changing one entry is enough. m_paintReduced has its colours written
    // into RGB32 pixels and has to be made again at the next Draw.
    if (!m_paint.isNull() && index < m_paint.colorCount()) m_paint.setColor(index, colour);
    m_paintReduced = QImage();
}

// Paints the exposed part of the page in one of two ways: from the reduced copy for a 1-bit page
// below 100 percent at the pane's own zoom, otherwise by scaling the page pixels under the area. A
// negative zoom means the pane's own.
int CImagePane::Draw(QPainter& p, const QRect& exposed, int zoom, bool clamp) {
    if (!HasImage()) return fail(kPaneFailed);
    const int w = m_image.GetWidth(), h = m_image.GetHeight();
    const bool ownZoom = zoom < 0 || zoom == m_zoomPercent;
    const int percent = zoom < 0 ? m_zoomPercent : std::max(1, zoom);
    // With a negative zoom the scale comes from the rectangle, separately for each axis, so the
    // drawing fills m_destRect even where the whole percent is only approximate. A given zoom uses
    // the same percent on both axes.
    const double sx = ownZoom && zoom < 0 ? double(m_destRect.width()) / w : percent / 100.0;
    const double sy = ownZoom && zoom < 0 ? double(m_destRect.height()) / h : percent / 100.0;
    const QRect dest(m_destRect.left, m_destRect.top, int(w * sx), int(h * sy));
    const QRect area = exposed.intersected(dest);
    if (area.isEmpty()) return m_lastError = 0;
    const QPainter::CompositionMode oldMode = p.compositionMode();
    // Under a bitwise AND, white paper leaves what is already painted and black ink covers it.
    // This mode does not use the reduced copy.
    if (m_rasterOp == PaneRasterOp::And) p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    if (percent < 100 && ownZoom && m_rasterOp == PaneRasterOp::Copy && m_image.GetBitCount() == 1) {
        // The copy can still be empty here, for example after Assign, which copies the zoom but
        // builds nothing.
        if (m_displayCopy.IsEmpty()) RebuildDisplayCopy();
        if (m_paintReduced.isNull() && !m_displayCopy.IsEmpty()) m_paintReduced = reducedPaintImage(m_displayCopy, m_image);
        if (!m_paintReduced.isNull()) {
            // The reduced copy is already at screen size, so moving the area by the page's origin
            // is the whole conversion.
            QRect source = area.translated(-dest.topLeft());
            if (clamp) {
                // Keep the block inside the reduced copy.
                const QRect bounds = m_paintReduced.rect();
                // With a copy 300 wide, a block from 280 to 309 is moved to start at 270. Its size
                // is kept, so the painted area stays covered.
                if (source.right() > bounds.right()) source.moveLeft(std::max(0, bounds.width() - source.width()));
                if (source.bottom() > bounds.bottom()) source.moveTop(std::max(0, bounds.height() - source.height()));
            }
            p.drawImage(area.topLeft(), m_paintReduced, source);
            p.setCompositionMode(oldMode);
            return m_lastError = 0;
        }
    }
    // Only the page pixels under the exposed area are enlarged.
    const QImage& page = paintImage();
    // Maps the area back to page pixels, rounding outwards so that partly exposed pixels are
    // included. At scale 2 with the page at 10, an area from 15 to 20 gives x0 = 2 and x1 = 6, so
    // pixels 2 to 5 are drawn. The clamps keep at least one pixel and stay inside the page.
    const int x0 = std::clamp(int(std::floor((area.left() - dest.left()) / sx)), 0, w - 1);
    const int y0 = std::clamp(int(std::floor((area.top() - dest.top()) / sy)), 0, h - 1);
    const int x1 = std::clamp(int(std::ceil((area.right() + 1 - dest.left()) / sx)), x0 + 1, w);
    const int y1 = std::clamp(int(std::ceil((area.bottom() + 1 - dest.top()) / sy)), y0 + 1, h);
    const QImage part = page.copy(x0, y0, x1 - x0, y1 - y0).convertToFormat(QImage::Format_RGB32);
    p.save();
    // The enlarged block may stick out of the area because of that rounding: in the same example
    // it starts at 14, and the clip cuts it to 15.
    p.setClipRect(area, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(dest.left() + x0 * sx, dest.top() + y0 * sy, (x1 - x0) * sx, (y1 - y0) * sy), part);
    p.restore();
    // The mode was changed before save, so restore does not bring the caller's mode back.
    p.setCompositionMode(oldMode);
    return m_lastError = 0;
}

int CImagePane::EraseOutside(QPainter& p, const QRect& client, const QColor& colour) const {
    const QRect d(m_destRect.left, m_destRect.top, m_destRect.width(), m_destRect.height());
    // Four strips, right of, below, above and left of the page, which may overlap at the corners.
    // A QRect's right and bottom are its last pixels, hence the steps of one beside the page.
    const QRect parts[4] = {QRect(QPoint(d.right() + 1, client.top()), client.bottomRight()),
                            QRect(QPoint(client.left(), d.bottom() + 1), client.bottomRight()),
                            QRect(client.topLeft(), QPoint(client.right(), d.top() - 1)),
                            QRect(client.topLeft(), QPoint(d.left() - 1, client.bottom()))};
    for (const QRect& r : parts) {
        const QRect fill = r.intersected(client);
        if (!fill.isEmpty()) p.fillRect(fill, colour);
    }
    return 1;
}

int CImagePane::Paste(const CImagePane& other, int x, int y) {
    if (!HasImage() || !other.HasImage()) return fail(kPaneFailed);
    if (ops::PasteBilevel(m_image, other.m_image, x, y) != kImageOk) return fail(kPaneFailed);
    ImageChanged();
    return m_lastError = 0;
}

int CImagePane::Rotate(double angleDeg, bool useLibrary) {
    if (!HasImage()) return fail(kPaneFailed);
    // The two colours are remembered before turning and put back afterwards, so ink and paper
    // chosen by the owner survive whatever table the rotation leaves.
    const QRgb ink = colourAt(m_image, 0, qRgb(0, 0, 0)), paper = colourAt(m_image, 1, qRgb(255, 255, 255));
    const int r = RotateSlot(m_image, angleDeg, useLibrary);
    if (m_image.GetBitCount() == 1) {
        m_image.SetColour(0, std::uint8_t(qRed(ink)), std::uint8_t(qGreen(ink)), std::uint8_t(qBlue(ink)));
        m_image.SetColour(1, std::uint8_t(qRed(paper)), std::uint8_t(qGreen(paper)), std::uint8_t(qBlue(paper)));
    }
    ImageChanged();
    RecalcRects();
    RebuildDisplayCopy();
    // Set last, because RecalcRects and RebuildDisplayCopy reset m_lastError to 0 when they
    // succeed and would hide a failed rotation.
    return m_lastError = r;
}

int CImagePane::SaveImage(const std::filesystem::path& path, io::ImageFormat format, bool append) {
    if (!HasImage() || path.empty()) return fail(kPaneFailed);
    // The files keep the library's polarity; the pane's page is never handed over.
    RasterImage page;
    // Works on a copy, since the inversion below would otherwise change the page on screen.
    if (CopyImage(page, m_image) != kImageOk) return fail(kPaneFailed);
    if (page.GetBitCount() == 1) {
        ops::Invert(page);
        page.SetColour(0, 255, 255, 255);
        page.SetColour(1, 0, 0, 0);
    }
    int r = kPaneFailed;
    if (append) {
        // Appending loads the pages already in the file, adds this one and writes the whole list
        // again. When no list can be loaded, the page is saved alone below.
        if (auto list = io::LoadTIFFListBilevel(path, {})) {
            list->AddImage(std::move(page));
            r = io::SaveImageList(path, *list, format) == kImageOk ? 0 : kPaneFailed;
            return m_lastError = r;
        }
    }
    r = io::SaveImageTIFF(path, page, format) == kImageOk ? 0 : kPaneFailed;
    return m_lastError = r;
}

// Like the two getters below, this leaves its output arguments and m_lastError untouched when
// there is no page.
int CImagePane::GetSizeInfo(int& width, int& height, int& bitCount) const {
    if (!HasImage()) return kPaneFailed;
    width = m_image.GetWidth();
    height = m_image.GetHeight();
    bitCount = m_image.GetBitCount();
    return 0;
}

int CImagePane::GetDestRect(platform::Rect& r) const {
    if (!HasImage()) return kPaneFailed;
    r = m_destRect;
    return 0;
}

int CImagePane::GetSourceRect(platform::Rect& r) const {
    if (!HasImage()) return kPaneFailed;
    r = m_sourceRect;
    return 0;
}

// With a model only the first two colours are copied and the bits stay as they are, so the image
// must already have the model's polarity. Without one the bits are inverted and a 1-bit image gets
// the table black, white.
int ToPaneConvention(RasterImage& image, const RasterImage* model) {
    if (image.IsEmpty()) return kPaneFailed;
    if (model && !model->IsEmpty()) {
        copyFirstColours(*model, image);
        return 0;
    }
    if (ops::Invert(image) != kImageOk) return kPaneFailed;
    if (image.GetBitCount() == 1) {
        image.SetColour(0, 0, 0, 0);
        image.SetColour(1, 255, 255, 255);
    }
    return 0;
}

int ThresholdToBlackWhite(RasterImage& image, int threshold) {
    const bool wasBilevel = image.GetBitCount() == 1;
    if (ops::MakeBilevel(image, threshold) != kImageOk) return kPaneFailed;
    // An image that was already 1-bit has the pane's polarity and must not be inverted. A freshly
    // thresholded one comes in the library's polarity and needs the conversion.
    if (!wasBilevel) ToPaneConvention(image, nullptr);
    return 0;
}

int CropSlot(RasterImage& image, platform::Rect rect) {
    if (image.IsEmpty()) return kPaneFailed;
    // The edges are limited to the image: on a width of 100, -20 to 150 becomes 0 to 100. The
    // image is replaced only after the cut has succeeded.
    rect.left = std::clamp(rect.left, 0, image.GetWidth());
    rect.right = std::clamp(rect.right, 0, image.GetWidth());
    rect.top = std::clamp(rect.top, 0, image.GetHeight());
    rect.bottom = std::clamp(rect.bottom, 0, image.GetHeight());
    RasterImage cut = ops::CropImage(image, rect.left, rect.top, rect.width(), rect.height());
    if (cut.IsEmpty()) return kPaneFailed;
    copyFirstColours(image, cut);
    image = std::move(cut);
    return 0;
}

int RotateSlot(RasterImage& image, double angleDeg, bool useLibrary) {
    if (image.IsEmpty()) return kPaneFailed;
    if (useLibrary) {
        // The library turns counter-clockwise in the library's polarity: turn by the rest of a
        // full turn, so the result is clockwise by the angle.
        const bool bilevel = image.GetBitCount() == 1;
        // The inversion is undone after the turn, also when the turn fails, so the slot gets its
        // own polarity back. The angle loses its fraction: 90 becomes 270 counter-clockwise, and
        // 1.7 becomes 359, a clockwise turn of 1 degree.
        if (bilevel) ops::Invert(image);
        const int r = ops::RotateImageInPlace(image, 360 - int(angleDeg));
        if (bilevel) ops::Invert(image);
        return r == kImageOk ? 0 : kPaneFailed;
    }
    return ops::ShearRotateImage(image, angleDeg, true) ? 0 : kPaneFailed;
}

int InvertSlot(RasterImage& image) {
    if (image.IsEmpty()) return kPaneFailed;
    return ops::Invert(image) == kImageOk ? 0 : kPaneFailed;
}

int CountImageFilePages(const std::filesystem::path& path, int& count) {
    io::ImageFormat format = 0;
    auto list = io::LoadImageList(path, &format);
    // Tested before the list, so a compressed BMP gets its own code even when no list was loaded.
    // The count is written only on success.
    if (format == io::kFormatCompressedBmp) return kPageCompressedBmp;
    if (!list) return kPaneFailed;
    count = list->GetImageCount();
    return 0;
}

int LoadPageIntoSlot(const std::filesystem::path& path, int page, RasterImage& image) {
    // An empty path is no error here and leaves the slot unchanged, unlike in LoadImageFile. A
    // failed load also keeps the old image.
    if (path.empty()) return 0;
    if (!canOpenForReading(path)) return kPaneCannotOpen;
    BilevelPage loaded = LoadBilevelPage(path, page - 1, PagePolarity::BlackIsZero);
    if (loaded.result != 0) return loaded.result == kPageMissing ? kPageMissing : kPageNotLoadable;
    image = std::move(loaded.image);
    return 0;
}

// Answers 1 when a surface is ready and 0 otherwise. A band still attached is written back first.
// The pane is kept by pointer, so it must outlive the attachment, and its page must keep its size
// until Detach.
int CDibSectionDC::Attach(CImagePane& pane, const platform::Rect* rect) {
    Detach();
    if (!pane.HasImage()) return 0;
    const RasterImage& image = pane.image();
    const platform::Rect whole{0, 0, image.GetWidth(), image.GetHeight()};
    platform::Rect band = whole;
    if (rect) {
        // The corners may come in either order: (30, 50) to (10, 20) gives rows 20 to 49. The
        // columns only decide whether the band is empty, as the surface spans the full width.
        band = {std::min(rect->left, rect->right), std::min(rect->top, rect->bottom), std::max(rect->left, rect->right),
                std::max(rect->top, rect->bottom)};
        band = band.intersected(whole);
    }
    if (band.isEmpty()) return 0;
    // The band, whole rows wide, in a form QPainter draws on.
    const QImage& page = pane.paintImage();
    m_surface = page.copy(0, band.top, page.width(), band.height()).convertToFormat(QImage::Format_RGB32);
    if (m_surface.isNull()) return 0;
    m_band = {0, band.top, whole.right, band.bottom};
    m_pane = &pane;
    return 1;
}

// Writes every pixel of the band back, whether drawn on or not, then refreshes the pane's derived
// images. Answers 0 when nothing was attached. Pages of depths other than 1 and 8 bits keep their
// pixels.
int CDibSectionDC::Detach() {
    if (!m_pane) return 0;
    RasterImage& image = m_pane->mutableImage();
    const int bits = image.GetBitCount();
    // Colours are read back by lightness: on a Bilevel page a dark pixel is ink (a 0 bit).
    for (int y = 0; y < m_surface.height(); ++y) {
        std::uint8_t* row = image.GetRow(m_band.top + y);
        const QRgb* s = reinterpret_cast<const QRgb*>(m_surface.constScanLine(y));
        for (int x = 0; x < m_surface.width(); ++x) {
            const int grey = qGray(s[x]);
            if (bits == 1) {
                // The leftmost pixel is the highest bit: x = 10 lies in byte 1 with mask 0x20.
                // Lightness 127 still becomes ink and 128 becomes paper.
                const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
                if (grey < 128) row[x >> 3] &= std::uint8_t(~mask);
                else row[x >> 3] |= mask;
            } else if (bits == 8) {
                row[x] = std::uint8_t(grey);
            }
        }
    }
    // Both calls are needed: the first drops the painted images, the second rebuilds the 1-bit
    // copy used below 100 percent.
    m_pane->ImageChanged();
    m_pane->RebuildDisplayCopy();
    m_pane = nullptr;
    m_surface = QImage();
    return 1;
}

}  // namespace imaging
