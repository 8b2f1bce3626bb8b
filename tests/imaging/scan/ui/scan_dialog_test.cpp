// The Scan dialog on a scripted flatbed: the preview and its advice, a crop frame dragged with
// the mouse becoming the frame scanned, the scan with its advice, and the small dialogs' answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "imaging/scan/staff_scan_source.h"
#include "imaging/scan/ui/scan_dialog.h"
#include "imaging/scan/ui/scan_flow_dialogs.h"
#include "imaging/scan/ui/scanner_options_dialog.h"
#include "platform/scanner/sane_scan_source.h"
#include "support/sane_test_device.h"

namespace imaging::scan::ui {
namespace {
using testing_fakes::StaffSource;

void mouse(QWidget* w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Where the dialogs are looked at: QV_SCAN_SHOTS names a folder for their pictures.
void shoot(QWidget& w, const char* name) {
    if (const char* dir = std::getenv("QV_SCAN_SHOTS")) w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// A heading, a resolution, a mode list and a preview switch, as a device describes them.
void sc_fields(ScannerOptionsForm& form) {
    namespace sc = platform::scanner;
    auto& f = form.fields();
    f.resize(4);
    f[0].option.type = sc::ScanOptionType::Group;
    f[0].option.title = "Scan Mode";
    f[1].option = {"resolution", "Resolution", sc::ScanOptionType::Int, sc::ScanUnit::Dpi, true, true, true, 1, 1200, 1};
    f[1].number = 300;
    f[2].option.name = "mode";
    f[2].option.title = "Mode";
    f[2].option.type = sc::ScanOptionType::String;
    f[2].option.strings = {"Lineart", "Gray", "Color"};
    f[2].text = "Lineart";
    f[3].option.name = "preview";
    f[3].option.title = "Preview";
    f[3].option.type = sc::ScanOptionType::Bool;
}

ScanDialogSettings settings() {
    ScanDialogSettings s;
    s.resolution = 300;
    s.deskew = true;
    s.advisedResolution = true;
    return s;
}

TEST(ScanDialog, PreviewAdvisesCropIsDraggedAndThePageScanned) {
    StaffSource source;
    source.spacing = 7;  // 320 dpi advised
    CScanDlg dialog(source, settings(), {});
    int advices = 0;
    dialog.askAdvice = [&](int) { return ++advices, false; };
    dialog.askNextPage = [](int) { return int(QDialog::Rejected); };
    dialog.show();
    EXPECT_EQ(dialog.resolutionLabel()->text(), QStringLiteral("300 dpi"));
    EXPECT_FALSE(dialog.croppingBox()->isEnabled());

    dialog.OnPreview();
    ASSERT_TRUE(dialog.model().previewValid());
    EXPECT_TRUE(dialog.resolutionBox()->isEnabled());
    EXPECT_EQ(dialog.resolutionLabel()->text(), QStringLiteral("320 dpi"));  // Resolution was on
    EXPECT_FALSE(dialog.resolutionBar()->isEnabled());
    EXPECT_TRUE(dialog.croppingBox()->isEnabled());
    ASSERT_FALSE(dialog.preview()->thumbnail().isNull());

    // A frame dragged from a quarter to three quarters of the thumbnail.
    const QPoint origin = dialog.preview()->thumbnailOrigin();
    const QSize thumb = dialog.preview()->thumbnail().size();
    const QPoint from = origin + QPoint(thumb.width() / 4, thumb.height() / 4);
    const QPoint to = origin + QPoint(3 * thumb.width() / 4, 3 * thumb.height() / 4);
    mouse(dialog.preview(), QEvent::MouseButtonPress, from);
    mouse(dialog.preview(), QEvent::MouseMove, to);
    mouse(dialog.preview(), QEvent::MouseButtonRelease, to);
    const platform::Rect crop = dialog.model().crop().rect();
    EXPECT_EQ(crop.left, thumb.width() / 4);
    EXPECT_EQ(crop.bottom, 3 * thumb.height() / 4);
    const FrameInches frame = dialog.model().ScanFrame();
    // The preview is 8 by 6 inches at 100 dpi; the frame its middle half.
    EXPECT_NEAR(frame.left, 2.0, 0.1);
    EXPECT_NEAR(frame.right, 6.0, 0.1);
    EXPECT_NEAR(frame.top, 1.5, 0.1);
    shoot(dialog, "scan-dialog");

    // Cropping frames the printed content found on the preview instead.
    dialog.croppingBox()->setChecked(true);
    const platform::Rect content = dialog.model().crop().rect();
    EXPECT_FALSE(content.isEmpty());
    EXPECT_LT(content.left, crop.left);
    EXPECT_GT(content.right, crop.right);

    dialog.OnScan();
    EXPECT_EQ(advices, 1);  // 320 x 23 / 7 is far over 600: advised, ignored
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.TakePages().size(), 1u);
    EXPECT_EQ(dialog.model().SettingsToStore().resolution, 300);
}

TEST(ScanDialog, AFailedScanDeclinedCancelsTheDialogWithoutPages) {
    StaffSource source;
    source.failures = 1;
    CScanDlg dialog(source, settings(), {});
    int asked = 0;
    dialog.askRetry = [&] { return ++asked, false; };
    dialog.show();
    // A scan the user cancelled asks nothing and leaves the dialog open.
    source.failure = platform::scanner::ScanStatus::Cancelled;
    dialog.OnScan();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(dialog.isVisible());
    source.failures = 1;
    source.failure = platform::scanner::ScanStatus::Jammed;
    dialog.OnScan();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.model().pages().empty());
}

// Flatbed pages until Finish: the prompt comes after each page with the count so far.
TEST(ScanDialog, MultiplePagesUntilFinish) {
    StaffSource source;
    source.spacing = 23;
    ScanDialogSettings s = settings();
    s.multiple = true;
    CScanDlg dialog(source, s, {});
    std::vector<int> counts;
    dialog.askNextPage = [&](int pages) {
        counts.push_back(pages);
        return pages < 3 ? int(QDialog::Accepted) : kScanResultSecond;
    };
    dialog.show();
    for (int i = 0; i < 3 && dialog.isVisible(); ++i) dialog.OnScan();
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.TakePages().size(), 3u);
}

TEST(ScanFlowDialogs, ButtonsEndWithTheirResults) {
    CScanNextPageDlg next(4);
    EXPECT_EQ(next.countLabel()->text(), QStringLiteral("4"));
    shoot(next, "scan-next-page");
    const auto clickResult = [](QDialog& d, const QString& text) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == text) {
                d.setResult(-1);
                b->click();
                return d.result();
            }
        return -2;
    };
    EXPECT_EQ(clickResult(next, QStringLiteral("Next Page")), QDialog::Accepted);
    EXPECT_EQ(clickResult(next, QStringLiteral("Finish")), kScanResultSecond);
    EXPECT_EQ(clickResult(next, QStringLiteral("Cancel")), QDialog::Rejected);

    CAfterScanDlg after(false), afterNext(true);
    shoot(after, "after-scan");
    shoot(afterNext, "after-scan-next-page");
    EXPECT_EQ(after.findChildren<QPushButton*>().size(), 3);
    EXPECT_EQ(clickResult(afterNext, QStringLiteral("Scan &Next Page")), kScanResultThird);
    EXPECT_EQ(clickResult(afterNext, QStringLiteral("&Open Pages in Image Editor")), kScanResultSecond);
    EXPECT_EQ(clickResult(after, QStringLiteral("Save As and Begin &Recognition")), QDialog::Accepted);
}

}  // namespace
}  // namespace imaging::scan::ui

