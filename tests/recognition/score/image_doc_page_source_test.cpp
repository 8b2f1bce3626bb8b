// Recognition over an open image document: its pages in order, the staves of its file found, and
// a page read again turned written back into the document.
#include <gtest/gtest.h>

#include "../drawn_page.h"
#include "imaging/bilevel_page.h"
#include "imaging/ui/image_doc.h"
#include "recognition/score/page_driver.h"
#include "recognition/score/ui/image_doc_page_source.h"

namespace recognition::score {
namespace {
namespace fs = std::filesystem;

TEST(ImageDocPageSource, WalksThePagesAndFindsTheStavesOfTheFile) {
    const fs::path file = fs::path(QV_SHARED_DIR) / "omr-corpus/pages/pf-brahms-waltz-39-10/page-300-g4.tif";
    if (!fs::exists(file)) GTEST_SKIP() << "no corpus page";
    imaging::ui::CImageDoc doc;
    ASSERT_TRUE(doc.onOpenDocument(QString::fromStdString(file.string())));
    doc.setPathName(QString::fromStdString(file.string()), false);
    ImageDocPageSource source(doc);

    RecognitionPageRecord record;
    EXPECT_EQ(source.GetFirstRecognitionPage(record), 1);
    EXPECT_FALSE(record.hasImage);
    EXPECT_EQ(record.path, file);
    ASSERT_EQ(source.GetNextRecognitionPage(record), kRecognitionPageReady);
    ASSERT_TRUE(record.hasImage);
    EXPECT_EQ(record.pageNumber, 1);

    // The same page and paper as a recognition of the file itself reads.
    FileListPageSource files({file});
    RecognitionPageRecord fromFile;
    files.GetFirstRecognitionPage(fromFile);
    ASSERT_EQ(files.GetNextRecognitionPage(fromFile), kRecognitionPageReady);
    ASSERT_TRUE(fromFile.hasImage);
    EXPECT_EQ(record.paperClass, fromFile.paperClass);
    EXPECT_EQ(record.image.GetXDpi(), fromFile.image.GetXDpi());
    const PageAnalysis viaDoc = analysePageImage(record.image);
    const PageAnalysis viaFile = analysePageImage(fromFile.image);
    EXPECT_GT(viaDoc.staves.count(), 4);
    EXPECT_EQ(viaDoc.staves.count(), viaFile.staves.count());
    for (int i = 0; i < std::min(viaDoc.staves.count(), viaFile.staves.count()); ++i)
        EXPECT_EQ(viaDoc.staves[i].spacing, viaFile.staves[i].spacing) << i;
    EXPECT_EQ(source.GetNextRecognitionPage(record), kRecognitionNoMorePages);
}

TEST(ImageDocPageSource, ATurnedPageGoesBackIntoTheDocumentAfterTheBatch) {
    using page::test_pages::DrawnPage;
    using page::test_pages::StaveDrawing;
    DrawnPage drawn(1200, 600, 300);
    StaveDrawing{100, 1100, 200.0, 20, 2, 1.0 / 60}.draw(drawn);
    imaging::RasterImage tilted = imaging::NewBilevelImage(drawn.height(), drawn.width());
    imaging::SetBilevelPolarity(tilted, imaging::PagePolarity::BlackIsOne);
    for (int y = 0; y < drawn.height(); ++y)
        std::copy_n(drawn.bits().data() + std::size_t(y) * std::size_t(drawn.stride()),
                    std::min(tilted.GetStride(), drawn.stride()), tilted.GetRow(y));
    imaging::RasterImage grey;
    imaging::CreateImage(grey, 100, 100, imaging::RasterType::Grey8);
    for (std::uint8_t& b : grey.GetPixelBytes()) b = 30;  // dark: all black once thresholded

    const PageAnalysis before = analysePageImage(tilted);
    ASSERT_EQ(before.staves.count(), 1);
    ASSERT_GT(std::abs(before.staves[0].drift), 10);
    imaging::ui::CImageDoc doc;
    doc.AppendPage(std::move(tilted));
    doc.AppendPage(std::move(grey));
    ImageDocPageSource source(doc);
    RecognitionPageRecord record;
    source.GetFirstRecognitionPage(record);
    ASSERT_EQ(source.GetNextRecognitionPage(record), kRecognitionPageReady);
    ASSERT_EQ(source.DeskewRecognitionPage(record, 60), kRecognitionPageReady);
    EXPECT_FALSE(record.deskewAllowed);
    // Until the batch is over the document keeps its page.
    EXPECT_EQ(doc.GetPage(0)->GetWidth(), 1200);
    EXPECT_FALSE(doc.isModified());
    ASSERT_EQ(source.GetNextRecognitionPage(record), kRecognitionPageReady);
    EXPECT_EQ(record.image.GetBitCount(), 1);  // the grey page, made black and white
    EXPECT_EQ(record.pageNumber, 2);

    EXPECT_EQ(source.WriteBack(), 1);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_EQ(doc.GetPage(1)->GetBitCount(), 8);  // an untouched page stays as it was
    // The stave runs level in the page written back.
    const PageAnalysis turned = analysePageImage(*doc.GetPage(0));
    ASSERT_EQ(turned.staves.count(), 1);
    EXPECT_LE(std::abs(turned.staves[0].drift), 2);
    EXPECT_EQ(source.WriteBack(), 0);  // once only

    // A page whose reading as loaded the batch kept stays as it is.
    imaging::ui::CImageDoc kept;
    imaging::RasterImage page;
    ASSERT_EQ(imaging::CopyImage(page, *doc.GetPage(1)), imaging::kImageOk);
    kept.AppendPage(std::move(page));
    ImageDocPageSource asLoaded(kept);
    asLoaded.GetFirstRecognitionPage(record);
    ASSERT_EQ(asLoaded.GetNextRecognitionPage(record), kRecognitionPageReady);
    ASSERT_EQ(asLoaded.DeskewRecognitionPage(record, 60), kRecognitionPageReady);
    record.deskewAllowed = true;
    asLoaded.StoreRecognitionResult(record);
    EXPECT_EQ(asLoaded.WriteBack(), 0);
    EXPECT_FALSE(kept.isModified());
}

}  // namespace
}  // namespace recognition::score
