/*
 * Builds the modal dialogs as Qt widget trees and moves values between their widgets and their
 * callers. For most of them the caller fills in public members or a state object, exec() copies
 * these into the widgets, and accept() or run() copies the answers back. The free functions and
 * RecognitionImageDocUi wrap this cycle around a dialog on the stack and turn its result into a
 * plain return value. The Thresholding state lives outside its dialog, so a Preview can close the
 * window and a later call can reopen it. Text, unit conversion and the decision to show an error
 * report come from helpers declared elsewhere; the code here lays out and transports.
 */
#include "recognition/score/ui/recognition_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QThread>
#include <QVBoxLayout>
#include <limits>

#include "framework/ui/range_field.h"
#include "imaging/raster_image.h"
#include "imaging/ui/image_preview.h"
#include "platform/app_settings.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace recognition::score {

namespace {

// Id of the string that CSystemReportDlg loads into its second text box.
constexpr std::uint32_t kSystemReportAdviceId = 61489;
// Byte of the image document's settings that holds the Image Info unit (0 pixel, 1 inch, 2 mm).
constexpr int kInfoUnitByte = 1;
// Resolutions the correction dialog accepts (dpi): a whole positive number, since sizes are
// divided by it.
constexpr int kMinTypedDpi = 1, kMaxTypedDpi = std::numeric_limits<std::int16_t>::max();

// The signals are bound to virtual slots, so OK reaches an accept() override such as the one in
// CRotateDlg, which may refuse to close. The dialog owns the box as its parent, but the caller
// still has to put it into a layout.
QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The report texts end their lines Windows' way; the edit shows them as lines.
QString asLines(QString text) { return text.replace(QLatin1String("\r\n"), QLatin1String("\n")); }

// The object name gives each value label an untranslated key to be found by. The minimum width
// keeps room for the value while the label is still empty.
QLabel* valueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(60);
    return label;
}

}  // namespace

// --- Rotate ------------------------------------------------------------------------------------

CRotateDlg::CRotateDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Rotate"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Angle in degrees"), this));
    m_angle = new QLineEdit(this);
    m_angle->setObjectName(QStringLiteral("angle"));
    layout->addWidget(m_angle);
    auto* mode = new QGroupBox(tr("Mode"), this);
    auto* modeLayout = new QVBoxLayout(mode);
    // Both radio buttons have the group box as parent, and Qt makes sibling radio buttons
    // exclusive. That is why accept() can derive the mode from m_clip alone.
    m_clip = new QRadioButton(tr("&Clip image"), mode);
    m_expand = new QRadioButton(tr("E&xpand image"), mode);
    m_clip->setObjectName(QStringLiteral("clip"));
    m_expand->setObjectName(QStringLiteral("expand"));
    modeLayout->addWidget(m_clip);
    modeLayout->addWidget(m_expand);
    layout->addWidget(mode);
    layout->addWidget(okCancel(this));
}

// The widgets are filled here and not in the constructor, so m_choice has to be set between
// construction and this call. A mode other than 0 selects Expand and comes back as 1 after OK.
int CRotateDlg::exec() {
    m_angle->setText(QString::number(m_choice.angle));
    (m_choice.mode == 0 ? m_clip : m_expand)->setChecked(true);
    return QDialog::exec();
}

void CRotateDlg::accept() {
    bool number = false;
    const double angle = m_angle->text().trimmed().toDouble(&number);
    if (!number) {
        platform::MessageBoxText(tr("Please enter a number."), platform::MessageIcon::Warning);
        m_angle->selectAll();
        m_angle->setFocus();
        return;
    }
    m_choice.angle = angle;
    m_choice.mode = m_clip->isChecked() ? 0 : 1;
    QDialog::accept();
}

// --- Thresholding ------------------------------------------------------------------------------

