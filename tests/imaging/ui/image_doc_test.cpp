// The image document and its view: opening, the page limit, save formats, rotation, deskew, and
// the Selection tool's lift, move, put-down and paste with one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QtEndian>
#include <deque>
#include <fstream>
#include <map>

#include "framework/file_dialogs.h"
#include "imaging/io/image_files.h"
#include "imaging/ops/convert.h"
#include "imaging/ui/image_view.h"
#include "imaging/ui/open_images.h"
#include "framework/doc_template.h"
#include "framework/shell.h"
#include "platform/file_names.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"

namespace imaging::ui {
namespace {
namespace fs = std::filesystem;

// A Bilevel page in the library's polarity (a 1 bit is black), black where `black` says.
template <class F>
RasterImage bilevel(int w, int h, F black) {
    // NewBilevelImage takes the height first, this helper the width. Bits are only ever set here,
    // so the paper stays white only because a new image starts with all bits 0.
    RasterImage page = NewBilevelImage(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (black(x, y)) page.GetRow(y)[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    return page;
}

// Grey8 runs the other way from Bilevel: 0 is black and 255 white. CreateImage, too, takes the
// height before the width.
RasterImage grey(int w, int h, int value) {
    RasterImage page;
    CreateImage(page, h, w, RasterType::Grey8);
    for (std::uint8_t& b : page.GetPixelBytes()) b = std::uint8_t(value);
    return page;
}

// Only for pages of 1 bit a pixel; on a grey page it would read bits out of the wrong samples. For
// x = 10 it shifts byte 1 right by 5.
bool black(const RasterImage& page, int x, int y) { return (page.GetRow(y)[x >> 3] >> (7 - (x & 7))) & 1; }

// Plays back prepared answers to the save dialog. Once they run out it answers Cancel, so a
// document that keeps asking comes to an end instead of looping.
class ScriptedFileDialogs : public framework::FileDialogs {
public:
    std::deque<std::pair<QString, int>> answers;  // path and filter index; empty path: Cancel
    std::vector<framework::FileDialogRequest> asked;
    QStringList openFiles(framework::FileDialogRequest&) override { return {}; }
    QString saveFile(framework::FileDialogRequest& r) override {
        // Copied before the answer overwrites filterIndex, so asked holds the filter the document
        // proposed and not the one chosen.
        asked.push_back(r);
        if (answers.empty()) return {};
        auto [path, filter] = answers.front();
        answers.pop_front();
        r.filterIndex = filter;
        return path;
    }
};

class ScriptedDocUi : public ImageDocUi {
public:
    std::deque<int> thresholdAnswers;
    int rotateMode = 0;
    double rotateAngle = 0;
    bool askRotation(double& angle, int& mode) override {
        angle = rotateAngle;
        mode = rotateMode;
        return true;
    }
    // The return value steers the caller: 2 previews and asks again, 1 accepts and 0 cancels. An
    // empty queue cancels, which ends the asking. The threshold is fixed at 128, so a grey of 10
    // turns black and 200 white.
    int askThreshold(int& threshold) override {
        threshold = 128;
        if (thresholdAnswers.empty()) return 0;
        const int a = thresholdAnswers.front();
        thresholdAnswers.pop_front();
        return a;
    }
    void showImageInfo(const RasterImage&, int, const QString&, int) override {}
};

class ImageDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing_support::testTempDir();
        framework::installFileDialogs(&files);
        installImageDocUi(&ui);
    }
    // The installed pointers lead to members of this fixture, so they must be taken back before it
    // is destroyed.
    void TearDown() override {
        framework::installFileDialogs(nullptr);
        installImageDocUi(nullptr);
    }
    QString path(const char* name) const { return QString::fromStdString((dir / name).string()); }

    fs::path dir;
    testing_support::ScriptedMessageBoxes boxes;
    // Holds a reference to boxes and so is declared after it; members are destroyed in reverse
    // order, which unhooks the boxes while they still exist.
    platform::ScopedMessageBoxes scopedBoxes{boxes};
    ScriptedFileDialogs files;
    ScriptedDocUi ui;
};

TEST_F(ImageDocTest, OpensAtMost32Pages) {
    RasterImageList list;
    // Each of the first 32 pages has its own black column, so black at x = 31 on page 31 shows
    // that the first 32 were kept in their order. Pages 32 to 39 repeat columns 0 to 7.
    for (int i = 0; i < 40; ++i) list.AddImage(bilevel(32, 16, [i](int x, int) { return x == i % 32; }));
    ASSERT_EQ(io::SaveImageList((dir / "forty.tif"), list, io::kFormatTiffG4), 0);
    CImageDoc doc;
    ASSERT_TRUE(doc.onOpenDocument(path("forty.tif")));
    EXPECT_EQ(doc.GetPageCount(), 32);
    EXPECT_EQ(doc.GetSaveFormat(), io::kFormatTiffG4);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(black(*doc.GetPage(31), 31, 0));
}

// A name that is not UTF-8 (Latin-1 "\xc9tude") opens the page file it names, of either format.
TEST_F(ImageDocTest, PagesNamedInAnotherEncodingOpen) {
    RasterImageList one;
    one.AddImage(bilevel(16, 8, [](int x, int) { return x == 3; }));
    for (const auto& [extension, format] : {std::pair{".tif", io::kFormatTiffG4}, std::pair{".bmp", io::kFormatBmp}}) {
        SCOPED_TRACE(extension);
        // The escape ends at \xc9 because t is no hex digit. That byte followed by t is not valid
        // UTF-8, so QString::fromStdString would lose it; fileNameFromBytes has to keep it.
        const std::string name = (dir / ("\xc9tude" + std::string(extension))).string();
        ASSERT_EQ(io::SaveImageList(name, one, format), 0);
        CImageDoc doc;
        EXPECT_TRUE(doc.onOpenDocument(platform::fileNameFromBytes(name)));
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(doc.GetPageCount(), 1);
    }
}

TEST_F(ImageDocTest, RefusedFilesNameTheReason) {
    // A 24-bit BMP and an RLE-compressed one.
    RasterImage colour;
    CreateImage(colour, 4, 4, RasterType::Rgb24);
    RasterImageList one;
    one.AddImage(std::move(colour));
    ASSERT_EQ(io::SaveImageList(dir / "colour.bmp", one, io::kFormatBmp), 0);
    // A 14-byte file header, a 40-byte info header and 8 bytes of data. The fields set are the
    // file size, the data offset, the info header size, width, height, planes, bits per pixel and
    // compression.
    std::vector<std::uint8_t> rle(14 + 40 + 8, 0);
    rle[0] = 'B', rle[1] = 'M';
    qToLittleEndian<std::uint32_t>(std::uint32_t(rle.size()), rle.data() + 2);
    qToLittleEndian<std::uint32_t>(14 + 40, rle.data() + 10);
    qToLittleEndian<std::uint32_t>(40, rle.data() + 14);
    qToLittleEndian<std::int32_t>(2, rle.data() + 18);
    qToLittleEndian<std::int32_t>(2, rle.data() + 22);
    qToLittleEndian<std::uint16_t>(1, rle.data() + 26);
    qToLittleEndian<std::uint16_t>(8, rle.data() + 28);
    qToLittleEndian<std::uint32_t>(1, rle.data() + 30);  // BI_RLE8
    {
        // The block closes the stream, so the bytes are on disk before the document opens the
        // file.
        std::ofstream f(dir / "rle.bmp", std::ios::binary);
        f.write(reinterpret_cast<const char*>(rle.data()), std::streamsize(rle.size()));
    }
    struct Case {
        const char* file;
        std::uint32_t message;
    };
    for (const Case& c : {Case{"colour.bmp", 63052}, Case{"rle.bmp", 63057}}) {
        // The fixture's boxes serve both cases; without this the second would count the first
        // one's message too.
        boxes.shown.clear();
        CImageDoc doc;
        EXPECT_FALSE(doc.onOpenDocument(path(c.file)));
        ASSERT_EQ(boxes.shown.size(), 1u) << c.file;
        EXPECT_EQ(boxes.shown[0].text, platform::loadQString(c.message)) << c.file;
        EXPECT_EQ(doc.GetPageCount(), 0);
    }
}

TEST_F(ImageDocTest, SaveFormatChecksAskAgain) {
    // Two grey pages: G4 is refused (63058), then Bitmap (63059), then PackBits saves.
    CImageDoc doc;
    doc.AppendPage(grey(8, 8, 100));
    doc.AppendPage(grey(8, 8, 200));
    // Filter 3 is G4, which holds only 1-bit pages; 4 is Bitmap, which holds a single page; 2 is
    // PackBits, which takes both pages as they are. Each refusal shows a message and brings the
    // dialog back.
    files.answers = {{path("out.tif"), 3}, {path("out.bmp"), 4}, {path("out.tif"), 2}};
    ASSERT_TRUE(doc.doSave(QString(), true));
    ASSERT_EQ(files.asked.size(), 3u);
    EXPECT_EQ(files.asked[0].filterIndex, 3);  // several pages: G4 proposed
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, platform::loadQString(63058));
    EXPECT_EQ(boxes.shown[1].text, platform::loadQString(63059));
    EXPECT_EQ(doc.GetSaveFormat(), io::kFormatTiffPackBits);
    // The chosen out.tif is saved with its extension in capitals, so on a file system that tells
    // case apart the file must be loaded as out.TIF.
    EXPECT_TRUE(doc.pathName().endsWith(QLatin1String("out.TIF")));
    int count = 0;
    io::ImageFormat format = 0;
    auto list = io::LoadImageList((dir / "out.TIF"), &format);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetImageCount(), 2);
    EXPECT_EQ(format, io::kFormatTiffPackBits);
    (void)count;
    // A one-page document proposes PackBits; Cancel saves nothing.
    CImageDoc single;
    single.AppendPage(grey(8, 8, 1));
    EXPECT_FALSE(single.doSave(QString(), true));
    EXPECT_EQ(files.asked.back().filterIndex, 2);
}

