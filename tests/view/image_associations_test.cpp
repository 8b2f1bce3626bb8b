// Associating image pages with score pages: labels, the pairing that moves down both lists, and
// writing back only on confirmation.
#include <gtest/gtest.h>

#include "document/score_document.h"
#include "imaging/io/image_files.h"
#include "model/score_model.h"
#include "store/score_cursor.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"
#include "view/image_associations.h"
#include "view/page_images.h"

namespace view {
namespace {
namespace fs = std::filesystem;

// Checks the pairing of image pages with score pages at three levels: the label texts of one
// ImageAssocItem, the two lists of AssociateImagesModel, and RunAssociateImages on a real
// document. writePages supplies small multi-page TIFF files for the model to read.
// ScriptedAssociate stands in for the dialog, and CollectPageImages reads back what reached the
// document.
void writePages(const fs::path& path, int count) {
    imaging::RasterImageList list;
    for (int i = 0; i < count; ++i) list.AddImage(imaging::NewBilevelImage(20, 30));
    ASSERT_EQ(imaging::io::SaveImageList(path, list, imaging::io::kFormatTiffG4), 0);
}

// Plays the user: adds the files, pairs rows from the top, then returns `ok` as the choice between
// OK and Cancel.
class ScriptedAssociate : public AssociateImagesUi {
public:
    std::vector<QString> files;
    int associations = 0;
    bool ok = true;
    bool run(AssociateImagesModel& model) override {
        for (const QString& f : files) model.AddImageFile(f);
        int score = 0, image = 0;
        // The rows one call returns are the input of the next, as when a dialog moves its
        // selection. The result is ignored, so running out of images does not stop the script.
        for (int i = 0; i < associations; ++i) model.Associate(score, image, &score, &image);
        return ok;
    }
};

TEST(ImageAssociations, LabelsFollowTheScoreAndTheFile) {
    // Image page 2 of 3 counts from one, while the part 1 and page 4 after it count from zero and
    // are shown as part 2, page 5.
    ImageAssocItem item{QStringLiteral("/scans/op1.tif"), 2, 3, 1, 4};
    EXPECT_EQ(ScorePageLabel(item, 1), QStringLiteral("page 5"));
    EXPECT_EQ(ScorePageLabel(item, 2), QStringLiteral("part 2, page 5"));
    EXPECT_EQ(AssociatedImageText(item), QStringLiteral("op1.tif, p. 2"));
    item.imagePageCount = 1;
    EXPECT_EQ(AssociatedImageText(item), QStringLiteral("op1.tif"));
    // A page count of 0 means no image, even though the path is still set.
    item.imagePageCount = 0;
    EXPECT_TRUE(AssociatedImageText(item).isEmpty());
}

TEST(ImageAssociations, AssociateMovesDownBothLists) {
    const fs::path dir = testing_support::testTempDir();
    writePages(dir / "three.tif", 3);
    writePages(dir / "one.tif", 1);
    AssociateImagesModel model(std::vector<ImageAssocItem>(3), 1);
    EXPECT_EQ(model.AddImageFile(QString::fromStdString((dir / "three.tif").string())), 3);
    EXPECT_EQ(model.AddImageFile(QString::fromStdString((dir / "one.tif").string())), 1);
    // A file that cannot be read adds no rows, so the list holds 3 + 1 = 4.
    EXPECT_EQ(model.AddImageFile(QString::fromStdString((dir / "missing.tif").string())), 0);
    ASSERT_EQ(model.imagePages().size(), 4u);
    EXPECT_EQ(AssociatedImageText(model.imagePages()[3]), QStringLiteral("one.tif"));
    int score = 0, image = 0;
    // A paired image leaves its list, so row 0 holds the next one each time: pages 1, 2 and 3 of
    // three.tif go, and one.tif remains.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(model.Associate(score, image, &score, &image));
    EXPECT_EQ(model.scorePages()[0].imagePage, 1);
    EXPECT_EQ(model.scorePages()[2].imagePage, 3);
    EXPECT_EQ(score, 2);  // stays on the last row
    ASSERT_EQ(model.imagePages().size(), 1u);
    // Associating a row again replaces its image.
    ASSERT_TRUE(model.Associate(0, 0, &score, &image));
    EXPECT_EQ(AssociatedImageText(model.scorePages()[0]), QStringLiteral("one.tif"));
    // The list is empty now: the image that was replaced does not return to it, so the next call
    // has nothing to pair.
    EXPECT_EQ(image, -1);
    EXPECT_FALSE(model.Associate(1, 0));
}

TEST(ImageAssociations, OkWritesThePairsCancelChangesNothing) {
    const fs::path dir = testing_support::testTempDir();
    writePages(dir / "scan.tif", 2);
    document::CEMFDoc doc;
    ASSERT_TRUE(doc.onNewDocument());
    // Cleared so that the later checks see only changes made by the association.
    doc.setModifiedFlag(false);
    int parts = 0;
    const std::vector<ImageAssocItem> pages = CollectPageImages(doc, &parts);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(parts, 1);
    EXPECT_EQ(pages[0].imagePageCount, 0);

    ScriptedAssociate ui;
    {
        test::ScopedHooks uiGuard(installAssociateImagesUi, &ui);
        ui.files = {QString::fromStdString((dir / "scan.tif").string())};
        ui.associations = int(pages.size());
        // The script adds and pairs before it cancels, so the untouched document shows that the
        // pairs were held in the model alone.
        ui.ok = false;
        EXPECT_FALSE(RunAssociateImages(doc));
        EXPECT_FALSE(doc.isModified());
        EXPECT_EQ(CollectPageImages(doc)[0].imagePageCount, 0);

        ui.ok = true;
        EXPECT_TRUE(RunAssociateImages(doc));
    }
    EXPECT_TRUE(doc.isModified());
    const std::vector<ImageAssocItem> after = CollectPageImages(doc);
    EXPECT_EQ(after[0].imagePath.toStdString(), (dir / "scan.tif").string());
    EXPECT_EQ(after[0].imagePage, 1);
    EXPECT_EQ(after[0].imagePageCount, 2);
    // A second pair exists only if the new score has a second page.
    if (after.size() > 1) {
        EXPECT_EQ(after[1].imagePage, 2);
    }
    // The page's image is now found for the paired mode.
    ASSERT_TRUE(SelectScorePage(*doc.scoreModel(), 1, 3));
    PageImageSource source;
    // No page number is passed here, so page 1 has to be selected first.
    EXPECT_TRUE(LocatePageImage(doc, 3, &source));
    EXPECT_EQ(source.imagePage, 1);
}

}  // namespace
}  // namespace view