CThresholdDlg::CThresholdDlg(ThresholdState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(tr("Thresholding"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(
        tr("This image was scanned and saved as a gray image and need to be converted to black and white."), this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setWordWrap(true);
    // A hidden widget takes no space in the layout, so the dialog simply gets shorter without the
    // explanation.
    explanation->setVisible(state.showExplanation);
    layout->addWidget(explanation);
    layout->addWidget(new QLabel(tr("Please select threshold level:"), this));
    m_slider = new QSlider(Qt::Horizontal, this);
    // The range has to come before the value, because a slider clamps its value to the current
    // range. With Qt's default of 0 to 99, a threshold of 128 set first would end up as 99.
    m_slider->setRange(0, 255);
    m_slider->setValue(state.threshold);
    m_slider->setMinimumWidth(260);
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(tr("Darkest"), this));
    ends->addWidget(m_slider, 1);
    ends->addWidget(new QLabel(tr("Lightest"), this));
    layout->addLayout(ends);
    QDialogButtonBox* buttons = okCancel(this);
    QPushButton* preview = buttons->addButton(tr("Preview"), QDialogButtonBox::ActionRole);
    preview->setObjectName(QStringLiteral("preview"));
    // A button with ActionRole emits neither accepted nor rejected, so Preview ends the dialog
    // itself. Its result code must differ from QDialog's Accepted (1) and Rejected (0), or run()
    // could not tell the three endings apart.
    connect(preview, &QPushButton::clicked, this, [this] {
        m_state.window = QRect(pos(), size());
        done(int(ThresholdAnswer::Preview));
    });
    layout->addWidget(buttons);
    // A default QRect has width 0 and stands for "no place remembered"; Qt then positions the
    // window.
    if (state.window.width() > 0) {
        // Reopened after a Preview: where the user left it.
        resize(state.window.size());
        // pos() includes the window frame and move() expects the same, while size() and resize()
        // both leave it out. Mixing in setGeometry() would shift the window by its frame at each
        // Preview.
        move(state.window.topLeft());
    }
}

// The slider's value goes into the state whichever way the dialog ended, Cancel included, so a
// caller must look at the answer before using the threshold. A result that is neither OK nor
// Preview counts as Cancel.
ThresholdAnswer CThresholdDlg::run() {
    const int answer = exec();
    m_state.threshold = m_slider->value();
    if (answer == QDialog::Accepted) return ThresholdAnswer::Ok;
    return answer == int(ThresholdAnswer::Preview) ? ThresholdAnswer::Preview : ThresholdAnswer::Cancel;
}

ThresholdAnswer runThresholdDialog(ThresholdState& state, QWidget* parent) {
    CThresholdDlg dialog(state, parent ? parent : QApplication::activeWindow());
    return dialog.run();
}

// The returned function captures nothing and can be called from a loader thread as well as from
// the UI thread. Widgets may be used on the UI thread alone, hence the two paths inside.
imaging::io::AskThresholdFn thresholdDialogLoaderHook() {
    return [](const imaging::RasterImage&, int suggested) {
        const auto ask = [suggested] {
            return AskThreshold(suggested, [](ThresholdState& state) { return runThresholdDialog(state); });
        };
        // A page loaded off the UI thread asks there and waits.
        if (QThread::currentThread() == qApp->thread()) return ask();
        int answer = suggested;
        // The blocking connection makes this thread wait until the UI thread has run the lambda,
        // so capturing the locals by reference is valid. Used on the UI thread itself it would
        // deadlock, which the test above prevents. The UI thread must be running its event loop
        // and must not be waiting for this loader. If the call cannot be made, the suggested level
        // is returned.
        QMetaObject::invokeMethod(qApp, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
        return answer;
    };
}

// --- Image Info --------------------------------------------------------------------------------

CImageInfoDlg::CImageInfoDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Image Info"));
    auto* layout = new QHBoxLayout(this);
    m_preview = new imaging::ui::CImagePreview(this);
    m_preview->setMinimumSize(160, 220);
    layout->addWidget(m_preview);

    auto* right = new QVBoxLayout;
    auto* grid = new QGridLayout;
    m_title = valueLabel(this, "title");
    m_page = valueLabel(this, "page");
    m_type = valueLabel(this, "type");
    m_folder = valueLabel(this, "folder");
    m_bits = valueLabel(this, "bits");
    m_width = valueLabel(this, "width");
    m_height = valueLabel(this, "height");
    m_xRes = valueLabel(this, "xResolution");
    m_yRes = valueLabel(this, "yResolution");
    // Index 0 is the horizontal row and index 1 the vertical one, in both unit arrays.
    for (int i = 0; i < 2; ++i) {
        m_sizeUnits[i] = valueLabel(this, i == 0 ? "widthUnit" : "heightUnit");
        m_resUnits[i] = valueLabel(this, i == 0 ? "xResolutionUnit" : "yResolutionUnit");
    }
    // The table copies the label pointers, so it has to come after all the labels have been
    // created.
    const struct {
        const char* label;
        QLabel* value;
        QLabel* unit;
    } rows[] = {{"Title:", m_title, nullptr},
                {"Page:", m_page, nullptr},
                {"Type:", m_type, nullptr},
                {"Folder:", m_folder, nullptr},
                {"Bits Per Pixel:", m_bits, nullptr},
                {"Width:", m_width, m_sizeUnits[0]},
                {"Height:", m_height, m_sizeUnits[1]},
                {"Horizontal Resolution:", m_xRes, m_resUnits[0]},
                {"Vertical Resolution:", m_yRes, m_resUnits[1]}};
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(tr(r.label), this), row, 0);
        // A value without a unit spans the unit column too, which leaves long titles and folders
        // more room.
        grid->addWidget(r.value, row, 1, 1, r.unit ? 1 : 2);
        if (r.unit) grid->addWidget(r.unit, row, 2);
        ++row;
    }
    right->addLayout(grid);

    auto* unitBox = new QGroupBox(tr("Unit"), this);
    auto* unitLayout = new QHBoxLayout(unitBox);
    m_units = new QButtonGroup(this);
    const char* unitNames[] = {"Pixel", "Inch", "Milimeter"};
    // The button ids 0, 1 and 2 are cast to and from InfoUnit and stored as the settings byte, so
    // the order of the names must match both.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(tr(unitNames[i]), unitBox);
        radio->setObjectName(QLatin1String(unitNames[i]));
        m_units->addButton(radio, i);
        unitLayout->addWidget(radio);
    }
    right->addWidget(unitBox);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    right->addWidget(ok);
    right->addStretch();
    layout->addLayout(right, 1);
    // idClicked comes from a user's click and not from setChecked(), which is why setUnit()
    // refreshes the fields itself. The new button is already checked when the signal arrives, so
    // UpdateFields() can ask unit().
    connect(m_units, &QButtonGroup::idClicked, this, [this] { UpdateFields(); });
}

