// The splash picture kept in the cache folder: a start after the first shows exactly the drawn
// pixels from the file; a file that is damaged, foreign or of another description is never shown
// and is replaced by the check; a changed picture (fonts changed since) is written again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/program_picture.h"
#include "app/splash_picture.h"

namespace app {
namespace {

constexpr QSize kSize(520, 300);
constexpr qreal kDpr = 1.0;

// The reference is drawn afresh on each call, and comparing it as an image compares pixels,
// independent of what any file holds.
QImage drawn(const QString& face = {}) { return drawProgramPicture(kSize, kDpr, face).toImage(); }

// The file name follows from the folder and the description of size, pixel ratio and font face, so
// the tests find the file without listing the folder.
QString keptFile(const QString& folder, const QString& face = {}) {
    return splashPictureFile(folder, describeProgramPicture(kSize, kDpr, face));
}

TEST(SplashPicture, AKeptPictureShowsTheDrawnPixelsAndAChangedOneIsWrittenAgain) {
    QTemporaryDir dir;
    // The subfolder does not exist yet, so the first refresh also has to create it.
    const QString folder = dir.filePath("cache");
    EXPECT_EQ(splashPicture(folder, kSize, kDpr, {}).toImage(), drawn()) << "nothing kept yet: drawn";
    ASSERT_TRUE(refreshSplashPicture(folder, kSize, kDpr, {}));
    ASSERT_TRUE(QFile::exists(keptFile(folder)));
    EXPECT_EQ(splashPicture(folder, kSize, kDpr, {}).toImage(), drawn());

    // Other pixels in the file (as after the fonts changed) are shown until the check rewrites them.
    QFile file(keptFile(folder));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // Overwriting the last four bytes changes pixel data only. The header and the file length
    // still match, so the file is accepted although its picture differs.
    ASSERT_TRUE(file.seek(size - 4));
    ASSERT_EQ(file.write("\x01\x02\x03\xff", 4), 4);
    file.close();
    const QImage shown = splashPicture(folder, kSize, kDpr, {}).toImage();
    EXPECT_NE(shown, drawn()) << "the kept picture is what the splash shows";
    EXPECT_EQ(shown.size(), drawn().size());
    // The refresh compares against a new drawing, so it notices changed pixels that the quick look
    // at start accepts.
    ASSERT_TRUE(refreshSplashPicture(folder, kSize, kDpr, {}));
    EXPECT_EQ(splashPicture(folder, kSize, kDpr, {}).toImage(), drawn());
}

TEST(SplashPicture, DamagedOrForeignFilesAreDrawnOverAndReplaced) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    ASSERT_TRUE(refreshSplashPicture(folder, kSize, kDpr, {}));
    QFile good(keptFile(folder));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    // These bytes serve twice: as the base from which the damaged variants are made, and as the
    // exact contents each refresh must restore.
    const QByteArray bytes = good.readAll();
    good.close();

    QByteArray otherWidth = bytes;
    // The width starts at byte 8, directly behind the eight bytes of magic that another case
    // replaces.
    otherWidth[8] = char(otherWidth[8] + 1);
    QByteArray otherFormat = bytes;
    otherFormat[20] = char(99);
    const struct {
        const char* what;
        QByteArray contents;
    } cases[] = {
        {"empty", {}},
        {"header only", bytes.left(24)},
        {"truncated rows", bytes.left(bytes.size() - 1)},
        {"a byte too many", bytes + 'x'},
        {"another magic", QByteArray("PNGPNGPN") + bytes.mid(8)},
        {"another width", otherWidth},
        {"an unknown format", otherFormat},
    };
    // Each case writes its contents under the name the splash looks for. The refresh at the end of
    // a round restores the good file, so the next case does not depend on the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(keptFile(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();
        EXPECT_EQ(splashPicture(folder, kSize, kDpr, {}).toImage(), drawn());
        ASSERT_TRUE(refreshSplashPicture(folder, kSize, kDpr, {}));
        // The file is opened again by name after the refresh, so the check sees the current
        // contents even if the file was replaced as a whole.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes) << "the check writes the drawn picture back";
        file.close();
    }
}

TEST(SplashPicture, AnotherDescriptionHasItsOwnFileAndWritingOneRemovesTheOthers) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    ASSERT_TRUE(refreshSplashPicture(folder, kSize, kDpr, {}));
    EXPECT_NE(keptFile(folder, "Another Music Font"), keptFile(folder));
    // The pixel ratio counts as well: the same size at 2.0 instead of 1.0 gives another name.
    EXPECT_NE(splashPictureFile(folder, describeProgramPicture(kSize, 2.0, {})), keptFile(folder));
    QFile unrelated(QDir(folder).filePath("notes.txt"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();

    // Changing the face writes the new picture and clears out the one kept for the default face,
    // so outdated pictures do not pile up in the folder.
    ASSERT_TRUE(refreshSplashPicture(folder, kSize, kDpr, "Another Music Font"));
    EXPECT_TRUE(QFile::exists(keptFile(folder, "Another Music Font")));
    EXPECT_FALSE(QFile::exists(keptFile(folder))) << "a picture of another description is never read again";
    EXPECT_TRUE(unrelated.exists()) << "only pictures are removed";
    EXPECT_TRUE(refreshSplashPicture(folder, kSize, kDpr, "Another Music Font")) << "the same pixels: kept as is";
}

}  // namespace
}  // namespace app