TEST_F(ImageDocTest, QuarterTurnsLookAlikeOnBothKinds) {
    // A mark at the top left goes to the bottom left after a turn to the left.
    CImageDoc doc;
    // A left turn takes (x, y) to (y, 39 - x) on this page 40 wide, so the mark's pixel (1, 1)
    // lands at (1, 38) and the new width is the old height, 20.
    doc.AppendPage(bilevel(40, 20, [](int x, int y) { return x < 4 && y < 4; }));
    RasterImage g = grey(40, 20, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) g.GetRow(y)[x] = 0;
    doc.AppendPage(std::move(g));
    doc.OnRotate(image_cmd::kRotateLeft);
    const RasterImage& bw = *doc.GetPage(0);
    ASSERT_EQ(bw.GetWidth(), 20);
    EXPECT_TRUE(black(bw, 1, 38));
    // OnRotate turns the current page only, and appending the second page left the first one
    // current.
    doc.OnPageStep(1);
    doc.OnRotate(image_cmd::kRotateLeft);
    const RasterImage& gr = *doc.GetPage(1);
    ASSERT_EQ(gr.GetWidth(), 20);
    EXPECT_LT(gr.GetRow(38)[1], 128);
    EXPECT_GT(gr.GetRow(1)[1], 128);
}