// Keeps the pointer and draws nothing yet: exec() hands the image to the preview and fills the
// fields, so this has to be called first.
void CImageInfoDlg::SetImage(const imaging::RasterImage* image) { m_pImage = image; }

void CImageInfoDlg::SetFileInfo(const QString& path, int page) {
    const ImageFileInfo info = imageFileInfo(path);
    m_title->setText(info.title);
    m_type->setText(info.type);
    m_folder->setText(info.folder);
    m_page->setText(QString::number(page));
}

// checkedId() is -1 while no button is checked; this then counts as unit 0, pixel.
InfoUnit CImageInfoDlg::unit() const { return InfoUnit(std::max(0, m_units->checkedId())); }

// The unit must be one of the three button ids, since button() returns null for another id.
void CImageInfoDlg::setUnit(InfoUnit unit) {
    m_units->button(int(unit))->setChecked(true);
    UpdateFields();
}

int CImageInfoDlg::exec() {
    m_preview->SetRasterImage(m_pImage);
    const int stored = platform::programSettings().imageDocument.u8(kInfoUnitByte);
    // A stored byte outside 0 to 2 falls back to pixel: 7 becomes 0. Without this, setUnit() would
    // look up a button that does not exist.
    setUnit(InfoUnit(stored <= 2 ? stored : 0));
    return QDialog::exec();
}

