/*
 * Builds the scan dialog and drives ScanDialogModel from it. The settings live both in the model
 * and in the controls: showSettings copies them to the controls, readControls copies them back
 * before a preview or a scan and when a bar moves. The preview widget draws and edits the crop
 * frame owned by the model, in thumbnail pixels. A flatbed sequence can span several presses of
 * Scan; between them the model keeps the pages, until finish accepts the dialog or reject drops
 * them.
 */
#include "imaging/scan/ui/scan_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include "imaging/image_pane.h"
#include "imaging/scan/ui/scan_flow_dialogs.h"

namespace imaging::scan::ui {

namespace sc = platform::scanner;

// Mouse tracking delivers moves with no button held, which the cursor change over the crop handles
// depends on.
CScanPreview::CScanPreview(CropFrame& crop, QWidget* parent) : CImagePreview(parent), m_crop(crop) {
    setMouseTracking(true);
}

void CScanPreview::SetCropEnabled(bool on) {
    m_enabled = on;
    update();
}

platform::Rect CScanPreview::thumbBounds() const { return {0, 0, thumbnail().width(), thumbnail().height()}; }

// The crop frame counts from the thumbnail's corner, not the widget's: with the thumbnail at (10,
// 20), a click at (35, 50) becomes (25, 30). A point left of or above the thumbnail comes out
// negative, so the bounds are passed along with it.
platform::Point CScanPreview::toThumb(const QPoint& p) const {
    const QPoint origin = thumbnailOrigin();
    return {p.x() - origin.x(), p.y() - origin.y()};
}

void CScanPreview::paintEvent(QPaintEvent* e) {
    CImagePreview::paintEvent(e);
    const platform::Rect& r = m_crop.rect();
    if (thumbnail().isNull() || r.isEmpty()) return;
    QPainter p(this);
    // Inverted, so the frame shows on black and on white alike.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // XOR with white turns a channel value v into 255 - v, so 200 is drawn as 55; another pen
    // colour would not invert fully.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)).translated(thumbnailOrigin()));
}

void CScanPreview::mousePressEvent(QMouseEvent* e) {
    if (!m_enabled || thumbnail().isNull() || e->button() != Qt::LeftButton) return;
    m_crop.Press(toThumb(e->position().toPoint()), thumbBounds());
    update();
}

void CScanPreview::mouseMoveEvent(QMouseEvent* e) {
    if (!m_enabled || thumbnail().isNull()) {
        unsetCursor();
        return;
    }
    const platform::Point p = toThumb(e->position().toPoint());
    // Drag returns false when no button press started one, and the move then only picks the hover
    // cursor.
    if (m_crop.Drag(p, thumbBounds())) {
        update();
        return;
    }
    // Indexed by CropCursor, so the order must match that enum: cross, west-east, north-south,
    // then the two diagonals.
    static const Qt::CursorShape shapes[] = {Qt::CrossCursor, Qt::SizeHorCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor,
                                             Qt::SizeBDiagCursor};
    setCursor(shapes[int(CursorForHandles(HitTestCropHandles(m_crop.rect(), p, thumbBounds())))]);
}

// Ends the drag without looking at m_enabled, so a frame cannot stay grabbed if the preview was
// disabled during the drag.
void CScanPreview::mouseReleaseEvent(QMouseEvent*) { m_crop.Release(); }

namespace {

QScrollBar* makeBar(QWidget* parent, int min, int max, int page) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setRange(min, max);
    bar->setPageStep(page);
    bar->setMinimumWidth(160);
    return bar;
}

ScrollAction actionOf(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: return ScrollAction::LineLeft;
        case QAbstractSlider::SliderSingleStepAdd: return ScrollAction::LineRight;
        case QAbstractSlider::SliderPageStepSub: return ScrollAction::PageLeft;
        case QAbstractSlider::SliderPageStepAdd: return ScrollAction::PageRight;
        case QAbstractSlider::SliderToMinimum: return ScrollAction::ToLeft;
        case QAbstractSlider::SliderToMaximum: return ScrollAction::ToRight;
        case QAbstractSlider::SliderMove: return ScrollAction::Thumb;
        default: return ScrollAction::End;
    }
}

}  // namespace

