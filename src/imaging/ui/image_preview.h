// A small control that shows a reduced picture of one page image, centred: black-and-white pages
// by blocks whose darkness grows with their ink, so staff lines stay visible. Used by the dialogs
// that choose or describe page images.
#pragma once

#include <QImage>
#include <QWidget>
#include <filesystem>

#include "imaging/image_pane.h"
#include "imaging/preview_thumbnail.h"

namespace imaging::ui {

class CImagePreview : public QWidget {
    Q_OBJECT
public:
    explicit CImagePreview(QWidget* parent = nullptr);

    // Page `page` (1-based) of a file; an empty path or an unreadable page blanks the control.
    bool SetImageFile(const std::filesystem::path& path, int page);
    // The pane's page (display polarity); with `keep` the control keeps its own copy for
    // FindContentRect.
    bool SetImageFromPane(const CImagePane& pane, bool keep);
    // A page of the library's polarity (a 1 bit is black), or grey.
    bool SetRasterImage(const RasterImage* image);
    void Clear();
    // The printed content of the kept page, in thumbnail pixels.
    bool FindContentRect(platform::Rect& rect) const;
    void SetShowInverted(bool inverted);

    const QImage& thumbnail() const { return m_thumb; }
    const ThumbnailSize& thumbnailSize() const { return m_size; }
    QPoint thumbnailOrigin() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_thumb;
    ThumbnailSize m_size;
    CImagePane m_pane;
    bool m_fromPane = false;
    bool m_inverted = false;
};

}  // namespace imaging::ui