// The unit is remembered on OK; Escape and the close box go through reject() and leave the setting
// as it was.
void CImageInfoDlg::accept() {
    platform::programSettings().imageDocument.setU8(kInfoUnitByte, std::uint8_t(unit()));
    QDialog::accept();
}

// Runs on each change of unit and recomputes the texts from the image's own pixel size and
// resolution, so switching units back and forth adds up no rounding. With no image, or an empty
// one, the labels keep their text.
void CImageInfoDlg::UpdateFields() {
    if (!m_pImage || m_pImage->IsEmpty()) return;
    const ImageInfoFields f = imageInfoFields(m_pImage->GetWidth(), m_pImage->GetHeight(), m_pImage->GetXPelsPerMeter(),
                                              m_pImage->GetYPelsPerMeter(), unit());
    m_bits->setText(QString::number(m_nBitsPerPixel ? m_nBitsPerPixel : m_pImage->GetBitCount()));
    m_width->setText(f.width);
    m_height->setText(f.height);
    m_xRes->setText(f.xResolution);
    m_yRes->setText(f.yResolution);
    for (QLabel* l : m_sizeUnits) l->setText(f.sizeUnit);
    for (QLabel* l : m_resUnits) l->setText(f.resolutionUnit);
}

// --- Image Resolution Correction ---------------------------------------------------------------

CResolutionDlg::CResolutionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Image Resolution Correction"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    m_file = valueLabel(this, "file");
    m_page = valueLabel(this, "page");
    m_horz = new framework::RangeField(this);
    m_vert = new framework::RangeField(this);
    m_horz->setObjectName(QStringLiteral("horizontal"));
    m_vert->setObjectName(QStringLiteral("vertical"));
    for (framework::RangeField* f : {m_horz, m_vert}) f->setRange(kMinTypedDpi, kMaxTypedDpi);
    form->addWidget(new QLabel(tr("File:"), this), 0, 0);
    form->addWidget(m_file, 0, 1, 1, 2);
    form->addWidget(new QLabel(tr("Page:"), this), 1, 0);
    form->addWidget(m_page, 1, 1, 1, 2);
    auto* horzLabel = new QLabel(tr("&Horizontal Resolution:"), this);
    auto* vertLabel = new QLabel(tr("&Vertical Resolution:"), this);
    horzLabel->setBuddy(m_horz);
    vertLabel->setBuddy(m_vert);
    form->addWidget(horzLabel, 2, 0);
    form->addWidget(m_horz, 2, 1);
    form->addWidget(new QLabel(tr("dpi"), this), 2, 2);
    form->addWidget(vertLabel, 3, 0);
    form->addWidget(m_vert, 3, 1);
    form->addWidget(new QLabel(tr("dpi"), this), 3, 2);
    layout->addLayout(form);
    auto* note = new QLabel(tr("These values seems to be improper. Recognition can fail. Set new values."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addWidget(okCancel(this));
    // textChanged also fires for setText(), not just for typing. Typing 300 passes 3, 30 and 300
    // on to the vertical field. Text that is no integer gives 0, which lies below the smallest
    // accepted resolution.
    connect(m_horz, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_vert->setText(QString::number(text.trimmed().toInt()));
    });
}

