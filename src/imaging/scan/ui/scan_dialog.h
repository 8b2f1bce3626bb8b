// The Scan dialog: settings, a low-resolution preview on which a crop frame is dragged, and the
// scan of one or more pages from the flatbed or the feeder. The work is the ScanDialogModel's;
// this is its face. The pages belong to the dialog until it ends with OK; then TakePages().
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "imaging/scan/scan_dialog_model.h"
#include "imaging/ui/image_preview.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSpinBox;

namespace imaging::scan::ui {

// The preview with the crop frame on it: the frame is drawn inverted over the thumbnail and
// dragged with the left button.
class CScanPreview : public imaging::ui::CImagePreview {
    Q_OBJECT
public:
    CScanPreview(CropFrame& crop, QWidget* parent = nullptr);
    void SetCropEnabled(bool on);
    // The thumbnail's own rectangle, in thumbnail pixels.
    platform::Rect thumbBounds() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    platform::Point toThumb(const QPoint& p) const;
    CropFrame& m_crop;
    bool m_enabled = false;
};

class CScanDlg : public QDialog {
    Q_OBJECT
public:
    CScanDlg(platform::scanner::ScanSource& source, const ScanDialogSettings& settings, AcquireOptions options,
             QWidget* parent = nullptr);

    ScanDialogModel& model() { return m_model; }
    std::vector<RasterImage> TakePages() { return m_model.TakePages(); }

    // The questions the dialog asks, replaceable (tests answer them without a window):
    // the advice (true: scan again at it), the next-page prompt (QDialog result of
    // CScanNextPageDlg) and a failed scan (true: retry).
    std::function<bool(int advice)> askAdvice;
    std::function<int(int pages)> askNextPage;
    std::function<bool()> askRetry;
    std::function<void(const QString&)> inform;

    void OnPreview();
    void OnScan();
    void OnDefault();

    CScanPreview* preview() const { return m_preview; }
    QLabel* statusLine() const { return m_status; }
    QLabel* resolutionLabel() const { return m_resolutionLabel; }
    QCheckBox* resolutionBox() const { return m_resolutionBox; }
    QCheckBox* croppingBox() const { return m_cropping; }
    QScrollBar* resolutionBar() const { return m_resolutionBar; }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void readControls();
    void showSettings();
    void updateLabels();
    void enableButtons(bool on);
    void setStatus(const QString& text);
    void showPreview();
    void applyCropping();
    void finish();

    platform::scanner::ScannerSession m_session;
    AcquireOptions m_options;
    ScanDialogModel m_model;
    bool m_previewPosted = false;

    CScanPreview* m_preview;
    QLabel* m_status;
    QPushButton *m_scan, *m_previewButton, *m_default, *m_cancel;
    QCheckBox *m_deskew, *m_previewOnOpen, *m_cropping, *m_invert, *m_overrideGrey, *m_resolutionBox, *m_multiple;
    QSpinBox* m_pages;
    QComboBox *m_pageSize, *m_source;
    QScrollBar *m_resolutionBar, *m_brightnessBar, *m_contrastBar, *m_thresholdBar;
    QLabel *m_resolutionLabel, *m_brightnessLabel, *m_contrastLabel, *m_thresholdLabel;
};

}  // namespace imaging::scan::ui