TEST_F(ImageDocTest, ClipKeepsTheSizeAndUndoRestores) {
    CImageDoc doc;
    doc.AppendPage(grey(60, 40, 90));
    ui.rotateAngle = 30;
    // Mode 0 clips: the turned picture is cut to the old 60 x 40, and corners with no source pixel
    // are filled with white.
    ui.rotateMode = 0;
    doc.OnRotate(image_cmd::kRotateAny);
    EXPECT_EQ(doc.GetCurrentImage()->GetWidth(), 60);
    EXPECT_EQ(doc.GetCurrentImage()->GetHeight(), 40);
    EXPECT_EQ(doc.GetCurrentImage()->GetRow(0)[0], 255);  // a corner turned in from outside
    ASSERT_TRUE(doc.HasUndo());
    doc.OnUndo();
    EXPECT_EQ(doc.GetCurrentImage()->GetRow(0)[0], 90);
    EXPECT_TRUE(doc.HasRedo());
    // A page switch drops both.
    doc.AppendPage(grey(4, 4, 1));
    // Undo and redo belong to the page being shown, so stepping to another must forget them.
    doc.OnPageStep(1);
    EXPECT_FALSE(doc.HasUndo() || doc.HasRedo());
}

TEST_F(ImageDocTest, DeskewTurnsTheDrawnLineLevel) {
    // The slope is atan(5 / 100) = 2.86 degrees, rounded to 3. A line that falls to the right
    // gives 360 - 3 = 357; a rising one gives 360 + 3 = 363, which is not brought back below 360.
    EXPECT_EQ(DeskewAngle(0, 0, 100, 5), 357);
    EXPECT_EQ(DeskewAngle(0, 5, 100, 0), 363);  // a rising line: turned back by 3 the other way
    // A line falling 5 in 100 on the page is level afterwards.
    CImageDoc doc;
    // Integer division drops the line one row every 20 columns, from row 80 at the left to row 99
    // at the right edge.
    doc.AppendPage(bilevel(400, 200, [](int x, int y) { return y == 80 + x * 5 / 100; }));
    CImageDoc level;
    EXPECT_EQ(doc.DeskewByLine(0, 0, 100, 0), 0);  // a horizontal line turns nothing
    ASSERT_EQ(doc.DeskewByLine(0, 0, 100, 5), 1);
    const RasterImage& page = *doc.GetCurrentImage();
    EXPECT_EQ(page.GetWidth(), 400);
    int firstRow = -1, lastRow = -1;
    for (int y = 0; y < 200; ++y) {
        if (black(page, 60, y) && firstRow < 0) firstRow = y;
        if (black(page, 340, y) && lastRow < 0) lastRow = y;
    }
    // Without this check a page that had lost its line would pass, since both rows would be -1.
    ASSERT_GE(firstRow, 0);
    // Turning by 3 degrees where 2.86 are needed leaves about 0.7 of a row over these 280 columns,
    // hence the tolerance.
    EXPECT_NEAR(firstRow, lastRow, 2);
    EXPECT_TRUE(doc.HasUndo());
}

