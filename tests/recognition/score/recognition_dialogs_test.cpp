// The small recognition and image dialogs as users meet them: each run once with QTest, the
// controls filled from and read back into their values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "../../support/fakes.h"
#include "imaging/io/tiff_file.h"
#include "imaging/raster_image.h"
#include "imaging/raster_image_list.h"
#include "platform/app_settings.h"
#include "recognition/score/ui/begin_recognition_dialog.h"
#include "recognition/score/ui/recognition_dialogs.h"

namespace recognition::score {
namespace {

// Runs `act` on the next modal dialog once it shows.
void onNextDialog(std::function<void(QDialog&)> act) {
    // A zero-delay timer fires only once an event loop runs, here the one inside the dialog's
    // exec(). So this must be called before the dialog opens, and whatever `act` captures by
    // reference must live until exec() returns.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A fatal assertion returns only from this lambda, not from the test that queued it.
        ASSERT_NE(dialog, nullptr);
        // `act` has to end by closing the dialog, since exec() returns to the test only after
        // that.
        act(*dialog);
    });
}

// The text is compared whole, including the mnemonic ampersand that QPushButton::text() keeps:
// "Open &Image Editor" matches, "Open Image Editor" does not.
QPushButton* buttonNamed(QDialog& dialog, const QString& text) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// The dialog must own a QLabel with this object name, because the lookup result is used directly.
QString label(QDialog& dialog, const char* name) { return dialog.findChild<QLabel*>(QLatin1String(name))->text(); }

TEST(RecognitionDialogs, RotateOpensAt45ExpandAndReadsBackTheChoice) {
    testing_support::FakeServices services;
    CRotateDlg dialog;
    // Holds what the dialog showed on opening; what the user left behind is read from
    // dialog.m_choice after exec().
    RotateChoice shown;
    onNextDialog([&](QDialog& d) {
        auto* angle = d.findChild<QLineEdit*>(QStringLiteral("angle"));
        shown.angle = angle->text().toDouble();
        // Mode 1 stands for expand and 0 for clip, the same coding that m_choice.mode is checked
        // against below.
        shown.mode = d.findChild<QRadioButton*>(QStringLiteral("expand"))->isChecked() ? 1 : 0;
        // Not a number: refused, the dialog stays.
        angle->setText(QStringLiteral("left"));
        d.accept();
        EXPECT_TRUE(d.isVisible());
        angle->setText(QStringLiteral("-12.5"));
        d.findChild<QRadioButton*>(QStringLiteral("clip"))->click();
        d.accept();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(shown.angle, 45.0);
    EXPECT_EQ(shown.mode, 1);
    // The single box comes from the refused "left"; the later accept with -12.5 raises none.
    EXPECT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(dialog.m_choice.angle, -12.5);
    EXPECT_EQ(dialog.m_choice.mode, 0);
}

TEST(RecognitionDialogs, ThresholdingReopensWhereAPreviewLeftIt) {
    // The state goes in and comes back: it supplies the slider's start and receives the slider
    // value and the window rectangle, so the same object has to be passed to both runs.
    ThresholdState state;
    state.threshold = 128;
    QPoint fresh;
    onNextDialog([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QSlider*>()->value(), 128);
        EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("explanation"))->isVisibleTo(&d));
        fresh = d.pos();
        // The shift is relative because the opening position depends on the screen. Its x and y
        // differ, so swapped coordinates would fail the check.
        d.move(fresh + QPoint(37, 21));
        d.findChild<QSlider*>()->setValue(90);
        // Preview closes the dialog with an answer of its own, so the caller can apply the
        // threshold and open the dialog again.
        d.findChild<QPushButton*>(QStringLiteral("preview"))->click();
    });
    EXPECT_EQ(runThresholdDialog(state), ThresholdAnswer::Preview);
    EXPECT_EQ(state.threshold, 90);
    EXPECT_EQ(state.window.topLeft(), fresh + QPoint(37, 21));

    QRect reopened;
    onNextDialog([&](QDialog& d) {
        // Built from pos() and size() rather than geometry(), since pos() counts the window frame
        // and geometry() does not.
        reopened = QRect(d.pos(), d.size());
        EXPECT_EQ(d.findChild<QSlider*>()->value(), 90);
        d.reject();
    });
    EXPECT_EQ(runThresholdDialog(state), ThresholdAnswer::Cancel);
    EXPECT_EQ(reopened, state.window);
}