// The preview widget keeps a reference to the model's crop frame, so a drag changes the model
// directly, with no copying back. Signals are connected before showSettings runs, which lets the
// first check states go through the same handlers as later clicks.
CScanDlg::CScanDlg(sc::ScanSource& source, const ScanDialogSettings& settings, AcquireOptions options, QWidget* parent)
    : QDialog(parent), m_session(source), m_options(std::move(options)), m_model(settings) {
    setWindowTitle(tr("Scan"));
    auto* grid = new QGridLayout(this);
    m_preview = new CScanPreview(m_model.crop(), this);
    m_preview->setFixedSize(220, 300);
    grid->addWidget(m_preview, 0, 0, 14, 1);

    int row = 0;
    auto* buttons = new QHBoxLayout;
    m_scan = new QPushButton(tr("&Scan"), this);
    m_previewButton = new QPushButton(tr("&Preview"), this);
    m_default = new QPushButton(tr("&Default"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    for (QPushButton* b : {m_scan, m_previewButton, m_default, m_cancel}) buttons->addWidget(b);
    m_scan->setDefault(true);
    grid->addLayout(buttons, row++, 1, 1, 3);

    m_pageSize = new QComboBox(this);
    for (const ScanPageSize& size : kScanPageSizes) m_pageSize->addItem(QString::fromLatin1(size.name).trimmed());
    m_source = new QComboBox(this);
    m_source->addItems({tr("Manual"), tr("Automatic")});
    grid->addWidget(new QLabel(tr("Page size:"), this), row, 1);
    grid->addWidget(m_pageSize, row++, 2, 1, 2);
    grid->addWidget(new QLabel(tr("Source:"), this), row, 1);
    grid->addWidget(m_source, row++, 2, 1, 2);

    const auto addBar = [&](const QString& caption, QScrollBar* bar, QLabel*& label) {
        label = new QLabel(this);
        label->setMinimumWidth(60);
        grid->addWidget(new QLabel(caption, this), row, 1);
        grid->addWidget(bar, row, 2);
        grid->addWidget(label, row++, 3);
    };
    m_resolutionBar = makeBar(this, kMinScanDpi, kMaxScanDpi, 25);
    m_brightnessBar = makeBar(this, -100, 100, 10);
    m_contrastBar = makeBar(this, -100, 100, 10);
    m_thresholdBar = makeBar(this, 0, 255, 13);
    addBar(tr("Resolution:"), m_resolutionBar, m_resolutionLabel);
    addBar(tr("Brightness:"), m_brightnessBar, m_brightnessLabel);
    addBar(tr("Contrast:"), m_contrastBar, m_contrastLabel);
    addBar(tr("Threshold:"), m_thresholdBar, m_thresholdLabel);

    m_deskew = new QCheckBox(tr("&Deskew"), this);
    m_previewOnOpen = new QCheckBox(tr("&Preview"), this);
    m_cropping = new QCheckBox(tr("&Cropping"), this);
    m_invert = new QCheckBox(tr("&Invert Image"), this);
    m_overrideGrey = new QCheckBox(tr("Override &Grey"), this);
    m_resolutionBox = new QCheckBox(tr("&Resolution"), this);
    m_multiple = new QCheckBox(tr("Multiple"), this);
    auto* checks = new QGridLayout;
    QCheckBox* order[] = {m_deskew, m_previewOnOpen, m_cropping, m_invert, m_overrideGrey, m_resolutionBox};
    // Two checks to a row: m_invert, at index 3, lands in row 1, column 1.
    for (int i = 0; i < 6; ++i) checks->addWidget(order[i], i / 2, i % 2);
    grid->addLayout(checks, row++, 1, 1, 3);
    auto* pagesRow = new QHBoxLayout;
    m_pages = new QSpinBox(this);
    m_pages->setRange(1, kMaxScanPages);
    pagesRow->addWidget(new QLabel(tr("Pages:"), this));
    pagesRow->addWidget(m_pages);
    pagesRow->addWidget(m_multiple);
    pagesRow->addStretch();
    grid->addLayout(pagesRow, row++, 1, 1, 3);
    m_status = new QLabel(this);
    m_status->setFrameShape(QFrame::Panel);
    m_status->setFrameShadow(QFrame::Sunken);
    grid->addWidget(m_status, 14, 0, 1, 4);
    // Row is 9 by now, an empty grid row that takes up the spare height and keeps the controls
    // together at the top. The preview spans rows 0 to 13, which is why the status line sits in
    // row 14.
    grid->setRowStretch(row, 1);

    const std::pair<QScrollBar*, ScanBar> bars[] = {{m_resolutionBar, ScanBar::Resolution},
                                                    {m_brightnessBar, ScanBar::Brightness},
                                                    {m_contrastBar, ScanBar::Contrast},
                                                    {m_thresholdBar, ScanBar::Threshold}};
    for (const auto& entry : bars) {
        QScrollBar* bar = entry.first;
        const ScanBar which = entry.second;
        // Qt emits actionTriggered after moving the slider position but before changing the value.
        // So value() is still the old setting, sliderPosition() is where the thumb was dragged,
        // and setting the position here replaces Qt's own step with the one from ScrollValue.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, which](int action) {
            const int from = bar->value();
            bar->setSliderPosition(ScrollValue(which, from, actionOf(action), bar->sliderPosition()));
        });
        connect(bar, &QAbstractSlider::valueChanged, this, [this] {
            readControls();
            updateLabels();
        });
    }
    connect(m_scan, &QPushButton::clicked, this, &CScanDlg::OnScan);
    connect(m_previewButton, &QPushButton::clicked, this, &CScanDlg::OnPreview);
    connect(m_default, &QPushButton::clicked, this, &CScanDlg::OnDefault);
    connect(m_cancel, &QPushButton::clicked, this, &CScanDlg::reject);
    // Also fires when code calls setChecked, but only if the state really changes; showSettings
    // therefore sets the enabled state itself as well.
    connect(m_overrideGrey, &QCheckBox::toggled, this, [this](bool on) {
        m_thresholdBar->setEnabled(on);
        m_thresholdLabel->setEnabled(on);
    });
    connect(m_multiple, &QCheckBox::toggled, this, [this](bool on) { m_pages->setEnabled(!on); });
    connect(m_invert, &QCheckBox::toggled, m_preview, &CScanPreview::SetShowInverted);
    // The model must know the new state first, since shownPreview chooses between the raw and the
    // deskewed image by this setting.
    connect(m_deskew, &QCheckBox::toggled, this, [this](bool on) {
        m_model.settings().deskew = on;
        if (m_model.previewValid()) showPreview();
    });
    connect(m_cropping, &QCheckBox::toggled, this, [this] { applyCropping(); });
    // Moving the bar fires valueChanged and so readControls, which leaves the model's resolution
    // alone while advice is in use. The bar is locked for that time, as it shows the advised value
    // and not the user's.
    connect(m_resolutionBox, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetUseAdvice(on);
        m_resolutionBar->setValue(m_model.resolution());
        m_resolutionBar->setEnabled(!m_model.usingAdvice());
        updateLabels();
    });

    showSettings();
    // Cropping and Resolution keep their stored ticks but stay disabled until a preview gives them
    // a page to work on.
    m_cropping->setEnabled(false);
    m_resolutionBox->setChecked(m_model.settings().advisedResolution);
    m_resolutionBox->setEnabled(false);

    // OnScan and OnPreview put their questions and messages through these callables. True here
    // means Reset; closing the box in another way counts as Ignore and keeps the page.
    askAdvice = [this](int advice) {
        QMessageBox box(QMessageBox::Question, tr("Scanning"),
                        tr("This music should be scanned at %1 dpi. Reset the resolution and scan the page again?")
                            .arg(advice),
                        QMessageBox::NoButton, this);
        QPushButton* reset = box.addButton(tr("Reset"), QMessageBox::YesRole);
        box.addButton(tr("Ignore"), QMessageBox::NoRole);
        box.exec();
        return box.clickedButton() == reset;
    };
    askNextPage = [this](int pages) { return CScanNextPageDlg(pages, this).exec(); };
    askRetry = [this] {
        const QString text = QString::fromStdString(m_session.ErrorText(tr("Scanner not ready.").toStdString()));
        return QMessageBox::warning(this, tr("Scan"), text, QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry;
    };
    inform = [this](const QString& text) { QMessageBox::information(this, tr("Scan"), text); };
}