int CResolutionDlg::exec() {
    m_file->setText(m_strFile);
    m_page->setText(QString::number(m_nPage));
    // The horizontal field must be set first, because its change handler overwrites the vertical
    // one. For 300 by 150 the vertical field briefly becomes 300 and the next line sets it to 150;
    // in the reverse order both would show 300.
    m_horz->setText(QString::number(m_nHorzDpi));
    m_vert->setText(QString::number(m_nVertDpi));
    m_horz->selectAll();
    m_horz->setFocus();
    return QDialog::exec();
}

// Both fields are read into locals and stored together, so when either read() fails the dialog
// stays open and neither member has changed.
void CResolutionDlg::accept() {
    int horz = m_nHorzDpi, vert = m_nVertDpi;
    if (!m_horz->read(horz) || !m_vert->read(vert)) return;
    m_nHorzDpi = horz;
    m_nVertDpi = vert;
    QDialog::accept();
}

// The two resolutions go in as the values first shown. On Cancel they are left untouched.
bool askPageResolution(const QString& file, int page, int& xDpi, int& yDpi, QWidget* parent) {
    CResolutionDlg dialog(parent ? parent : QApplication::activeWindow());
    dialog.m_strFile = file;
    dialog.m_nPage = page;
    dialog.m_nHorzDpi = xDpi;
    dialog.m_nVertDpi = yDpi;
    if (dialog.exec() != QDialog::Accepted) return false;
    xDpi = dialog.m_nHorzDpi;
    yDpi = dialog.m_nVertDpi;
    return true;
}

// --- Error Report ------------------------------------------------------------------------------