TEST_F(ImageDocTest, ConvertToBlackAndWhiteWithPreview) {
    CImageDoc doc;
    RasterImage g = grey(8, 8, 200);
    g.GetRow(0)[0] = 10;
    doc.AppendPage(std::move(g));
    ui.thresholdAnswers = {2, 0};  // preview, then Cancel: the grey page is back
    doc.OnConvertToBw();
    EXPECT_EQ(doc.GetCurrentImage()->GetBitCount(), 8);
    ui.thresholdAnswers = {2, 1};
    doc.OnConvertToBw();
    ASSERT_EQ(doc.GetCurrentImage()->GetBitCount(), 1);
    EXPECT_TRUE(black(*doc.GetCurrentImage(), 0, 0));
    EXPECT_FALSE(black(*doc.GetCurrentImage(), 1, 0));
    // One undo leads back to the grey page although a preview came first, so a preview must not
    // leave a step of its own.
    doc.OnUndo();
    EXPECT_EQ(doc.GetCurrentImage()->GetBitCount(), 8);
}

// The Selection tool at 100 %.
class ImageViewTest : public ImageDocTest {
protected:
    void SetUp() override {
        ImageDocTest::SetUp();
        // A square over columns and rows 20 to 39, and a line across the whole page at row 90 for
        // pieces to be dropped on.
        doc.AppendPage(bilevel(200, 100, [](int x, int y) { return (x >= 20 && x < 40 && y >= 20 && y < 40) || y == 90; }));
        view = std::make_unique<CImageView>(doc);
        doc.addView(view.get());
        // At this zoom a view pixel is an image pixel, so the mouse positions in the tests can be
        // read as page coordinates.
        view->SetZoomIndex(9);  // 100 %
        view->onInitialUpdate();
    }
    void TearDown() override {
        // The document must let go of the view before the view is destroyed, and both steps come
        // before the base class takes its hooks away.
        doc.removeView(view.get());
        view.reset();
        ImageDocTest::TearDown();
    }
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        view->MousePress(from, button);
        view->MouseMove(to, button);
        view->MouseRelease(to, button);
    }
    const RasterImage& page() { return *doc.GetCurrentImage(); }

    CImageDoc doc;
    std::unique_ptr<CImageView> view;
};

TEST_F(ImageViewTest, LeftDragLiftsClickOutsidePutsDownUndoRestores) {
    // A drag that starts outside any band only draws one; lifting takes a second drag that starts
    // inside it.
    drag({9, 9}, {51, 51});  // a band around the square
    ASSERT_FALSE(view->IsFloating());
    drag({30, 30}, {130, 30});  // drag it 100 pixels to the right
    ASSERT_TRUE(view->IsFloating());
    EXPECT_FALSE(black(page(), 30, 30));  // lifted: the place is white
    // The piece now covers about x 109 to 151, so this point lies outside it. The press alone puts
    // it down.
    view->MousePress({5, 70}, Qt::LeftButton);  // outside: put down
    view->MouseRelease({5, 70}, Qt::LeftButton);
    EXPECT_FALSE(view->IsFloating());
    EXPECT_TRUE(black(page(), 130, 30));
    EXPECT_FALSE(black(page(), 30, 30));
    // The lift, the move and the put-down are one step, so a single undo brings the square back
    // and clears the copy at its new place.
    doc.OnUndo();
    EXPECT_TRUE(black(page(), 30, 30));
    EXPECT_FALSE(black(page(), 130, 30));
}