void CScanDlg::showSettings() {
    const ScanDialogSettings& s = m_model.settings();
    // Without the blockers the first setValue would run readControls, and the old positions of the
    // bars not yet filled would overwrite the very settings being shown, since s refers to the
    // model's own.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_resolutionBar), QSignalBlocker(m_brightnessBar),
                                       QSignalBlocker(m_contrastBar), QSignalBlocker(m_thresholdBar)};
    m_deskew->setChecked(s.deskew);
    m_previewOnOpen->setChecked(s.previewOnOpen);
    m_cropping->setChecked(s.cropping);
    m_invert->setChecked(s.invert);
    m_overrideGrey->setChecked(s.overrideGrey);
    m_multiple->setChecked(s.multiple);
    m_pages->setValue(m_model.pagesAsked());
    m_pages->setEnabled(!s.multiple);
    m_pageSize->setCurrentIndex(m_model.pageSize());
    m_source->setCurrentIndex(s.source);
    m_resolutionBar->setValue(m_model.resolution());
    m_brightnessBar->setValue(s.brightness);
    m_contrastBar->setValue(s.contrast);
    m_thresholdBar->setValue(s.threshold);
    // Set by hand because toggled is not emitted when the check already had this state, as with a
    // fresh box and overrideGrey false.
    m_thresholdBar->setEnabled(s.overrideGrey);
    m_thresholdLabel->setEnabled(s.overrideGrey);
    updateLabels();
}

