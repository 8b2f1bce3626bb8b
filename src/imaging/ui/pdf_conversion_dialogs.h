// The two small windows of a PDF conversion: the question about a TIFF file that is already there
// (modal) and the "Please wait..." window shown, painted, while the interpreter runs.
#pragma once

#include <QPointer>
#include <memory>

#include "imaging/pdf/pdf_to_tiff.h"

class QDialog;

namespace imaging::ui {

class QtPdfConversionUi : public pdf::PdfConversionUi {
public:
    QtPdfConversionUi();
    ~QtPdfConversionUi() override;
    pdf::ExistingTiff askExistingTiff(const std::filesystem::path& tiff) override;
    void showProgress(const std::filesystem::path& pdf, const std::filesystem::path& tiff) override;
    void hideProgress() override;

private:
    QPointer<QDialog> m_progress;
};

// The conversion windows every PDF conversion of the program shows; null until installed.
pdf::PdfConversionUi* pdfConversionUi();
// Installs them (not owned; null removes them) and answers the previous ones.
pdf::PdfConversionUi* installPdfConversionUi(pdf::PdfConversionUi* ui);

}  // namespace imaging::ui