TEST_F(ImageViewTest, RightDragCopies) {
    drag({9, 9}, {51, 51});
    drag({30, 30}, {130, 30}, Qt::RightButton);
    ASSERT_TRUE(view->IsFloating());
    EXPECT_TRUE(black(page(), 30, 30));  // the source stays
    view->MousePress({5, 70}, Qt::LeftButton);
    EXPECT_TRUE(black(page(), 130, 30));
    EXPECT_TRUE(black(page(), 30, 30));
}

TEST_F(ImageViewTest, TransparentPutDownKeepsThePageInk) {
    // The square with white around it, moved down over the line at y 90: the piece is white there.
    doc.onCommand(image_cmd::kTransparent);
    drag({9, 9}, {51, 51});
    // Moves the piece 50 rows down, so page row 90 meets the piece's row from 40, just below the
    // square and white. Transparent white must leave the line's ink alone.
    drag({30, 30}, {30, 80});
    view->MousePress({150, 20}, Qt::LeftButton);
    ASSERT_FALSE(view->IsFloating());
    for (int x = 12; x < 48; ++x) EXPECT_TRUE(black(page(), x, 90)) << x;
    EXPECT_TRUE(black(page(), 30, 80));  // the square's ink, at its new place
    // Opaque: the piece's white covers the line.
    doc.OnUndo();
    ASSERT_TRUE(black(page(), 30, 30));
    doc.onCommand(image_cmd::kOpaque);
    drag({9, 9}, {51, 51});
    drag({30, 30}, {30, 80});
    view->MousePress({150, 20}, Qt::LeftButton);
    // x 15 lies under the piece, whose white now wipes the line; x 60 lies beside it and keeps its
    // ink.
    EXPECT_FALSE(black(page(), 15, 90));
    EXPECT_TRUE(black(page(), 60, 90));
}

TEST_F(ImageViewTest, PasteWhileFloatingPutsTheFirstPieceDown) {
    QImage black5(5, 5, QImage::Format_RGB32);
    black5.fill(Qt::black);
    QApplication::clipboard()->setImage(black5);
    drag({9, 9}, {51, 51});
    drag({30, 30}, {130, 30});
    ASSERT_TRUE(view->IsFloating());
    // Only one piece can float, so pasting must first settle the moved one into the page or its
    // ink would be lost.
    view->onCommand(view_cmd::kPaste);
    // The moved square is in the page, the pasted piece floats.
    EXPECT_TRUE(black(page(), 130, 30));
    ASSERT_TRUE(view->IsFloating());
    EXPECT_EQ(doc.GetFloatImage()->GetWidth(), 5);
    // black() reads single bits with 1 as black, so this also shows that the RGB picture was
    // converted to the kind of the page.
    EXPECT_TRUE(black(*doc.GetFloatImage(), 2, 2));
}

TEST_F(ImageViewTest, TooLargeAClipboardImagePastesNothing) {
    const std::size_t limit = GetImageByteLimit();
    SetImageByteLimit(64 * 64);
    // Left unfilled because only its size counts: at 8 bits a pixel it already needs 10000 bytes
    // against a limit of 4096.
    QApplication::clipboard()->setImage(QImage(100, 100, QImage::Format_RGB32));
    view->onCommand(view_cmd::kPaste);
    // The limit is global, so it is put back before the checks and does not reach other tests.
    SetImageByteLimit(limit);
    EXPECT_FALSE(view->IsFloating());
    EXPECT_FALSE(doc.HasUndo());
}