void CScanDlg::updateLabels() {
    m_resolutionLabel->setText(QString::fromStdString(ResolutionLabel(m_resolutionBar->value())));
    m_brightnessLabel->setText(QString::fromStdString(PercentLabel(m_brightnessBar->value())));
    m_contrastLabel->setText(QString::fromStdString(PercentLabel(m_contrastBar->value())));
    m_thresholdLabel->setText(QString::fromStdString(PercentLabel(ThresholdPercent(m_thresholdBar->value()))));
}

void CScanDlg::readControls() {
    ScanDialogSettings& s = m_model.settings();
    s.deskew = m_deskew->isChecked();
    s.previewOnOpen = m_previewOnOpen->isChecked();
    s.cropping = m_cropping->isChecked();
    s.invert = m_invert->isChecked();
    s.overrideGrey = m_overrideGrey->isChecked();
    s.multiple = m_multiple->isChecked();
    s.brightness = m_brightnessBar->value();
    s.contrast = m_contrastBar->value();
    s.threshold = m_thresholdBar->value();
    s.source = m_source->currentIndex() == 1 ? kScanSourceFeeder : kScanSourceFlatbed;
    m_model.SetPageSize(m_pageSize->currentIndex());
    // While advice is in use the bar shows the advised resolution; passing it to SetResolution
    // would treat it as one chosen by the user.
    if (!m_model.usingAdvice()) m_model.SetResolution(m_resolutionBar->value());
}