TEST(RecognitionDialogs, ImageDocumentThresholdLoopStartsFreshAfterOk) {
    // One object serves all three calls because it remembers the window position between them.
    // askThreshold() returns 2 for preview, 1 for OK and 0 for cancel.
    RecognitionImageDocUi ui;
    int threshold = 100;
    QPoint first;
    onNextDialog([&](QDialog& d) {
        // Here the explanation label is hidden, while runThresholdDialog() with a plain state
        // shows it.
        EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("explanation"))->isVisibleTo(&d));
        first = d.pos();
        d.move(first + QPoint(50, 0));
        d.findChild<QSlider*>()->setValue(140);
        d.findChild<QPushButton*>(QStringLiteral("preview"))->click();
    });
    EXPECT_EQ(ui.askThreshold(threshold), 2);
    EXPECT_EQ(threshold, 140);
    onNextDialog([&](QDialog& d) {
        // After a preview the dialog comes back where it was left, 50 pixels to the right.
        EXPECT_EQ(d.pos(), first + QPoint(50, 0));
        d.accept();
    });
    EXPECT_EQ(ui.askThreshold(threshold), 1);
    onNextDialog([&](QDialog& d) {
        // The OK before this ended the loop, so the remembered position is gone and the dialog
        // opens at its first place again.
        EXPECT_EQ(d.pos(), first);
        d.reject();
    });
    EXPECT_EQ(ui.askThreshold(threshold), 0);
}

TEST(RecognitionDialogs, LoaderAsksTheThresholdOfAGreyPageThroughTheDialog) {
    imaging::RasterImage grey;
    // Height comes before width: 4 rows of 8 pixels.
    ASSERT_EQ(imaging::CreateImage(grey, 4, 8, imaging::RasterType::Grey8), 0);
    // Columns of grey levels 0, 32, ... 224: the threshold decides how many turn black.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) grey.GetRow(y)[x] = std::uint8_t(x * 32);
    // The process id keeps test runs going on at the same time from sharing one file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qv-grey-" + std::to_string(::getpid()) + ".tif");
    ASSERT_EQ(imaging::io::SaveTIFFNone(file, grey), 0);

    const imaging::io::AskThresholdFn ask = thresholdDialogLoaderHook();
    const auto blackInRow = [](const imaging::RasterImage& page) {
        int n = 0;
        // Bilevel rows pack eight pixels to a byte, leftmost in the highest bit. For x = 2 this
        // takes byte 0, shifts it right by 5 and keeps the lowest bit, so each pixel adds 0 or 1.
        for (int x = 0; x < page.GetWidth(); ++x) n += page.GetRow(0)[x >> 3] >> (7 - (x & 7)) & 1;
        return n;
    };
    onNextDialog([](QDialog& d) {
        d.findChild<QSlider*>()->setValue(40);
        d.accept();
    });
    // The loader calls `ask` while it reads the grey page, which is why the answer had to be
    // queued first.
    const std::optional<imaging::RasterImageList> chosen = imaging::io::LoadTIFFListBilevel(file, ask);
    onNextDialog([](QDialog& d) {
        d.findChild<QSlider*>()->setValue(250);
        d.findChild<QPushButton*>(QStringLiteral("preview"))->click();
    });
    // Called directly and answered with Preview, the hook gives back the 33 passed in, not the
    // slider's 250.
    const int kept = ask(grey, 33);
    // Removed ahead of the assertions below, so that a failing one does not leave the file behind.
    std::filesystem::remove(file);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->GetImageCount(), 1);
    const imaging::RasterImage& page = chosen->GetListImage(0);
    EXPECT_EQ(page.GetBitCount(), 1);
    // Only 0 and 32 lie below 40 (whichever way the page's bits count black).
    EXPECT_EQ(std::min(blackInRow(page), 8 - blackInRow(page)), 2);
    EXPECT_EQ(kept, 33);
}

TEST(RecognitionDialogs, PartNameTakesNoMoreThan64Characters) {
    QString name = QStringLiteral("Sonata");
    onNextDialog([](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("partName"));
        EXPECT_EQ(edit->text(), QStringLiteral("Sonata"));
        edit->clear();
        // Types one character more than the field takes; the last one is dropped and the rest is
        // kept.
        QTest::keyClicks(edit, QString(65, QLatin1Char('v')));
        d.accept();
    });
    ASSERT_TRUE(askPartName(nullptr, name));
    EXPECT_EQ(name, QString(kMaxPartNameChars, QLatin1Char('v')));

    onNextDialog([](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("partName"))->setText(QStringLiteral("Flute"));
        d.reject();
    });
    EXPECT_FALSE(askPartName(nullptr, name));
    // A cancelled dialog leaves the name alone: it still has its full length, not the five letters
    // of "Flute".
    EXPECT_EQ(name.size(), kMaxPartNameChars);
}