// The rubber band and the Deskew line show over ink as well as paper.
TEST_F(ImageViewTest, TrackingFeedbackInvertsWhatLiesBelow) {
    const auto paint = [&] {
        // As large as the page at 100 %, so a pixel of the shot is the page pixel at the same
        // place.
        QImage shot(200, 100, QImage::Format_RGB32);
        QPainter p(&shot);
        view->PaintCanvas(p, shot.rect());
        return shot;
    };
    drag({9, 9}, {31, 51});  // the right edge (x 30) crosses the square
    const platform::Rect r = view->SelectionRect();
    // right is exclusive: a band drawn to 31 has its last column at 30, inside the square.
    ASSERT_EQ(r.right - 1, 30);
    QImage shot = paint();
    int lightOnInk = 0, darkOnPaper = 0;
    for (int y = 20; y < 40; ++y) lightOnInk += shot.pixel(30, y) == qRgb(255, 255, 255);
    for (int y = 20; y < 40; ++y) darkOnPaper += shot.pixel(r.left, y) == qRgb(0, 0, 0);
    // More than 5 of the 20 rows is enough, so the band's outline need not be solid.
    EXPECT_GT(lightOnInk, 5);
    EXPECT_GT(darkOnPaper, 5);

    doc.SetTool(kToolDeskew);
    view->MousePress({0, 30}, Qt::LeftButton);
    view->MouseMove({60, 30}, Qt::LeftButton);
    shot = paint();
    EXPECT_EQ(shot.pixel(10, 30), qRgb(255, 0, 0));
    // The line is red on white paper; over the black square, columns 20 to 39, the same inversion
    // gives the complement, cyan.
    EXPECT_EQ(shot.pixel(30, 30), qRgb(0, 255, 255));
    EXPECT_EQ(shot.pixel(50, 30), qRgb(255, 0, 0));
    view->MouseRelease({60, 30}, Qt::LeftButton);  // level: only an update
    EXPECT_TRUE(black(page(), 30, 30));
}

TEST_F(ImageViewTest, TheCursorFollowsTheToolAndTheBandsHandleUnderIt) {
    drag({9, 9}, {51, 51});
    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } kBand[] = {
        {{30, 30}, Qt::SizeAllCursor},   {{9, 30}, Qt::SizeHorCursor},   {{51, 30}, Qt::SizeHorCursor},
        {{30, 9}, Qt::SizeVerCursor},    {{30, 51}, Qt::SizeVerCursor},  {{9, 9}, Qt::SizeFDiagCursor},
        {{51, 51}, Qt::SizeFDiagCursor}, {{51, 9}, Qt::SizeBDiagCursor}, {{9, 51}, Qt::SizeBDiagCursor},
        {{150, 80}, Qt::ArrowCursor},
    };
    for (const auto& c : kBand) EXPECT_EQ(view->CursorAt(c.at).shape(), c.shape) << c.at.x() << "," << c.at.y();
    // The canvas takes it as the pointer moves.
    view->MouseMove({9, 30}, Qt::NoButton);
    const QWidget* canvas = view->findChild<QScrollArea*>()->widget();
    EXPECT_EQ(canvas->cursor().shape(), Qt::SizeHorCursor);
    // A floating piece is moved, never resized: only its inside shows the move cursor.
    drag({30, 30}, {40, 30});
    ASSERT_TRUE(view->IsFloating());
    EXPECT_EQ(view->CursorAt({40, 30}).shape(), Qt::SizeAllCursor);
    EXPECT_EQ(view->CursorAt({19, 30}).shape(), Qt::ArrowCursor);

    for (int tool : {kToolLine, kToolBrush, kToolDeskew}) {
        // The point is the one that showed the move cursor; with these tools the cursor no longer
        // depends on what lies under it.
        doc.SetTool(tool);
        EXPECT_EQ(view->CursorAt({30, 30}).shape(), Qt::CrossCursor) << tool;
    }
    doc.SetTool(kToolZoom);
    EXPECT_EQ(view->CursorAt({30, 30}).shape(), Qt::BitmapCursor);
}

