// The Associate Image Files dialog and the image preview on screen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "imaging/io/image_files.h"
#include "imaging/ui/associate_images_dialog.h"
#include "imaging/ui/image_preview.h"
#include "support/golden.h"

namespace imaging::ui {
namespace {

// Three pages in one TIFF meet two score pages, so pairing must use up the images in order and
// leave one over.
TEST(AssociateImagesDialog, PairsTheSelectedLinesAndPreviewsTheImagePage) {
    const auto dir = testing_support::testTempDir();
    RasterImageList list;
    for (int i = 0; i < 3; ++i) {
        RasterImage page = NewBilevelImage(300, 200);
        // The byte is x >> 3 and the leftmost pixel is its highest bit: x = 10 sets 0x20 in byte
        // 1.
        for (int x = 0; x < 200; ++x) page.GetRow(100)[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        list.AddImage(std::move(page));
    }
    ASSERT_EQ(io::SaveImageList(dir / "op.tif", list, io::kFormatTiffG4), 0);
    std::vector<view::ImageAssocItem> pages(2);
    // scorePage counts from 0, so this line reads "page 2" below.
    pages[1].scorePage = 1;
    view::AssociateImagesModel model(pages, 1);
    CAssociateImagesDlg dialog(model);
    dialog.previewBox()->setChecked(true);
    dialog.resize(600, 400);
    dialog.AddImageFiles({QString::fromStdString((dir / "op.tif").string())});
    ASSERT_EQ(dialog.imageList()->count(), 3);
    EXPECT_EQ(dialog.imageList()->item(0)->text(), QStringLiteral("op.tif, p. 1"));
    EXPECT_EQ(dialog.scoreList()->topLevelItem(1)->text(0), QStringLiteral("page 2"));
    EXPECT_FALSE(dialog.preview()->thumbnail().isNull());
    // Nothing is selected between the two calls, so the first must leave the next score line and
    // the next image selected for the second.
    dialog.OnAssociate();
    dialog.OnAssociate();
    EXPECT_EQ(dialog.scoreList()->topLevelItem(0)->text(1), QStringLiteral("op.tif, p. 1"));
    EXPECT_EQ(dialog.scoreList()->topLevelItem(1)->text(1), QStringLiteral("op.tif, p. 2"));
    EXPECT_EQ(dialog.imageList()->count(), 1);
    dialog.previewBox()->setChecked(false);
    EXPECT_TRUE(dialog.preview()->thumbnail().isNull());
}

TEST(AssociateImagesDialog, AnArrowLeadsFromBesideTheAssociateButtonUpOverIt) {
    std::vector<view::ImageAssocItem> pages(1);
    view::AssociateImagesModel model(pages, 1);
    CAssociateImagesDlg dialog(model);
    dialog.resize(600, 400);
    dialog.show();
    const QImage shot = dialog.grab().toImage();
    const QRect b = dialog.associateButton()->geometry();
    // The head widens by a pixel a row on the left: only cx at the tip, out to cx - 9 nine rows
    // lower. Colours are compared exactly, so a blended edge would not count as ink.
    const int cx = b.center().x(), tip = b.top() - 20;
    const QColor ink = dialog.palette().color(QPalette::WindowText);
    auto inked = [&](int x, int y) { return QColor(shot.pixel(x, y)) == ink; };
    EXPECT_TRUE(inked(b.right() + 4, b.center().y()));   // the stub beside the button
    EXPECT_FALSE(inked(b.right() + 9, b.center().y()));  // which starts 6 pixels out
    EXPECT_TRUE(inked(cx, b.top() - 5));                 // the shaft above the button
    EXPECT_TRUE(inked(cx, tip));                         // the head's point
    EXPECT_FALSE(inked(cx - 1, tip));
    EXPECT_TRUE(inked(cx - 9, tip + 9));                 // its widest row
    EXPECT_FALSE(inked(cx - 10, tip + 9));
    EXPECT_FALSE(inked(cx, tip - 1));
}

TEST(ImagePreview, CentresTheThumbnailAndBlanksWithoutAnImage) {
    CImagePreview preview;
    preview.resize(100, 120);
    // Height comes first: a portrait page. The spare room is halved and rounded down: (100 - 91) /
    // 2 = 4 and (120 - 117) / 2 = 1.
    RasterImage page = NewBilevelImage(3300, 2550);
    ASSERT_TRUE(preview.SetRasterImage(&page));
    EXPECT_EQ(preview.thumbnail().size(), QSize(91, 117));
    EXPECT_EQ(preview.thumbnailOrigin(), QPoint(4, 1));
    // A file that cannot be shown must also drop the earlier thumbnail, not just return false.
    EXPECT_FALSE(preview.SetImageFile({}, 1));
    EXPECT_TRUE(preview.thumbnail().isNull());
}

}  // namespace
}  // namespace imaging::ui
