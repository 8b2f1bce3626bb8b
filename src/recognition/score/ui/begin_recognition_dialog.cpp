/*
 * Lets the user collect, order and merge pages and then hands them to recognition. The model owns
 * the pages and the selection, and the list widget only mirrors it: actions change the model, and
 * refresh() rebuilds the rows and updates the buttons. Selection travels the other way, from the
 * widget through OnListSelChange into the model, and m_refreshing keeps a rebuild from being taken
 * for a user's selection. Closing the dialog by either route writes the options into the settings
 * blob.
 */
#include "recognition/score/ui/begin_recognition_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "framework/file_dialogs.h"
#include "framework/shell.h"
#include "imaging/ui/image_preview.h"
#include "imaging/ui/pdf_conversion_dialogs.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "recognition/score/ui/recog_options_dialog.h"

namespace recognition::score {

namespace {

constexpr std::uint32_t kPreviewTabStringId = 63030, kOptionsTabStringId = 63031, kSelectFolderStringId = 24621;
// The longest part name the score keeps (characters).
constexpr int kMaxPartNameLength = 64;

}  // namespace

CBeginRecognitionDlg::CBeginRecognitionDlg(CRecogFileList& target, platform::EnfDocumentSettings& blob, QWidget* parent)
    : QDialog(parent), m_target(target), m_blob(blob), m_model(imaging::ui::pdfConversionUi()) {
    setWindowTitle(tr("Begin Recognition"));
    setAcceptDrops(true);
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setMinimumWidth(220);
    left->addWidget(m_list, 1);
    auto* rowButtons = new QVBoxLayout;
    auto* add = new QPushButton(tr("&Add Files to List..."), this);
    m_remove = new QPushButton(tr("&Remove Files from List"), this);
    m_up = new QPushButton(tr("Move &Up"), this);
    m_down = new QPushButton(tr("Move &Down"), this);
    m_saveAs = new QPushButton(tr("&Save As..."), this);
    for (QPushButton* b : {add, m_remove, m_up, m_down, m_saveAs}) rowButtons->addWidget(b);
    rowButtons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addLayout(left, 1);
    listRow->addLayout(rowButtons);
    layout->addLayout(listRow, 1);

    auto* right = new QVBoxLayout;
    m_tabs = new QTabWidget(this);
    auto* previewPage = new QWidget(m_tabs);
    auto* previewLayout = new QVBoxLayout(previewPage);
    m_preview = new imaging::ui::CImagePreview(previewPage);
    m_preview->setMinimumSize(220, 280);
    previewLayout->addWidget(m_preview, 1);
    m_autoPreview = new QCheckBox(tr("Auto Pre&view"), previewPage);
    previewLayout->addWidget(m_autoPreview);
    m_options = new CRecogOptionsDlg(blob, m_tabs);
    m_options->setEmbedded();
    // The order of the two tabs matters: OnTabChange and OnListSelChange take index 0 to be the
    // preview.
    m_tabs->addTab(previewPage, platform::loadQString(kPreviewTabStringId));
    m_tabs->addTab(m_options, platform::loadQString(kOptionsTabStringId));
    // Chosen before currentChanged is connected, so OnTabChange does not run during construction.
    m_tabs->setCurrentIndex(1);
    right->addWidget(m_tabs, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The standard Ok button is relabelled but keeps its accept role, so a click still arrives as
    // accepted() and leads to accept().
    m_begin = buttons->button(QDialogButtonBox::Ok);
    m_begin->setText(tr("&Begin Recognition"));
    right->addWidget(buttons);
    layout->addLayout(right);

    // Ticked before toggled is connected, so OnListSelChange is not called while the dialog is
    // being built.
    m_autoPreview->setChecked(true);
    connect(add, &QPushButton::clicked, this, [this] { OnAddFiles(); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // refresh() silences the selection handler, so it is called by hand afterwards; otherwise
        // the preview could go on showing a page that has just been removed.
        m_model.RemoveSelected();
        refresh();
        OnListSelChange();
    });
    connect(m_up, &QPushButton::clicked, this, [this] {
        m_model.MoveUp();
        refresh();
    });
    connect(m_down, &QPushButton::clicked, this, [this] {
        m_model.MoveDown();
        refresh();
    });
    connect(m_saveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnListSelChange(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { preview(m_list->row(item)); });
    connect(m_autoPreview, &QCheckBox::toggled, this, [this] { OnListSelChange(); });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) { OnTabChange(tab); });
    // accept and reject are virtual, so these connections reach the overrides of this class
    // although they name QDialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    UpdateButtons();
}

CBeginRecognitionDlg::~CBeginRecognitionDlg() = default;

// Rebuilds the rows, then restores the model's selection and current row. The selection must hold
// only rows that rowTexts() supplies, since item() answers null for others.
void CBeginRecognitionDlg::refresh() {
    // clear() and setSelected() emit itemSelectionChanged. Without the flag the handler would
    // write a half-built selection into the model while it is being read here.
    m_refreshing = true;
    m_list->clear();
    m_list->addItems(m_model.rowTexts());
    for (int r : m_model.selection()) m_list->item(r)->setSelected(true);
    // NoUpdate moves the current row without touching the selection; the default would reduce a
    // multiple selection to this one row. OnTabChange previews the current row.
    if (!m_model.selection().empty()) m_list->setCurrentRow(*m_model.selection().begin(), QItemSelectionModel::NoUpdate);
    m_refreshing = false;
    UpdateButtons();
}

// The model alone decides what is possible, so this has to run after a change to its rows or its
// selection.
void CBeginRecognitionDlg::UpdateButtons() {
    const BeginRecognitionButtons b = m_model.buttons();
    m_remove->setEnabled(b.remove);
    m_up->setEnabled(b.moveUp);
    m_down->setEnabled(b.moveDown);
    m_saveAs->setEnabled(b.saveAs);
    m_begin->setEnabled(b.begin);
}

void CBeginRecognitionDlg::addFiles(const QStringList& paths) {
    m_model.AddImageFiles(paths);
    refresh();
}

void CBeginRecognitionDlg::addOpenImage(const QString& path, std::vector<imaging::RasterImage> pages) {
    m_model.AddOpenImage(path, std::move(pages));
    refresh();
}

// Asks for files, adds them, and remembers the filter and folder for the next time. Only this
// route updates those settings and the recent file list; dropped files go straight to addFiles.
void CBeginRecognitionDlg::OnAddFiles() {
    platform::ApplicationSettings& app = platform::programSettings().application;
    framework::FileDialogRequest r;
    r.filters = {QStringLiteral("Image Files (*.tif *.pdf *.bmp)"), QStringLiteral("All files (*)")};
    r.multiSelect = true;
    // Filter indexes count from 1, so a stored 0 is raised to the first filter.
    r.filterIndex = std::max(1, int(app.imageFrontEndOption()));
    // More pages are most likely beside the ones listed.
    r.folder = m_model.addFilesFolder(platform::programSettings().dirRecog);
    // With Shift and Control both held, the user picks the starting folder first. The beep comes
    // last in the condition, so it sounds only for that key combination, and its result must be
    // true as well.
    if (platform::keyboard().isDown(platform::ModifierKey::Shift) &&
        platform::keyboard().isDown(platform::ModifierKey::Control) && platform::beeper().beep(platform::BeepKind::Ok)) {
        const QString folder = QFileDialog::getExistingDirectory(this, platform::loadQString(kSelectFolderStringId));
        // Cancelling the folder choice keeps the folder the model proposed.
        if (!folder.isEmpty()) r.folder = folder;
    }
    const QStringList files = framework::fileDialogs().openFiles(r);
    // Leaving here on Cancel keeps the stored filter and folder as they were.
    if (files.isEmpty()) return;
    app.setImageFrontEndOption(std::uint8_t(r.filterIndex));
    platform::programSettings().dirRecog = QFileInfo(files.front()).absolutePath();
    addFiles(files);
    for (const QString& file : files) framework::shell().addToRecentFileList(file);
}

void CBeginRecognitionDlg::OnSaveAs() {
    framework::FileDialogRequest r;
    r.filters = {QStringLiteral("Tiff Uncompressed (*.tif)"), QStringLiteral("Tiff CCITT G4 (*.tif)")};
    r.filterIndex = 2;
    r.defaultExtension = QStringLiteral("TIF");
    const QString chosen = framework::fileDialogs().saveFile(r);
    if (chosen.isEmpty()) return;
    // Index 1 is the first filter, uncompressed; another index gives CCITT G4, the one preselected
    // above.
    const auto format = r.filterIndex == 1 ? imaging::io::kFormatPackedNone : imaging::io::kFormatPackedG4;
    // The preview stays empty after saving, because refresh() does not run the selection handler.
    // The next selection, double click or tab change fills it again.
    m_preview->Clear();
    // An empty optional means success. The recent list then gets the name from saveAsTarget(),
    // which need not be the text the user chose.
    if (const std::optional<SaveAsFailure> failure = m_model.SaveAs(chosen, format))
        platform::MessageBoxText(tr("The pages could not be saved as %1:\n%2.").arg(failure->file, failure->reason),
                                 platform::MessageIcon::Warning);
    else
        framework::shell().addToRecentFileList(BeginRecognitionModel::saveAsTarget(chosen));
    // Runs after a failure too, so the list shows whatever rows the model now holds.
    refresh();
}

void CBeginRecognitionDlg::preview(int row) {
    // The range is tested before rowEntry() is called. A row of -1 arrives when the list has no
    // current row, and a title row has no page to show.
    if (row < 0 || row >= m_model.rowCount() || m_model.rowEntry(row).isTitle()) {
        m_preview->Clear();
        return;
    }
    const RecognitionPage& entry = m_model.rowEntry(row);
    m_preview->SetImageFile(entry.path(), entry.page());
}

void CBeginRecognitionDlg::OnListSelChange() {
    if (m_refreshing) return;
    // The set puts the rows in ascending order, whatever order selectedItems() reports them in.
    std::set<int> rows;
    for (const QListWidgetItem* item : m_list->selectedItems()) rows.insert(m_list->row(item));
    m_model.setSelection(rows);
    // Only a single selected row is previewed, and only while the preview tab is in front. The
    // check box is also connected here, so clearing it empties the preview at once.
    if (m_tabs->currentIndex() == 0 && m_autoPreview->isChecked() && rows.size() == 1) preview(*rows.begin());
    else m_preview->Clear();
    UpdateButtons();
}

void CBeginRecognitionDlg::OnTabChange(int tab) {
    if (tab == 0 && m_list->count() > 0) preview(m_list->currentRow());
}

void CBeginRecognitionDlg::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop only if the drag was accepted here, so drags without URLs are refused.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CBeginRecognitionDlg::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    addFiles(files);
    event->acceptProposedAction();
}