TEST_F(ImageViewTest, AButtonHeldNearTheEdgeScrollsAndALineShowsItsEnds) {
    struct PaneShell : framework::Shell {
        std::map<int, QString> panes;
        void setStatusText(int pane, const QString& text) override { panes[pane] = text; }
    } shell;
    // Declared after shell, so the hook is gone before the shell it points to is destroyed.
    test::ScopedHooks hooksGuard(framework::installShell, &shell);
    view->SetZoomIndex(11);  // 400 %: 800 x 400 view pixels
    view->resize(240, 180);
    view->show();
    // The scroll ranges checked next are settled only once the shown window has handled its layout
    // events.
    QApplication::processEvents();
    auto* scroll = view->findChild<QScrollArea*>();
    const QWidget* canvas = scroll->widget();
    QScrollBar* v = scroll->verticalScrollBar();
    QScrollBar* h = scroll->horizontalScrollBar();
    ASSERT_GT(v->maximum(), 20);
    ASSERT_GT(h->maximum(), 20);

    doc.SetTool(kToolLine);
    // Mouse positions are given in canvas coordinates, so points chosen in the window go through
    // mapFrom, which takes the scroll position into account.
    const QPoint start = canvas->mapFrom(scroll->viewport(), QPoint(50, 50));
    view->MousePress(start, Qt::LeftButton);
    // Inside the window: no scrolling; the panes show the line's start and end in image pixels.
    view->MouseMove(canvas->mapFrom(scroll->viewport(), QPoint(100, 60)), Qt::LeftButton);
    EXPECT_EQ(v->value(), 0);
    EXPECT_EQ(h->value(), 0);
    // View pixels are divided by 4 and rounded down: 50 gives 12, while the end at 100, 60 gives
    // 25, 15.
    EXPECT_EQ(shell.panes[2], QStringLiteral("12,12"));
    EXPECT_EQ(shell.panes[3], QStringLiteral("25,15"));
    // Within 10 pixels of the bottom right corner: 10 pixels down and right per move.
    const QSize client = scroll->viewport()->size();
    const QPoint corner = canvas->mapFrom(scroll->viewport(), QPoint(client.width() - 3, client.height() - 3));
    view->MouseMove(corner, Qt::LeftButton);
    EXPECT_EQ(v->value(), 10);
    EXPECT_EQ(h->value(), 10);
    // Mapped anew because the canvas has moved by 10: the old corner point would now lie 13 pixels
    // from the edge, outside the zone that scrolls.
    view->MouseMove(canvas->mapFrom(scroll->viewport(), QPoint(client.width() - 3, client.height() - 3)), Qt::LeftButton);
    EXPECT_EQ(v->value(), 20);
    // Without a button nothing scrolls.
    view->MouseMove(canvas->mapFrom(scroll->viewport(), QPoint(2, 2)), Qt::NoButton);
    EXPECT_EQ(v->value(), 20);
    EXPECT_EQ(h->value(), 20);
    view->hide();
}

// Scanned pages open as a new image document, kept with a 1 bit black.
TEST(OpenImagesAsDocument, TakesThePagesIntoANewDocument) {
    struct TemplateShell : framework::Shell {
        framework::DocTemplate images{framework::kImageKind, 130, [] { return std::make_unique<CImageDoc>(); }};
        framework::DocTemplate* GetDocTemplate(unsigned kind) const override {
            // The method is const but has to hand out a template that can be changed, hence the
            // cast; other kinds get null.
            return kind == framework::kImageKind ? const_cast<framework::DocTemplate*>(&images) : nullptr;
        }
    } shell;
    std::vector<RasterImage> pages;
    // Display polarity: a 0 bit is black; the top-left pixel black.
    RasterImage shown = bilevel(16, 8, [](int x, int y) { return !(x == 0 && y == 0); });
    pages.push_back(std::move(shown));
    pages.push_back(grey(10, 10, 40));
    CImageDoc* doc = nullptr;
    {
        test::ScopedHooks hooksGuard(framework::installShell, &shell);
        doc = dynamic_cast<CImageDoc*>(OpenImagesAsDocument(std::move(pages)));
    }
    ASSERT_NE(doc, nullptr);
    // The pages are handed over, not copied, and the caller's vector must be left empty.
    EXPECT_TRUE(pages.empty());
    ASSERT_EQ(doc->GetPageCount(), 2);
    EXPECT_TRUE(black(*doc->GetPage(0), 0, 0));
    EXPECT_FALSE(black(*doc->GetPage(0), 5, 5));
    EXPECT_EQ(doc->GetPage(1)->GetBitCount(), 8);
    EXPECT_TRUE(doc->isModified());
    // With no pages there is no document, and the answer comes even though the shell's hook has
    // already gone.
    EXPECT_EQ(OpenImagesAsDocument({}), nullptr);
}

TEST_F(ImageViewTest, ZoomStepsAndTheReducedCopy) {
    view->SetZoomIndex(8);  // 50 %
    EXPECT_EQ(view->pane().destRect().width(), 100);
    EXPECT_EQ(view->pane().displayCopy().GetWidth(), 100);
    // An index past the last step is held at the largest zoom, 400 %, the one index 11 gives.
    view->SetZoomIndex(20);
    EXPECT_EQ(view->ZoomPercent(), 400);
}

}  // namespace
}  // namespace imaging::ui
