// "Begin Recognition": the window over BeginRecognitionModel. A multi-select list of pages, the
// buttons that add, remove, order and merge them, and two tabs: a preview of the selected page
// and the recognition options. Files can be dropped on it.
#pragma once

#include <QDialog>

#include "platform/app_settings.h"
#include "recognition/score/begin_recognition.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace imaging::ui {
class CImagePreview;
}

namespace recognition::score {

class CRecogOptionsDlg;

class CBeginRecognitionDlg : public QDialog {
    Q_OBJECT
public:
    // `target` receives the pages on "Begin Recognition"; `blob` holds the recognition options.
    CBeginRecognitionDlg(CRecogFileList& target, platform::EnfDocumentSettings& blob, QWidget* parent = nullptr);
    ~CBeginRecognitionDlg() override;

    BeginRecognitionModel& model() { return m_model; }
    // Adds files as the file dialog or a drop does, and shows the new rows.
    void addFiles(const QStringList& paths);
    // Offers the pages of an image the user has open (see BeginRecognitionModel::AddOpenImage).
    void addOpenImage(const QString& path, std::vector<imaging::RasterImage> pages);

    void accept() override;
    void reject() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnAddFiles();
    void OnSaveAs();
    void OnListSelChange();
    void OnTabChange(int tab);
    void preview(int row);
    // The list widget from the model, its selection included.
    void refresh();
    void UpdateButtons();
    void storeOptions();

    CRecogFileList& m_target;
    platform::EnfDocumentSettings& m_blob;
    BeginRecognitionModel m_model;
    QListWidget* m_list;
    QPushButton* m_remove;
    QPushButton* m_up;
    QPushButton* m_down;
    QPushButton* m_saveAs;
    QPushButton* m_begin;
    QCheckBox* m_autoPreview;
    QTabWidget* m_tabs;
    imaging::ui::CImagePreview* m_preview;
    CRecogOptionsDlg* m_options;
    bool m_refreshing = false;
};

// The Part Name question: the name of the new score part, at most 64 characters; false on Cancel.
bool askPartName(QWidget* parent, QString& name);

}  // namespace recognition::score