CErrorReportDlg::CErrorReportDlg(int count, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Error Report"));
    auto* layout = new QVBoxLayout(this);
    auto* listLabel = new QLabel(tr("&Error Stack:"), this);
    layout->addWidget(listLabel);
    m_list = new QPlainTextEdit(this);
    listLabel->setBuddy(m_list);
    m_list->setReadOnly(true);
    m_list->setMinimumSize(360, 160);
    // The text is fetched once, at construction; errors added while the dialog is open do not
    // appear in it.
    m_list->setPlainText(asLines(errorReportText(count)));
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    // The log has nowhere else to go: these stay greyed.
    for (const QString& text : {tr("&Save Log..."), tr("&To Clipboard"), tr("&Clear Log")}) {
        auto* b = new QPushButton(text, this);
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* close = new QPushButton(tr("&Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

int CErrorReportDlg::DoModal() {
    // The beep has to come before exec(), which does not return until the dialog is closed.
    platform::beeper().beep(platform::BeepKind::Error);
    return exec();
}

QString CErrorReportDlg::reportText() const { return m_list->toPlainText(); }

int ShowErrorReport(int count, QWidget* parent) {
    // errorReportShown() decides before a dialog is built, so a count it turns down causes neither
    // a window nor a beep.
    if (!errorReportShown(count)) return 0;
    CErrorReportDlg dialog(count, parent ? parent : QApplication::activeWindow());
    dialog.DoModal();
    return 1;
}

// --- System Report -----------------------------------------------------------------------------

CSystemReportDlg::CSystemReportDlg(const SystemReportCounts& counts, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("System Report "));
    auto* layout = new QVBoxLayout(this);
    auto* report = new QPlainTextEdit(asLines(systemReportText(counts)), this);
    report->setObjectName(QStringLiteral("report"));
    report->setReadOnly(true);
    // setReadOnly() resets the interaction flags, so selection by keyboard has to be added after
    // it.
    report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Room for the report's three lines and the advice's five, no more.
    const int line = report->fontMetrics().lineSpacing();
    report->setMinimumWidth(440);
    // With a line spacing of 16 pixels this makes 4 * 16 + 12 = 76 pixels, and the advice box
    // below gets 6 * 16 + 12 = 108.
    report->setFixedHeight(4 * line + 12);
    layout->addWidget(report);
    auto* advice = new QPlainTextEdit(platform::loadQString(kSystemReportAdviceId), this);
    advice->setReadOnly(true);
    advice->setFixedHeight(6 * line + 12);
    layout->addWidget(advice);
    m_dontShow = new QCheckBox(tr("Do not show System Reports anymore"), this);
    m_dontShow->setChecked(m_bDontShowAgain);
    layout->addWidget(m_dontShow);
    auto* buttons = new QHBoxLayout;
    const struct {
        QString text;
        SystemReportChoice choice;
    } choices[] = {{tr("Open ENF file"), SystemReportChoice::OpenEnf},
                   {tr("Open &Image Editor"), SystemReportChoice::OpenImageEditor},
                   {tr("Open Super &System"), SystemReportChoice::OpenSuperSystem},
                   {tr("Cancel"), SystemReportChoice::Cancel}};
    for (const auto& c : choices) {
        auto* b = new QPushButton(c.text, this);
        b->setDefault(c.choice == SystemReportChoice::OpenEnf);
        // Push buttons in a dialog are auto-default unless told otherwise, and the focused one
        // would then take the Enter key. Switching this off for the others keeps Enter on Open ENF
        // file.
        b->setAutoDefault(c.choice == SystemReportChoice::OpenEnf);
        // The lambda outlives the choices array, which ends with the constructor, so it needs its
        // own copy of the value and not a reference to c.
        const SystemReportChoice choice = c.choice;
        connect(b, &QPushButton::clicked, this, [this, choice] {
            // Only Open ENF file reads the check box.
            if (choice == SystemReportChoice::OpenEnf) m_bDontShowAgain = m_dontShow->isChecked();
            done(int(choice));
        });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

// Escape and the close box end exec() with QDialog::Rejected, 0, which falls to the default case.
// For this to hold, none of the three Open choices may have the value 0.
SystemReportChoice CSystemReportDlg::DoModal() {
    const int answer = exec();
    switch (answer) {
    case int(SystemReportChoice::OpenEnf):
    case int(SystemReportChoice::OpenImageEditor):
    case int(SystemReportChoice::OpenSuperSystem): return SystemReportChoice(answer);
    default: return SystemReportChoice::Cancel;
    }
}

// --- The image document's dialogs --------------------------------------------------------------

bool RecognitionImageDocUi::askRotation(double& angleDeg, int& mode) {
    CRotateDlg dialog(QApplication::activeWindow());
    dialog.m_choice.angle = angleDeg;
    dialog.m_choice.mode = mode;
    if (dialog.exec() != QDialog::Accepted) return false;
    angleDeg = dialog.m_choice.angle;
    mode = dialog.m_choice.mode;
    return true;
}

// Answers 1 for OK, 2 for Preview and 0 for Cancel. The threshold is overwritten in all three
// cases, so the caller has to go by the answer. Example: called with 128, the user drags to 140
// and presses Preview; threshold becomes 140, the answer is 2, and m_threshold keeps the window's
// place for the next call.
int RecognitionImageDocUi::askThreshold(int& threshold) {
    m_threshold.threshold = threshold;
    m_threshold.showExplanation = false;
    const ThresholdAnswer answer = runThresholdDialog(m_threshold);
    threshold = m_threshold.threshold;
    // Returning before the reset below is what preserves the window's place between Previews.
    if (answer == ThresholdAnswer::Preview) return 2;
    // The next Convert To B/W opens the dialog at its own place again.
    m_threshold.window = QRect();
    return answer == ThresholdAnswer::Ok ? 1 : 0;
}

void RecognitionImageDocUi::showImageInfo(const imaging::RasterImage& page, int bitCount, const QString& path,
                                          int pageNumber) {
    CImageInfoDlg dialog(QApplication::activeWindow());
    dialog.SetImage(&page);
    dialog.SetFileInfo(path, pageNumber);
    // Image, file data and bit depth must all be set before exec(), which fills the fields from
    // them. A bitCount of 0 shows the image's own depth.
    dialog.m_nBitsPerPixel = bitCount;
    dialog.exec();
}

}  // namespace recognition::score
