// The image pane: the one object through which every window shows a page image (the image
// editor, the page image beside a score, the Zoom Window, the previews). It owns the page in
// display polarity (a 0 bit is black, colour table black, white), where it is drawn (destination
// rectangle, window pixels) and which part of the image that shows (source rectangle).
//
// Drawing never scales more than it shows: below 100 % a reduced black-and-white copy is built
// once per zoom change (threshold 20 on the area average, so that an area with more than about
// 8 % black stays black) and copied 1:1; from 100 % only the exposed part of the page is
// enlarged.
//
//   CImagePane pane;
//   if (pane.LoadImageFile(path, 1) != 0) ...;      // kPageNotLoadable, kPageMissing, kPaneCannotOpen
//   pane.SetZoom(50);                               // builds the reduced copy
//   pane.Draw(painter, exposedRect);                // in the painter's window coordinates
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "imaging/bilevel_page.h"
#include "imaging/io/image_files.h"
#include "imaging/raster_image.h"
#include "platform/geometry.h"

class QPainter;

namespace imaging {

inline constexpr int kPaneFailed = -1;
// The file could not be opened at all: the pane keeps what it held.
inline constexpr int kPaneCannotOpen = -2001;
// Threshold of the reduced copy, in grey levels of the area average.
inline constexpr int kDisplayCopyThreshold = 20;

// How a stretched image is combined with what lies below.
enum class PaneRasterOp { Copy, And };

class CImagePane {
public:
    CImagePane() = default;
    CImagePane(const CImagePane&) = delete;
    CImagePane& operator=(const CImagePane&) = delete;

    int lastError() const { return m_lastError; }
    int zoomPercent() const { return m_zoomPercent; }
    bool HasImage() const { return !m_image.IsEmpty(); }
    const RasterImage& image() const { return m_image; }
    // The page itself, for tools that change pixels; call ImageChanged afterwards.
    RasterImage& mutableImage() { return m_image; }
    // The reduced copy drawn below 100 %; empty at 100 % and above.
    const RasterImage& displayCopy() const { return m_displayCopy; }
    const platform::Rect& destRect() const { return m_destRect; }
    const platform::Rect& sourceRect() const { return m_sourceRect; }
    PaneRasterOp rasterOp() const { return m_rasterOp; }
    void setRasterOp(PaneRasterOp op) { m_rasterOp = op; }

    int FreeImages();
    // Page `page` (1-based) of a BMP or TIFF file, grey pages thresholded (with `ask`, at what the
    // user chooses in the Thresholding dialog; see SetPaneThresholdAsker). kPaneCannotOpen when
    // the file cannot be opened (the pane keeps its image); kPageNotLoadable or kPageMissing
    // (the pane is then empty). An empty path only rebuilds the reduced copy and answers -1.
    int LoadImageFile(const std::filesystem::path& path, int page, bool ask = false);
    // A copy of a Bilevel or Grey8 image with its two first colours; -1 for anything else.
    int CopyFrom(const RasterImage& source);
    // Takes the image over (it is expected in display polarity already).
    int TakeImage(RasterImage&& image);
    int Assign(const CImagePane& other);
    // A white Bilevel image; kind must be 1.
    int CreateBlankImage(int width, int height, int kind);
    // Brings an image of the library's polarity into display polarity, then RecalcRects.
    int AdoptImage();
    int RecalcRects();
    int SetZoom(int percent);
    int SetDestRect(const platform::Rect& rect, int dx, int dy);
    // Fits the image into a client area, centred across the longer free axis; -1 when the area or
    // the image is empty.
    int FitToWindow(QSize client, platform::Rect* rect = nullptr, int* percent = nullptr);
    int RebuildDisplayCopy();
    // Draws the part of the image that falls into `exposed` (window coordinates of `p`). `zoom`
    // -1 is the pane's own; another zoom draws at that percent from the destination's origin.
    int Draw(QPainter& p, const QRect& exposed, int zoom = -1, bool clamp = false);
    // Fills the parts of `client` outside the destination rectangle.
    int EraseOutside(QPainter& p, const QRect& client, const QColor& colour) const;
    int Paste(const CImagePane& other, int x, int y);
    // Turns the picture clockwise by `angleDeg`: by the library's rotation (the image grows)
    // or by three shears (the size stays).
    int Rotate(double angleDeg, bool useLibrary);
    // Saves in the library's polarity: TIFF uncompressed (40) or Group 4 (any other word). With
    // `append`, an existing file gets the page added as its last page. The pane keeps its image.
    int SaveImage(const std::filesystem::path& path, io::ImageFormat format, bool append);
    int GetSizeInfo(int& width, int& height, int& bitCount) const;
    int GetDestRect(platform::Rect& r) const;
    int GetSourceRect(platform::Rect& r) const;
    // Colour-table entry `index` of the image (ink 0, paper 1 for a Bilevel page).
    void SetPaletteEntry(int index, QRgb colour);
    // To be called after the pixels were changed in place: drops the paint-ready copies.
    void ImageChanged();