TEST(RecognitionDialogs, ImageInfoShowsEachUnitAndKeepsTheChosenOne) {
    imaging::RasterImage page;
    ASSERT_EQ(imaging::CreateImage(page, 3508, 2480, imaging::RasterType::Bilevel), 0);
    // 11811 pixels per metre times 0.0254 is 299.9994, shown as 300 dpi.
    page.SetXPelsPerMeter(11811);
    page.SetYPelsPerMeter(11811);
    // The settings are shared by the whole process, so the unit is set to a known value before the
    // test and put back after it.
    platform::programSettings().imageDocument.setU8(1, 0);
    CImageInfoDlg dialog;
    dialog.SetImage(&page);
    dialog.SetFileInfo(QStringLiteral("/scores/flute/Sonata.page.tif"), 3);
    // The bits label follows this field rather than the image, which is bilevel and would give 1.
    dialog.m_nBitsPerPixel = 8;
    struct Shown {
        QString width, height, xRes, yRes, sizeUnit, resUnit;
    };
    std::vector<Shown> shown;
    onNextDialog([&](QDialog& d) {
        // Only the last extension is cut off, so the inner ".page" stays in the title.
        EXPECT_EQ(label(d, "title"), QStringLiteral("Sonata.page"));
        EXPECT_EQ(label(d, "type"), QStringLiteral("TIF"));
        EXPECT_EQ(label(d, "folder"), QStringLiteral("/scores/flute"));
        EXPECT_EQ(label(d, "page"), QStringLiteral("3"));
        EXPECT_EQ(label(d, "bits"), QStringLiteral("8"));
        for (const char* unit : {"Pixel", "Inch", "Milimeter"}) {
            // Each click refreshes the labels at once. The order fixes the indexes of `shown`, and
            // the last unit clicked is the one that accept() stores.
            d.findChild<QRadioButton*>(QLatin1String(unit))->click();
            shown.push_back({label(d, "width"), label(d, "height"), label(d, "xResolution"), label(d, "yResolution"),
                             label(d, "heightUnit"), label(d, "yResolutionUnit")});
        }
        d.accept();
    });
    dialog.exec();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].width + "x" + shown[0].height + " " + shown[0].xRes + "/" + shown[0].yRes, "2480x3508 300/300");
    EXPECT_EQ(shown[0].sizeUnit + " " + shown[0].resUnit, "pixels dpi");
    // 2480 / 300 = 8.27 and 3508 / 300 = 11.69, each rounded to one decimal.
    EXPECT_EQ(shown[1].width + "x" + shown[1].height + " " + shown[1].xRes, "8.3x11.7 300");
    EXPECT_EQ(shown[1].sizeUnit + " " + shown[1].resUnit, "inches dpi");
    // At 11.811 pixels per millimetre, 2480 gives 209.97 and 3508 gives 297.01, rounded to whole
    // millimetres; the resolution itself rounds to 12.
    EXPECT_EQ(shown[2].width + "x" + shown[2].height + " " + shown[2].xRes, "210x297 12");
    EXPECT_EQ(shown[2].sizeUnit + " " + shown[2].resUnit, "mm dpmm");
    EXPECT_EQ(platform::programSettings().imageDocument.u8(1), 2);

    // The next one opens in millimetres.
    CImageInfoDlg again;
    again.SetImage(&page);
    onNextDialog([](QDialog& d) {
        EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("Milimeter"))->isChecked());
        EXPECT_EQ(label(d, "width"), QStringLiteral("210"));
        d.reject();
    });
    again.exec();
    platform::programSettings().imageDocument.setU8(1, 0);
}

