/*
 * Turns a page image, a pane or a file into a thumbnail and paints it in the middle of the widget.
 * A file is loaded into a temporary pane and then takes the same path as a pane handed in. A kept
 * copy of the pane is what FindContentRect searches, so that call needs an earlier
 * SetImageFromPane with `keep`.
 */
#include "imaging/ui/image_preview.h"

#include <QPainter>

#include "imaging/ops/convert.h"

namespace imaging::ui {

CImagePreview::CImagePreview(QWidget* parent) : QWidget(parent) { setMinimumSize(40, 40); }

void CImagePreview::Clear() {
    m_thumb = QImage();
    m_size = {};
    m_pane.FreeImages();
    m_fromPane = false;
    update();
}

bool CImagePreview::SetImageFromPane(const CImagePane& pane, bool keep) {
    m_thumb = QImage();
    // Cleared before the checks, so a pane without an image also ends the use of an earlier kept
    // copy.
    m_fromPane = false;
    if (!pane.HasImage()) {
        update();
        return false;
    }
    if (keep) {
        m_pane.FreeImages();
        m_pane.Assign(pane);
        m_pane.FitToWindow(size());
        m_fromPane = true;
    }
    m_thumb = BuildThumbnail(pane.image(), size(), &m_size);
    update();
    return !m_thumb.isNull();
}

bool CImagePreview::SetImageFile(const std::filesystem::path& path, int page) {
    if (path.empty()) {
        Clear();
        return false;
    }
    // This pane lives for the call alone, which is enough because the thumbnail is built before it
    // goes.
    CImagePane loaded;
    if (loaded.LoadImageFile(path, page) != 0) {
        Clear();
        return false;
    }
    return SetImageFromPane(loaded, false);
}

bool CImagePreview::SetRasterImage(const RasterImage* image) {
    if (!image || image->IsEmpty()) {
        Clear();
        return false;
    }
    if (image->GetBitCount() == 1) {
        // The thumbnail counts ink as 0 bits.
        RasterImage shown;
        if (CopyImage(shown, *image) != kImageOk) return false;
        // Inverts a copy, since the caller's image is const.
        ops::Invert(shown);
        m_thumb = BuildThumbnail(shown, size(), &m_size);
    } else {
        m_thumb = BuildThumbnail(*image, size(), &m_size);
    }
    update();
    return !m_thumb.isNull();
}

bool CImagePreview::FindContentRect(platform::Rect& rect) const {
    if (!m_fromPane || !m_pane.HasImage()) {
        rect = {};
        return false;
    }
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function.
    return imaging::FindContentRect(m_pane.image(), m_size.reduction, rect);
}

void CImagePreview::SetShowInverted(bool inverted) {
    m_inverted = inverted;
    update();
}

QPoint CImagePreview::thumbnailOrigin() const {
    // A thumbnail 60 wide in a control 100 wide starts at x = 20.
    return {(width() - m_thumb.width()) / 2, (height() - m_thumb.height()) / 2};
}

void CImagePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    if (m_thumb.isNull()) return;
    QImage shown = m_thumb;
    // Inverting detaches this copy from m_thumb, so the stored thumbnail keeps its polarity and
    // the flag can be switched back.
    if (m_inverted) shown.invertPixels();
    p.drawImage(thumbnailOrigin(), shown);
}

}  // namespace imaging::ui