    // The paint-ready form of the page, made once (and again after ImageChanged).
    const QImage& paintImage() const;

private:
    int fail(int code) { return m_lastError = code; }

    int m_lastError = 0;
    int m_zoomPercent = 100;
    RasterImage m_image;
    RasterImage m_displayCopy;
    platform::Rect m_destRect;
    platform::Rect m_sourceRect;
    PaneRasterOp m_rasterOp = PaneRasterOp::Copy;
    mutable QImage m_paint;         // the page, paint-ready
    mutable QImage m_paintReduced;  // the reduced copy, paint-ready
};

// How a load that asks gets the threshold of a grey page: the program installs its Thresholding
// dialog (given the automatic threshold, it answers the user's choice, or that threshold when the
// dialog is not confirmed). Without one, or with an empty function, the automatic threshold is
// taken. Answers the previous asker.
io::AskThresholdFn SetPaneThresholdAsker(io::AskThresholdFn ask);

// Image-slot functions: page images outside a pane, held as RasterImage records.

// Display polarity: with a model image, its two first colours are copied; without, the image is
// inverted and a Bilevel image gets the table (black, white).
int ToPaneConvention(RasterImage& image, const RasterImage* model = nullptr);
// Grey to black and white at `threshold`, into display polarity.
int ThresholdToBlackWhite(RasterImage& image, int threshold);
// Replaces the image by the rectangle, clamped to the image, with its two first colours.
int CropSlot(RasterImage& image, platform::Rect rect);
// Turns clockwise by `angleDeg` (whole degrees with the library's rotation).
int RotateSlot(RasterImage& image, double angleDeg, bool useLibrary);
int InvertSlot(RasterImage& image);
// Pages of a BMP or TIFF file; kPageCompressedBmp for a compressed BMP, -1 when unreadable.
int CountImageFilePages(const std::filesystem::path& path, int& count);
// Page `page` (1-based) into `image` in display polarity; codes as LoadImageFile.
int LoadPageIntoSlot(const std::filesystem::path& path, int page, RasterImage& image);

// The band editor: a rectangle of a pane's page as a painter-ready image in page coordinates;
// what is painted reaches the page at Detach (a Bilevel page stays Bilevel: dark paint is ink).
class CDibSectionDC {
public:
    CDibSectionDC() = default;
    ~CDibSectionDC() { Detach(); }
    CDibSectionDC(const CDibSectionDC&) = delete;
    CDibSectionDC& operator=(const CDibSectionDC&) = delete;

    // The band is `rect` (normalised and clipped to the image) or, when null, the whole image.
    // 1 when attached; 0 for an empty pane or band.
    int Attach(CImagePane& pane, const platform::Rect* rect = nullptr);
    int Detach();
    bool IsAttached() const { return m_pane != nullptr; }
    const platform::Rect& band() const { return m_band; }
    // Paint into this with QPainter; translate by -band().topLeft for page coordinates.
    QImage& surface() { return m_surface; }

private:
    CImagePane* m_pane = nullptr;
    platform::Rect m_band;
    QImage m_surface;
};

}  // namespace imaging