namespace imaging::scan::ui {
namespace {

// Only the scanner library's test device; set before the library starts.
const bool kSaneConfigured = testing_support::UseSaneTestDeviceOnly();

// The test device's options make a dialog with a control for each.
TEST(ScannerOptionsDialog, BuiltFromTheTestDevice) {
    ASSERT_TRUE(kSaneConfigured);
    platform::scanner::SaneScanSource source;
    platform::scanner::ScannerSession session(source);
    AcquireOptions options;
    options.device = "test:0";
    ASSERT_EQ(OpenAcquireSession(session, options), 0);
    ScannerOptionsForm form;
    form.Load(source);
    session.CloseSourceManager();
    CScannerOptionsDlg dialog(form, QStringLiteral("test:0"));
    dialog.resize(460, 900);
    shoot(dialog, "scanner-options-test-device");
    EXPECT_GT(dialog.findChildren<QComboBox*>().size(), 1);
    EXPECT_GT(dialog.findChildren<QCheckBox*>().size(), 1);
    EXPECT_GT(dialog.findChildren<QSpinBox*>().size() + dialog.findChildren<QDoubleSpinBox*>().size(), 2);
}

// The device's own settings dialog edits the form it was built from.
TEST(ScannerOptionsDialog, ControlsFollowTheOptions) {
    ScannerOptionsForm form;
    sc_fields(form);
    CScannerOptionsDlg dialog(form, QStringLiteral("test:0"));
    shoot(dialog, "scanner-options");
    auto* spin = dialog.findChild<QSpinBox*>();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->suffix(), QStringLiteral(" dpi"));
    EXPECT_EQ(spin->maximum(), 1200);
    spin->setValue(600);
    auto* combo = dialog.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentText(QStringLiteral("Gray"));
    auto* check = dialog.findChild<QCheckBox*>();
    ASSERT_NE(check, nullptr);
    check->setChecked(true);
    EXPECT_EQ(form.fields()[1].number, 600);
    EXPECT_TRUE(form.fields()[1].changed);
    EXPECT_EQ(form.fields()[2].text, "Gray");
    EXPECT_EQ(form.fields()[3].number, 1);
}

}  // namespace
}  // namespace imaging::scan::ui