TEST(RecognitionDialogs, ResolutionVerticalFollowsTheTypedHorizontal) {
    testing_support::FakeServices services;
    int x = 72, y = 72;
    onNextDialog([](QDialog& d) {
        EXPECT_EQ(label(d, "file"), QStringLiteral("march.tif"));
        EXPECT_EQ(label(d, "page"), QStringLiteral("2"));
        auto* horizontal = d.findChild<QLineEdit*>(QStringLiteral("horizontal"));
        auto* vertical = d.findChild<QLineEdit*>(QStringLiteral("vertical"));
        EXPECT_EQ(vertical->text(), QStringLiteral("72"));
        horizontal->selectAll();
        // Key clicks replace the selected 72 and emit textEdited as a user's typing does, which
        // setText() would not.
        QTest::keyClicks(horizontal, QStringLiteral("300"));
        EXPECT_EQ(vertical->text(), QStringLiteral("300"));
        vertical->selectAll();
        QTest::keyClicks(vertical, QStringLiteral("x"));
        d.accept();  // refused: not a whole number
        EXPECT_TRUE(d.isVisible());
        // The vertical value may differ from the horizontal one; changing it leaves the 300
        // untouched.
        vertical->setText(QStringLiteral("250"));
        d.accept();
    });
    ASSERT_TRUE(askPageResolution(QStringLiteral("march.tif"), 2, x, y));
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 250);
    EXPECT_EQ(services.boxes.shown.size(), 1u);

    onNextDialog([](QDialog& d) { d.reject(); });
    int cx = 72, cy = 72;
    EXPECT_FALSE(askPageResolution(QStringLiteral("march.tif"), 1, cx, cy));
    EXPECT_EQ(cx, 72);
}

TEST(RecognitionDialogs, ErrorReportListsTheStackAfterTheErrorBeep) {
    testing_support::FakeServices services;
    // A count of zero opens no dialog and makes no sound, so no action is queued for it.
    EXPECT_EQ(ShowErrorReport(0), 0);
    EXPECT_TRUE(services.beeper.beeps.empty());

    QString two, none;
    onNextDialog([&](QDialog& d) {
        two = d.findChild<QPlainTextEdit*>()->toPlainText();
        d.accept();
    });
    EXPECT_EQ(ShowErrorReport(2), 1);
    onNextDialog([&](QDialog& d) {
        none = d.findChild<QPlainTextEdit*>()->toPlainText();
        d.accept();
    });
    // A negative count still opens the dialog and beeps, but lists nothing.
    EXPECT_EQ(ShowErrorReport(-1), 1);
    EXPECT_EQ(two, QStringLiteral("[0]  (0) Code=-1 (0, 0)\nError-Failure\n\n[1]  (0) Code=-1 (0, 0)\nError-Failure\n\n"));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(services.beeper.beeps, (std::vector<platform::BeepKind>{platform::BeepKind::Error, platform::BeepKind::Error}));
}

TEST(RecognitionDialogs, SystemReportReadsDoNotShowOnlyWithOpenEnf) {
    // Each pair is a page and its number of parts: the largest system, 4 parts, is on page 2, and
    // the smallest size, 3 parts, occurs twice.
    const std::vector<SystemParts> systems = {{1, 3}, {2, 4}, {3, 3}};
    const SystemReportCounts counts = countSystemReport(systems, 3);
    struct Case {
        const char* button;
        SystemReportChoice choice;
        bool dontShow;
    };
    for (const Case c : {Case{"Open &Image Editor", SystemReportChoice::OpenImageEditor, false},
                         Case{"Open Super &System", SystemReportChoice::OpenSuperSystem, false},
                         Case{"Open ENF file", SystemReportChoice::OpenEnf, true}}) {
        CSystemReportDlg dialog(counts);
        QString report;
        onNextDialog([&](QDialog& d) {
            auto* text = d.findChild<QPlainTextEdit*>(QStringLiteral("report"));
            report = text->toPlainText();
            // Selectable, so it can be copied.
            EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
            // The box is ticked in all three cases, yet only the ENF button carries it into
            // m_bDontShowAgain.
            d.findChild<QCheckBox*>()->setChecked(true);
            buttonNamed(d, QString::fromLatin1(c.button))->click();
        });
        EXPECT_EQ(dialog.DoModal(), c.choice) << c.button;
        EXPECT_EQ(dialog.m_bDontShowAgain, c.dontShow) << c.button;
        EXPECT_EQ(report, QStringLiteral("Number of Systems Found = 3 systems on 3 pages\n"
                                         "Largest System Found = 4 parts in 1 system on Page 2\n"
                                         "Smallest System Found = 3 parts in 2 systems\n"));
    }
}

}  // namespace
}  // namespace recognition::score