void CScanDlg::enableButtons(bool on) {
    for (QPushButton* b : {m_scan, m_previewButton, m_cancel}) b->setEnabled(on);
    // A page sequence keeps its defaults and source until it ends.
    m_default->setEnabled(on && !m_model.sequenceUnderWay());
    m_source->setEnabled(on && !m_model.sequenceUnderWay());
}

void CScanDlg::setStatus(const QString& text) {
    m_status->setText(text);
    // Paints at once; a plain update would wait for the event loop, and the callers start scanning
    // right after setting the text.
    m_status->repaint();
}

void CScanDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The flag limits the automatic preview to the first show, as a dialog hidden and shown again
    // gets another event. The zero timer runs it from the event loop, after this handler has
    // returned.
    if (!m_previewPosted && m_model.settings().previewOnOpen) {
        m_previewPosted = true;
        QTimer::singleShot(0, this, &CScanDlg::OnPreview);
    }
}

void CScanDlg::showPreview() {
    CImagePane pane;
    RasterImage copy;
    // The pane takes over the image it is given, so it gets a copy and the model keeps its own for
    // the next Deskew toggle.
    if (CopyImage(copy, m_model.shownPreview()) == kImageOk && pane.TakeImage(std::move(copy)) == 0)
        m_preview->SetImageFromPane(pane, true);
    // Read after the image is set, because the crop frame is converted to inches by the size the
    // thumbnail really has.
    m_model.SetThumbnail(m_preview->thumbnailSize());
    m_preview->SetCropEnabled(true);
}

void CScanDlg::applyCropping() {
    m_model.settings().cropping = m_cropping->isChecked();
    // A frame dragged by hand is dropped too. With Cropping off the frame stays empty, which
    // stands for the whole page; with it on, the content found on the preview becomes the new
    // frame.
    m_model.crop().Clear();
    if (m_model.previewValid() && m_cropping->isChecked()) {
        platform::Rect content;
        if (m_preview->FindContentRect(content)) m_model.crop().set(content);
    }
    m_preview->update();
}

void CScanDlg::OnPreview() {
    readControls();
    m_preview->Clear();
    m_preview->SetCropEnabled(false);
    setStatus(tr(" Prescanning image ..."));
    enableButtons(false);
    const bool ok = m_model.Preview(m_session, m_options);
    setStatus({});
    enableButtons(true);
    if (!ok) {
        // A cancelled preview needs no message, since the user stopped it.
        if (m_model.lastStatus() != sc::ScanStatus::Cancelled)
            inform(QString::fromStdString(m_session.ErrorText(tr("Scanner not ready.").toStdString())));
        return;
    }
    showPreview();
    const bool advice = m_model.adviceAvailable();
    // With 350 stored and 300 advised the box becomes available and, if ticked, the bar goes to
    // 300 and locks. With 350 advised as well there is nothing to follow, so the tick is removed
    // and the bar stays free.
    m_resolutionBox->setEnabled(advice);
    if (!advice) m_resolutionBox->setChecked(false);
    m_resolutionBar->setValue(m_model.resolution());
    m_resolutionBar->setEnabled(!m_model.usingAdvice());
    m_cropping->setEnabled(true);
    // Comes last because it searches the thumbnail that showPreview has just put up.
    applyCropping();
}