void CBeginRecognitionDlg::storeOptions() {
    RecognitionSettings settings(m_blob);
    m_options->store();
    settings.setOption(kRecogAutoPreview, m_autoPreview->isChecked());
}

// Begin() asks for a part name through the callback if the program option is set. When it answers
// false the dialog stays open and the options are not yet stored.
void CBeginRecognitionDlg::accept() {
    const bool ask = platform::programSettings().application.option(kAskPartNameOption);
    if (!m_model.Begin(m_target, ask, [this](QString& name) { return askPartName(this, name); })) return;
    storeOptions();
    QDialog::accept();
}

// Escape and the window's close button arrive here as well. The options are kept even though the
// pages are dropped.
void CBeginRecognitionDlg::reject() {
    m_model.Cancel();
    storeOptions();
    QDialog::reject();
}

bool askPartName(QWidget* parent, QString& name) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Part Name"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QObject::tr("Part &Name"), &dialog);
    layout->addWidget(label);
    auto* edit = new QLineEdit(name.left(kMaxPartNameLength), &dialog);
    label->setBuddy(edit);
    edit->setMaxLength(kMaxPartNameLength);
    edit->setObjectName(QStringLiteral("partName"));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // On Cancel the caller's name is left untouched. On OK an empty text is accepted like another
    // name.
    if (dialog.exec() != QDialog::Accepted) return false;
    name = edit->text();
    return true;
}

}  // namespace recognition::score
