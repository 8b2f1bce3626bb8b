// The small dialogs around recognition and the image editor, as windows over the values of
// recognition_reports.h: Rotate, Thresholding, Image Info, Image Resolution Correction, Error
// Report and System Report; and the image document's dialogs made of them.
#pragma once

#include <QDialog>
#include <QString>

#include "imaging/io/tiff_file.h"
#include "imaging/ui/image_doc.h"
#include "recognition/score/recognition_reports.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSlider;

namespace framework {
class RangeField;
}

namespace imaging {
class RasterImage;
namespace ui {
class CImagePreview;
}
}  // namespace imaging

namespace recognition::score {

// "Rotate": an angle in degrees (any number) and Clip or Expand.
class CRotateDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRotateDlg(QWidget* parent = nullptr);
    RotateChoice m_choice;
    // Shows the choice; after OK it holds what the user set.
    int exec() override;
    // Refuses an angle that is no number (the field is marked and keeps the focus).
    void accept() override;

private:
    QLineEdit* m_angle;
    QRadioButton* m_clip;
    QRadioButton* m_expand;
};

// "Thresholding": the grey level below which a grey page turns black. Preview ends the dialog
// with the slider's value and where the window stood, so that the caller can show the result
// and open it again at the same place.
class CThresholdDlg : public QDialog {
    Q_OBJECT
public:
    // `state` lives with the caller across Previews.
    explicit CThresholdDlg(ThresholdState& state, QWidget* parent = nullptr);
    ThresholdAnswer run();

private:
    ThresholdState& m_state;
    QSlider* m_slider;
};
// Runs the Thresholding dialog once over `state`.
ThresholdAnswer runThresholdDialog(ThresholdState& state, QWidget* parent = nullptr);
// The TIFF loader's question for a grey page: the Thresholding dialog offering the suggested
// level; Cancel or Preview keep the suggestion.
imaging::io::AskThresholdFn thresholdDialogLoaderHook();

// "Image Info": a page's preview, file, bit depth, size and resolution in the unit the user picks
// (remembered in the image document's settings).
class CImageInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CImageInfoDlg(QWidget* parent = nullptr);
    // The page shown (not owned; it must outlive the dialog).
    void SetImage(const imaging::RasterImage* image);
    void SetFileInfo(const QString& path, int page);
    // The bit depth to show instead of the image's (a grey page shown thresholded); 0: the image's.
    int m_nBitsPerPixel = 0;
    int exec() override;
    void accept() override;
    // The unit the fields are in now.
    InfoUnit unit() const;
    void setUnit(InfoUnit unit);

private:
    void UpdateFields();

    const imaging::RasterImage* m_pImage = nullptr;
    imaging::ui::CImagePreview* m_preview;
    QLabel* m_title;
    QLabel* m_page;
    QLabel* m_type;
    QLabel* m_folder;
    QLabel* m_bits;
    QLabel* m_width;
    QLabel* m_height;
    QLabel* m_xRes;
    QLabel* m_yRes;
    QLabel* m_sizeUnits[2];
    QLabel* m_resUnits[2];
    QButtonGroup* m_units;
};

// "Image Resolution Correction": a page's horizontal and vertical resolution in dpi. Typing the
// horizontal value sets the vertical one too; the vertical can then be changed by itself.
class CResolutionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CResolutionDlg(QWidget* parent = nullptr);
    QString m_strFile;
    int m_nPage = 0;
    int m_nHorzDpi = 0;
    int m_nVertDpi = 0;
    int exec() override;
    void accept() override;

private:
    QLabel* m_file;
    QLabel* m_page;
    framework::RangeField* m_horz;
    framework::RangeField* m_vert;
};
// The question for a page whose stored resolution is implausible, on the calling (UI) thread: true
// with both values set after OK.
bool askPageResolution(const QString& file, int page, int& xDpi, int& yDpi, QWidget* parent = nullptr);

// "Error Report": the entries of the imaging error stack after a failed acquisition.
class CErrorReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CErrorReportDlg(int count, QWidget* parent = nullptr);
    // Sounds the error beep and runs the dialog.
    int DoModal();
    QString reportText() const;

private:
    QPlainTextEdit* m_list;
};
// Shows the report of `count` entries; 0 shows nothing and answers 0, else 1.
int ShowErrorReport(int count, QWidget* parent = nullptr);

// "System Report": how the recognised pages were divided into systems, and where to go on.
class CSystemReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSystemReportDlg(const SystemReportCounts& counts, QWidget* parent = nullptr);
    // The button that ended it (Cancel for Escape or the close box).
    SystemReportChoice DoModal();
    // Read from the check box only when the dialog ended with Open ENF file.
    bool m_bDontShowAgain = false;

private:
    QCheckBox* m_dontShow;
};

// The image document's Rotate, Thresholding and Image Info dialogs. A Thresholding dialog that
// ended with Preview reopens where it stood; one asked afresh opens at its own place.
class RecognitionImageDocUi : public imaging::ui::ImageDocUi {
public:
    bool askRotation(double& angleDeg, int& mode) override;
    int askThreshold(int& threshold) override;
    void showImageInfo(const imaging::RasterImage& page, int bitCount, const QString& path, int pageNumber) override;

private:
    ThresholdState m_threshold;
};

}  // namespace recognition::score