// The feeder is read in one call and the dialog then closes. On the flatbed a pass of the loop
// takes one page, and the loop repeats only to scan the same page again, after advice or a retry.
// When more pages are due the method returns with the sequence still open, and the next press of
// Scan carries it on.
void CScanDlg::OnScan() {
    readControls();
    m_model.SetPagesAsked(m_pages->value());
    if (m_model.settings().source == kScanSourceFeeder) {
        enableButtons(false);
        setStatus(tr(" Scanning images from automatic document feeder ..."));
        const bool ok = m_model.ScanFeeder(m_session, m_options);
        setStatus({});
        enableButtons(true);
        if (!ok) {
            if (m_model.lastStatus() != sc::ScanStatus::Cancelled)
                inform(QString::fromStdString(m_session.ErrorText(tr("Scanner not ready in multipage mode.").toStdString())));
            return;
        }
        finish();
        return;
    }
    for (;;) {
        enableButtons(false);
        m_default->setEnabled(false);
        m_source->setEnabled(false);
        const int next = int(m_model.pages().size()) + 1;
        // With 2 pages held and 3 asked the status reads page 3 of 5; with 30 held and 5 asked the
        // total of 35 is cut to 32.
        const int target = std::min(next - 1 + m_model.pagesAsked(), kMaxScanPages);
        setStatus(target < 2 ? tr(" Scanning image ...") : tr(" Scanning image (page %1 of %2) ...").arg(next).arg(target));
        const ScanPageResult r = m_model.ScanPage(m_session, m_options);
        setStatus({});
        m_cropping->setEnabled(m_model.previewValid());
        if (r == ScanPageResult::Refused) {
            enableButtons(true);
            return;
        }
        if (r == ScanPageResult::Advice) {
            // The model needs the answer before another ScanPage. Ignore leaves the page in place
            // and falls through to the steps for an added page.
            const bool rescan = askAdvice(m_model.advice());
            m_model.AnswerAdvice(rescan);
            if (rescan) {
                m_resolutionBar->setValue(m_model.resolution());
                continue;
            }
        } else if (r == ScanPageResult::Failed) {
            // A scan the user stopped leaves the pages so far and the dialog as they were.
            if (m_model.lastStatus() == sc::ScanStatus::Cancelled) {
                enableButtons(true);
                return;
            }
            if (askRetry()) continue;
            // The sequence has to end before enableButtons, which would otherwise keep Default and
            // Source disabled.
            m_model.EndSequence();
            m_model.DropPagesFrom(0);
            enableButtons(true);
            reject();
            return;
        }
        // A page was added: the preview belonged to it.
        m_preview->Clear();
        m_preview->SetCropEnabled(false);
        // The next press of Scan reads its page count from this box, so the model's current count
        // is put back there; 1 is the least the box can hold.
        m_pages->setValue(std::max(1, m_model.pagesAsked()));
        if (!m_model.NextPageDue()) {
            finish();
            return;
        }
        // Three outcomes: the second button finishes with the pages so far, Accepted goes on to
        // the next page, and anything else discards the pages but leaves the dialog open for a new
        // start.
        const int answer = askNextPage(int(m_model.pages().size()));
        if (answer == kScanResultSecond) {
            finish();
            return;
        }
        if (answer != QDialog::Accepted) {
            m_model.EndSequence();
            m_model.DropPagesFrom(0);
            enableButtons(true);
            return;
        }
        // The next page gets its own preview, which also reads the controls again.
        if (m_model.settings().previewOnOpen) OnPreview();
        enableButtons(true);
        m_default->setEnabled(false);
        m_source->setEnabled(false);
        return;
    }
}

void CScanDlg::OnDefault() {
    m_model.Default();
    showSettings();
    // showSettings does not touch this box, so it is cleared here. The bar is enabled separately
    // because a box that was already clear emits no signal.
    m_resolutionBox->setChecked(false);
    m_resolutionBar->setEnabled(true);
}

// Leaves the pages in the model, unlike reject, so that they outlast the accepted dialog; just the
// preview is released.
void CScanDlg::finish() {
    m_model.EndSequence();
    m_model.FreePreview();
    m_preview->Clear();
    accept();
}

// Qt also calls this for Escape and for closing the window, so those drop the pages just as Cancel
// does.
void CScanDlg::reject() {
    m_model.FreePreview();
    m_model.DropPagesFrom(0);
    m_model.EndSequence();
    QDialog::reject();
}

}  // namespace imaging::scan::ui
