// Page images of a score: the files are found again after a move, the window splits into the
// paired mode only with an image, and the image pane and the Zoom Window show the scanned page.
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "document/ui/score_frame.h"
#include "framework/command_target.h"
#include "imaging/io/image_files.h"
#include "conversion/score_to_midi/drum_track_source.h"
#include "model/model_hooks.h"
#include "model/score_model.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "store/score_cursor.h"
#include "store/structure_edits.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"
#include "view/page_images.h"
#include "view/score_print_commands.h"
#include "view/score_preview_mode.h"
#include "view/score_view.h"
#include "view/score_view_commands.h"
#include "platform/app_settings.h"

namespace view {
namespace {
namespace fs = std::filesystem;

// A page image in the library's polarity with a black block at (100, 50)-(200, 100).
void writePageImage(const fs::path& path) {
    imaging::RasterImage page = imaging::NewBilevelImage(300, 400);
    for (int y = 50; y < 100; ++y)
        for (int x = 100; x < 200; ++x) page.GetRow(y)[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    page.SetXDpi(300);
    page.SetYDpi(300);
    ASSERT_EQ(imaging::io::SaveImageTIFF(path, page, imaging::io::kFormatTiffG4), 0);
}

// The score documents find their page images through the view, as the program's do.
class PageImageHooks final : public document::NullScoreDocumentHooks {
public:
    bool CheckAllPageImages(document::CEMFDoc& doc) override { return view::CheckAllPageImages(doc); }
    bool PageImageFound(document::CEMFDoc& doc, int row) override { return LocatePageImage(doc, row); }
};

void setPageImage(document::CEMFDoc& doc, int pageNumber, const std::string& path, int imagePage) {
    model::ScoreModel& m = *doc.scoreModel();
    ASSERT_TRUE(SelectScorePage(m, pageNumber, 3));
    store::PageBlockRef page = store::CurrentPageBlock(*m.GetContext(), 3);
    ASSERT_TRUE(page);
    page.setImagePath(path.c_str());
    page.setImageIndex(std::int16_t(imagePage));
}

struct PairedFixture {
    PairedFixture() {
        dir = testing_support::testTempDir();
        EXPECT_TRUE(doc.onNewDocument());
        first = document::CEMFSplitter::createPaneView(doc);
        splitter = new document::CEMFSplitter(doc, first);
        splitter->resize(700, 900);
        splitter->show();
    }
    ~PairedFixture() {
        for (framework::DocumentView* v : std::vector(doc.views())) doc.removeView(v);
        delete splitter;
    }
    CEMFView* pane(int row) const { return dynamic_cast<CEMFView*>(splitter->paneView(row)); }
    // Page 1 gets a scanned page image and the window splits into the image pane (row 0) over
    // the score pane (row 1).
    void pairWithScan() {
        writePageImage(dir / "scan.tif");
        setPageImage(doc, 1, (dir / "scan.tif").string(), 1);
        pane(0)->onInitialUpdate();
    }

    fs::path dir;
    PageImageHooks hooks;
    test::ScopedHooks<document::ScoreDocumentHooks> installed{document::installScoreDocumentHooks, &hooks};
    document::CEMFDoc doc;
    framework::View* first;
    document::CEMFSplitter* splitter;
};

TEST(PageImages, FilesAreFoundWhereTheScoreMovedThem) {
    const fs::path dir = testing_support::testTempDir();
    writePageImage(dir / "scan.tif");
    const QString here = QString::fromStdString((dir / "scan.tif").string());
    const QString folder = QString::fromStdString(dir.string());
    EXPECT_EQ(FindImageFile(here, {}, {}), here);
    // Stored on another machine: found by name under the document folder or the score's folder.
    EXPECT_EQ(FindImageFile(QStringLiteral("C:\\scans\\scan.tif"), folder, {}), here);
    EXPECT_EQ(FindImageFile(QStringLiteral("/old/place/scan.tif"), {}, folder + "/score.enf"), here);
    EXPECT_TRUE(FindImageFile(QStringLiteral("/old/place/other.tif"), folder, folder + "/score.enf").isEmpty());
    EXPECT_TRUE(FindImageFile({}, folder, {}).isEmpty());
}

// View > Image Information is offered while the view's page names an image file and shows that
// file's page in the Image Info dialog; a file not found shows nothing.
TEST(PageImages, ImageInformationShowsTheImageOfTheViewsPage) {
    struct InfoDialog final : PageImageInfoUi {
        void showImageInfo(const imaging::RasterImage& image, int bitCount, const QString& path, int imagePage) override {
            width = image.GetWidth();
            bits = bitCount;
            shownPath = path;
            page = imagePage;
            ++shown;
        }
        int shown = 0, width = 0, bits = 0, page = 0;
        QString shownPath;
    } dialog;
    PageImageInfoUi* const previous = installPageImageInfoUi(&dialog);
    const fs::path dir = testing_support::testTempDir();
    document::CEMFDoc doc;
    ASSERT_TRUE(doc.onNewDocument());
    auto* view = new CEMFView;
    doc.addView(view);
    view->onInitialUpdate();
    framework::CommandTarget* chain[] = {view};
    const auto offered = [&] { return framework::routeUpdate(chain, kCmdImageInformation).enabled; };

    EXPECT_FALSE(offered()) << "no image named";
    setPageImage(doc, 1, (dir / "moved.tif").string(), 1);
    EXPECT_TRUE(offered());
    view->onCommand(kCmdImageInformation);
    EXPECT_EQ(dialog.shown, 0) << "the file is not found";
    writePageImage(dir / "moved.tif");
    view->onCommand(kCmdImageInformation);
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.width, 400);
    EXPECT_EQ(dialog.bits, 1);
    EXPECT_EQ(dialog.page, 1);
    EXPECT_EQ(dialog.shownPath, QString::fromStdString((dir / "moved.tif").string()));
    doc.removeView(view);
    delete view;
    installPageImageInfoUi(previous);
}

// A score whose images moved keeps where they were found: the check on opening writes the found
// paths into the pages (the score says the same, so it stays unmodified), a repair of one page
// marks it modified, and a document without a folder takes the found file's.
TEST(PageImages, FoundFilesBecomeThePagesPaths) {
    const fs::path dir = testing_support::testTempDir();
    writePageImage(dir / "scan.tif");
    const std::string here = (dir / "scan.tif").string();
    const QString folder = QString::fromStdString(dir.string());
    PageImageHooks hooks;
    test::ScopedHooks<document::ScoreDocumentHooks> installed{document::installScoreDocumentHooks, &hooks};
    const auto storedPath = [](document::CEMFDoc& doc) {
        model::ScoreModel& m = *doc.scoreModel();
        EXPECT_TRUE(SelectScorePage(m, 1, 3));
        return std::string(store::PageImagePath(*m.GetContext(), 3));
    };
    struct Case {
        const char* name;
        std::string stored;
        bool withFolder;
        bool repair;  // RepairPageImagePath, else CheckAllPageImages
        bool found;
        std::string after;
        bool modified;
    };
    const Case cases[] = {
        {"check, moved", "/old/place/scan.tif", true, false, true, here, false},
        {"check, where stored", here, false, false, true, here, false},
        {"check, missing", "/old/place/other.tif", true, false, false, "/old/place/other.tif", false},
        {"repair, moved", "C:\\scans\\scan.tif", true, true, true, here, true},
        {"repair, where stored", here, false, true, true, here, false},
        {"repair, missing", "/old/place/scan.tif", false, true, false, "/old/place/scan.tif", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document::CEMFDoc doc;
        ASSERT_TRUE(doc.onNewDocument());
        setPageImage(doc, 1, c.stored, 1);
        if (c.withFolder) doc.setDocumentFolder(folder);
        doc.setModifiedFlag(false);
        EXPECT_EQ(c.repair ? RepairPageImagePath(doc, 3) : CheckAllPageImages(doc), c.found);
        EXPECT_EQ(storedPath(doc), c.after);
        EXPECT_EQ(doc.isModified(), c.modified);
        EXPECT_EQ(doc.documentFolder(), c.found ? folder : c.withFolder ? folder : QString());
    }
}

TEST(PageImages, SplitOnlyWithAPageImage) {
    installScoreView();
    PairedFixture f;
    f.pane(0)->onInitialUpdate();
    EXPECT_EQ(f.splitter->rowCount(), 1);  // no image: the window stays as it is
}

// The first score view installs the tempo controller over its own hooks and lets the score's MIDI
// find its drum sections.
TEST(ScoreViewHooks, EveryEngineGetsATempoControllerAndTheMidiItsDrumTrack) {
    installScoreView();
    PairedFixture f;
    const auto buffer = model::modelHooks().CreateTempoBuffer(*f.doc.scoreModel());
    EXPECT_NE(dynamic_cast<playback_ui::ScoreTempoBuffer*>(buffer.get()), nullptr);
    // The view's own hooks still answer through the controller hooks.
    EXPECT_EQ(model::modelHooks().InstrumentNameText(0, 0), "Grand Piano");
    const conversion::DrumSectionsOfScore installed = conversion::SetDrumSectionsOfScore({});
    EXPECT_TRUE(installed);
    conversion::SetDrumSectionsOfScore(installed);
}

TEST(PageImages, PairedWindowShowsTheScannedPage) {
    installScoreView();
    PairedFixture f;
    f.pairWithScan();
    ASSERT_EQ(f.splitter->rowCount(), 2);
    CEMFView* image = f.pane(0);
    CEMFView* score = f.pane(1);
    ASSERT_TRUE(image && score);
    EXPECT_TRUE(image->IsImagePane());
    EXPECT_FALSE(score->IsImagePane());
    f.splitter->setSizes({450, 450});
    image->SetZoomIndex(9);  // 100 %, both panes
    EXPECT_EQ(score->ZoomIndex(), 9);
    ASSERT_TRUE(image->PageImagePane(1));
    EXPECT_EQ(image->PageImagePane(1)->zoomPercent(), 100);
    // The block appears where it lies on the page.
    image->ScrollRequest(kTop, kTop);
    const QImage shot = image->grab(image->ContentRect()).toImage();
    const platform::Point at = image->Scroller().GetTrueScrollPosition();
    const platform::Rect page = image->Layout().pages[0].rect;
    const QPoint inBlock(page.left + 150 - at.x, page.top + 75 - at.y);
    const QPoint outside(page.left + 250 - at.x, page.top + 75 - at.y);
    ASSERT_TRUE(shot.rect().contains(inBlock)) << shot.width() << "x" << shot.height() << " at " << at.x << "," << at.y << " page " << page.left << "," << page.top << " h " << image->height();
    EXPECT_LT(qGray(shot.pixel(inBlock)), 60);
    EXPECT_GT(qGray(shot.pixel(outside)), 200);
    // The Zoom Window's image mode shows the same block around its centre.
    QImage zoomed(64, 64, QImage::Format_RGB32);
    zoomed.fill(Qt::red);
    {
        QPainter p(&zoomed);
        ASSERT_TRUE(score->paintZoomed(p, zoomed.size(), QPoint(150, 75), 2, true));
    }
    EXPECT_LT(qGray(zoomed.pixel(32, 32)), 60);
    // A page without an image has none.
    EXPECT_EQ(image->PageImagePane(2), nullptr);
}

// Print Preview asked in the image pane runs in the score pane: the image pane gives its room to
// the pages and comes back at its height with Return to Main View.
TEST(PageImages, PreviewHidesTheImagePaneUntilTheReturn) {
    installScoreView();
    PairedFixture f;
    f.pairWithScan();
    ASSERT_EQ(f.splitter->rowCount(), 2);
    f.splitter->setSizes({300, 600});
    const int imageHeight = f.splitter->sizes().value(0);
    CEMFView* score = f.pane(1);
    ASSERT_TRUE(f.pane(0)->onCommand(kCmdFilePrintPreview));
    ASSERT_EQ(f.splitter->rowCount(), 1);
    EXPECT_EQ(f.pane(0), score);
    EXPECT_TRUE(score->Preview().IsOn());
    EXPECT_EQ(score->TrueScrolling(), kHorizontal);

    ASSERT_TRUE(score->onCommand(kCmdReturnToMainView));
    ASSERT_EQ(f.splitter->rowCount(), 2);
    EXPECT_TRUE(f.pane(0)->IsImagePane());
    EXPECT_EQ(f.pane(1), score);
    EXPECT_NEAR(f.splitter->sizes().value(0), imageHeight, 2) << "the splitter's handle may take a pixel";
    EXPECT_EQ(score->TrueScrolling(), kPageMode);
}

// With View > Hint Box on, the pointer over the score pane is framed on the page image: an 81 x 81
// frame around the same point of the page; off the option, or once the pointer leaves, none.
TEST(PageImages, TheHintBoxFramesThePointersPlaceOnThePageImage) {
    installScoreView();
    PairedFixture f;
    f.pairWithScan();
    ASSERT_EQ(f.splitter->rowCount(), 2);
    CEMFView* image = f.pane(0);
    CEMFView* score = f.pane(1);
    f.splitter->setSizes({450, 450});
    image->SetZoomIndex(9);
    image->ScrollRequest(kTop, kTop);
    score->ScrollRequest(kTop, kTop);
    platform::ApplicationSettings& app = platform::programSettings().application;
    const std::uint32_t saved = app.u32(0);
    app.setU32(0, saved | kAppHintBox);
    // A point 150, 75 into the first page as the score pane shows it.
    const platform::Rect page = score->Layout().pages[0].rect;
    const platform::Point at = score->Scroller().GetTrueScrollPosition();
    QTest::mouseMove(score, QPoint(page.left + 150 - at.x, page.top + 75 - at.y));
    const platform::Rect imagePage = image->Layout().pages[0].rect;
    const platform::Point imageAt = image->Scroller().GetTrueScrollPosition();
    EXPECT_EQ(image->ImageFrame(),
              QRect(imagePage.left + 150 - imageAt.x - 40, imagePage.top + 75 - imageAt.y - 40, 81, 81));
    EXPECT_TRUE(score->ImageFrame().isEmpty()) << "the score pane draws none";
    // The frame inverts what lies under it: black over the paper above the block, white over it.
    const QImage shot = image->grab().toImage();
    const QRect frame = image->ImageFrame();
    EXPECT_LT(qGray(shot.pixel(frame.left() + 40, frame.top())), 60) << "over the paper";
    EXPECT_GT(qGray(shot.pixel(frame.left(), frame.top() + 40)), 200) << "over the block";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(score, &leave);
    EXPECT_TRUE(image->ImageFrame().isEmpty());
    app.setU32(0, saved & ~kAppHintBox);
    QTest::mouseMove(score, QPoint(page.left + 160 - at.x, page.top + 75 - at.y));
    EXPECT_TRUE(image->ImageFrame().isEmpty()) << "without the Hint Box";
    app.setU32(0, saved);
}

}  // namespace
}  // namespace view
