/*
 * Shows a modal dialog that pairs score pages with image pages held in a model it references but
 * does not own. Line numbers in the two lists double as indexes into the model's scorePages and
 * imagePages, so both lists have to be refilled from the model in its own order. Pairing goes
 * straight to the model when Associate is pressed, and the affected lines are then read back from
 * it. Any change of the selected image line or of the Preview box leads to refreshPreview. OK and
 * Cancel differ in the dialog result and in whether the Preview box is stored in the program
 * settings.
 */
#include "imaging/ui/associate_images_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

#include "framework/file_dialogs.h"
#include "imaging/ui/image_preview.h"
#include "imaging/ui/pdf_conversion_dialogs.h"
#include "platform/app_settings.h"
#include "platform/strings.h"

namespace imaging::ui {

namespace {

constexpr std::uint32_t kEnfColumnId = 66, kImageColumnId = 68, kLoadCaptionId = 25;
constexpr std::uint8_t kAutoPreviewBit = 0x1;
// The recognition options byte of the document settings.
constexpr std::size_t kRecognitionOptionsOffset = 42;  // its low byte

QString imageLine(const view::ImageAssocItem& item) { return view::AssociatedImageText(item); }

}  // namespace

// The signals are connected last, so ticking the box and selecting the first score line here do
// not yet run refreshPreview.
CAssociateImagesDlg::CAssociateImagesDlg(view::AssociateImagesModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_score(new QTreeWidget(this)), m_images(new QListWidget(this)),
      m_preview(new CImagePreview(this)), m_previewBox(new QCheckBox(tr("&Preview"), this)),
      m_associate(new QPushButton(tr("&Associate"), this)) {
    setWindowTitle(tr("Associate Image Files"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Select ENF page to associate:"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Select image page to associate:"), this), 0, 2);
    m_score->setColumnCount(2);
    m_score->setHeaderLabels({platform::loadQString(kEnfColumnId), platform::loadQString(kImageColumnId)});
    m_score->setRootIsDecorated(false);
    m_score->header()->resizeSection(0, 80);
    // Spans grid rows 1 to 3, so the score list stands as tall as the image list, preview and
    // Preview box together.
    grid->addWidget(m_score, 1, 0, 3, 1);
    auto* load = new QPushButton(tr("&Load Image ->"), this);
    grid->addWidget(m_associate, 1, 1);
    grid->addWidget(load, 2, 1);
    grid->addWidget(m_images, 1, 2);
    m_preview->setMinimumSize(100, 120);
    grid->addWidget(m_preview, 2, 2);
    grid->addWidget(m_previewBox, 3, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 4, 0, 1, 3);
    m_previewBox->setChecked(platform::programSettings().enfDocument.u8(kRecognitionOptionsOffset) & kAutoPreviewBit);
    // Each new item is appended as the last top-level item, so item number and page index agree;
    // fillScoreRow finds its line by that number.
    for (int row = 0; row < int(m_model.scorePages().size()); ++row) {
        new QTreeWidgetItem(m_score);
        fillScoreRow(row);
    }
    if (m_score->topLevelItemCount() > 0) m_score->setCurrentItem(m_score->topLevelItem(0));
    connect(m_associate, &QPushButton::clicked, this, &CAssociateImagesDlg::OnAssociate);
    connect(load, &QPushButton::clicked, this, &CAssociateImagesDlg::onLoadImage);
    connect(m_images, &QListWidget::currentRowChanged, this, [this] { refreshPreview(); });
    connect(m_previewBox, &QCheckBox::toggled, this, [this] { refreshPreview(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { finish(true); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { finish(false); });
}

// Draws on the dialog itself; child widgets paint on top of it, which is what hides the part of
// the line behind the button.
void CAssociateImagesDlg::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    // From beside the button at its mid-height to its centre line, then up past its top to a head
    // of ten rows; the button covers the part that runs through it.
    constexpr int kStartBesidePx = 6, kAboveTopPx = 20, kHeadRows = 10;
    // geometry() is in the dialog's coordinates, the same ones the painter uses, so no mapping is
    // needed. A button whose top is at 100 puts the tip at 80, and the head widens from 1 pixel
    // there to 19 pixels at 89.
    const QRect b = m_associate->geometry();
    const int cx = b.center().x(), my = b.center().y(), tip = b.top() - kAboveTopPx;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawLine(b.right() + kStartBesidePx, my, cx, my);
    p.drawLine(cx, my, cx, tip);
    for (int k = 0; k < kHeadRows; ++k) p.drawLine(cx - k, tip + k, cx + k, tip + k);
}

// Needs a row that exists both in the model and in the list; neither is checked here.
void CAssociateImagesDlg::fillScoreRow(int row) {
    const view::ImageAssocItem& item = m_model.scorePages()[std::size_t(row)];
    QTreeWidgetItem* line = m_score->topLevelItem(row);
    line->setText(0, view::ScorePageLabel(item, m_model.scoreParts()));
    line->setText(1, view::AssociatedImageText(item));
}

// Rebuilds the right-hand list from the model. A `select` outside the list leaves no line selected
// and so sends no row signal; the refresh at the end clears the preview in that case.
void CAssociateImagesDlg::fillImageList(int select) {
    m_images->clear();
    for (const view::ImageAssocItem& item : m_model.imagePages()) m_images->addItem(imageLine(item));
    if (select >= 0 && select < m_images->count()) m_images->setCurrentRow(select);
    refreshPreview();
}

void CAssociateImagesDlg::AddImageFiles(const QStringList& paths) {
    const int first = int(m_model.imagePages().size());
    for (const QString& path : paths) m_model.AddImageFile(path, pdfConversionUi());
    fillImageList(first);
}

void CAssociateImagesDlg::onLoadImage() {
    framework::FileDialogRequest request;
    request.caption = platform::loadQString(kLoadCaptionId);
    request.filters << QStringLiteral("Image Files (*.tif *.pdf *.bmp)") << QStringLiteral("All files (*)");
    request.multiSelect = true;
    AddImageFiles(framework::fileDialogs().openFiles(request));
}

void CAssociateImagesDlg::OnAssociate() {
    // Without a selected line the row is -1, and the model is left to refuse it by answering
    // false.
    const int scoreRow = m_score->currentItem() ? m_score->indexOfTopLevelItem(m_score->currentItem()) : -1;
    // Both start at the current lines, so a selection stays put if the model does not move it on.
    int nextScore = scoreRow, nextImage = m_images->currentRow();
    if (m_model.Associate(scoreRow, m_images->currentRow(), &nextScore, &nextImage)) {
        fillScoreRow(scoreRow);
        m_score->setCurrentItem(m_score->topLevelItem(nextScore));
        fillImageList(nextImage);
    }
}

void CAssociateImagesDlg::refreshPreview() {
    const int row = m_images->currentRow();
    // Checks the row against the model as well as the list, since the item is then read from the
    // model by that index.
    if (row < 0 || row >= int(m_model.imagePages().size()) || !m_previewBox->isChecked()) {
        m_preview->Clear();
        return;
    }
    const view::ImageAssocItem& item = m_model.imagePages()[std::size_t(row)];
    if (item.imagePageCount == 0) m_preview->Clear();
    else m_preview->SetImageFile(item.imagePath.toStdString(), item.imagePage);
}

// Writes the setting on OK only; the model is not touched on either path.
void CAssociateImagesDlg::finish(bool ok) {
    if (ok) {
        auto& settings = platform::programSettings().enfDocument;
        std::uint8_t options = settings.u8(kRecognitionOptionsOffset);
        // Changes the one bit and keeps the other seven: 0x2A becomes 0x2B when ticked, and 0x2B
        // becomes 0x2A when not.
        options = m_previewBox->isChecked() ? std::uint8_t(options | kAutoPreviewBit) : std::uint8_t(options & ~kAutoPreviewBit);
        settings.setU8(kRecognitionOptionsOffset, options);
        accept();
    } else {
        reject();
    }
}

bool QtAssociateImagesUi::run(view::AssociateImagesModel& model) {
    // The dialog keeps a reference to the model, which has to live until exec() returns.
    CAssociateImagesDlg dialog(model, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace imaging::ui
