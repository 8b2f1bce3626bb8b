// The Associate Image Files dialog: the score's pages with their images on the left, image pages
// loaded from files on the right, Associate to pair the two selected lines, and a preview of the
// selected image page.
#pragma once

#include <QDialog>

#include "view/image_associations.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace imaging::ui {

class CImagePreview;

class CAssociateImagesDlg : public QDialog {
    Q_OBJECT
public:
    CAssociateImagesDlg(view::AssociateImagesModel& model, QWidget* parent = nullptr);

    // Load Image: adds the pages of the files.
    void AddImageFiles(const QStringList& paths);
    void OnAssociate();
    QTreeWidget* scoreList() const { return m_score; }
    QListWidget* imageList() const { return m_images; }
    CImagePreview* preview() const { return m_preview; }
    QCheckBox* previewBox() const { return m_previewBox; }
    QPushButton* associateButton() const { return m_associate; }

protected:
    // The arrow from beside the Associate button up over it.
    void paintEvent(QPaintEvent* e) override;

private:
    void fillScoreRow(int row);
    void fillImageList(int select);
    void refreshPreview();
    void onLoadImage();
    void finish(bool ok);

    view::AssociateImagesModel& m_model;
    QTreeWidget* m_score;
    QListWidget* m_images;
    CImagePreview* m_preview;
    QCheckBox* m_previewBox;
    QPushButton* m_associate;
};

// Runs the dialog modally over the main window.
class QtAssociateImagesUi : public view::AssociateImagesUi {
public:
    bool run(view::AssociateImagesModel& model) override;
};

}  // namespace imaging::ui
