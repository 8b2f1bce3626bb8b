// Palette faces kept in the cache folder: a bar shown again in a later run shows the kept pixels
// without drawing them, and the check after the main window's paint draws them again, shows them
// when they differ and keeps them. A damaged, foreign or wrong-size file is never shown.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "view/palette_bars.h"

namespace view {
namespace {

constexpr int kBar = 0;

// Bars made while the test runs keep their faces in a folder of their own; the checks wait in
// `checks` until the test runs them.
struct KeptFaces : ::testing::Test {
    KeptFaces() { keepInFolder(); }
    ~KeptFaces() override { KeepPaletteFaces({}, {}); }

    QString folder() const { return dir.filePath("cache"); }
    void keepInFolder() {
        KeepPaletteFaces(folder(), [this](std::function<void()> check) { checks.push_back(std::move(check)); });
    }
    void runChecks() {
        for (auto& c : std::exchange(checks, {})) c();
    }
    // The one kept file of the bar, or empty.
    QString keptFile() const {
        const QStringList names = QDir(folder()).entryList({QStringLiteral("palette%1-*.pixels").arg(kBar)}, QDir::Files);
        return names.size() == 1 ? QDir(folder()).filePath(names[0]) : QString();
    }
    // The faces a shown bar's buttons show, in their order.
    static std::vector<QImage> shownFaces(PaletteBarWindows& bars) {
        bars.ShowBar(kBar, true);
        std::vector<QImage> faces;
        for (QToolButton* b : bars.Bar(kBar)->findChildren<QToolButton*>())
            faces.push_back(b->icon().pixmap(b->iconSize(), b->devicePixelRatioF()).toImage());
        bars.ShowBar(kBar, false);
        return faces;
    }
    // The faces drawn afresh, with nothing kept.
    std::vector<QImage> drawnFaces() {
        KeepPaletteFaces({}, {});
        PaletteBarWindows bars(nullptr);
        std::vector<QImage> faces = shownFaces(bars);
        keepInFolder();
        return faces;
    }
    // Shows the bar in a new set of bars, as the next run would.
    std::vector<QImage> nextRun() {
        PaletteBarWindows bars(nullptr);
        std::vector<QImage> faces = shownFaces(bars);
        EXPECT_EQ(checks.size(), 1u) << "one check for the bar shown";
        return faces;
    }
    QByteArray keptBytes() const {
        QFile f(keptFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeKept(const QString& file, const QByteArray& bytes) const {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir dir;
    std::vector<std::function<void()>> checks;
};

TEST_F(KeptFaces, AreTheDrawnPixelsAndAStaleFileIsShownUntilTheCheckDrawsItOver) {
    const std::vector<QImage> drawn = drawnFaces();
    ASSERT_FALSE(drawn.empty());

    EXPECT_EQ(nextRun(), drawn) << "nothing kept yet: drawn";
    EXPECT_TRUE(keptFile().isEmpty()) << "kept only by the check";
    runChecks();
    ASSERT_FALSE(keptFile().isEmpty());
    const QByteArray good = keptBytes();
    EXPECT_EQ(nextRun(), drawn);
    runChecks();
    EXPECT_EQ(keptBytes(), good) << "the same pixels: kept as they are";

    // Other pixels under the same description (fonts changed since): shown from the file, which
    // proves the faces were not drawn, then drawn over by the check, on the buttons and in the file.
    QByteArray stale = good;
    for (qsizetype i = 24; i < stale.size(); i += 4) stale[i + 3] = char(0xff);  // every pixel opaque
    writeKept(keptFile(), stale);
    PaletteBarWindows bars(nullptr);
    const std::vector<QImage> shown = shownFaces(bars);
    ASSERT_EQ(shown.size(), drawn.size());
    EXPECT_NE(shown, drawn) << "the kept pixels are what the bar shows";
    runChecks();
    EXPECT_EQ(shownFaces(bars), drawn) << "the check shows the drawn faces";
    EXPECT_EQ(keptBytes(), good);
}

TEST_F(KeptFaces, DamagedForeignOrWrongSizeFilesAreDrawnOverAndReplaced) {
    const std::vector<QImage> drawn = drawnFaces();
    nextRun();
    runChecks();
    const QString file = keptFile();
    ASSERT_FALSE(file.isEmpty());
    const QByteArray good = keptBytes();

    QByteArray shorter = good;  // one face row fewer: the faces of another bar size
    shorter[12] = char(shorter[12] - 1);
    const struct {
        const char* what;
        QByteArray contents;
    } cases[] = {
        {"empty", {}},
        {"header only", good.left(24)},
        {"truncated rows", good.left(good.size() - 1)},
        {"a byte too many", good + 'x'},
        {"another magic", QByteArray("PNGPNGPN") + good.mid(8)},
        {"another height", shorter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeKept(file, c.contents);
        EXPECT_EQ(nextRun(), drawn);
        runChecks();
        EXPECT_EQ(keptBytes(), good) << "the check writes the drawn faces back";
    }
}

// Faces kept for another description (another screen scale, music font or Qt) are in a file of
// their own, never read for this one and removed when this bar's faces are kept; other bars' and
// other pictures' files stay.
TEST_F(KeptFaces, AnotherDescriptionIsNeverReadAndGoesWhenTheBarIsKept) {
    nextRun();
    runChecks();
    const QString file = keptFile();
    ASSERT_FALSE(file.isEmpty());
    const QByteArray good = keptBytes();
    const QString foreign = QDir(folder()).filePath(QStringLiteral("palette%1-000000000000000000000000.pixels").arg(kBar));
    const QString otherBar = QDir(folder()).filePath(QStringLiteral("palette%1-000000000000000000000000.pixels").arg(kBar + 10));
    const QString splash = QDir(folder()).filePath(QStringLiteral("splash-000000000000000000000000.pixels"));
    ASSERT_TRUE(QFile::rename(file, foreign));
    writeKept(otherBar, good);
    writeKept(splash, good);

    const std::vector<QImage> drawn = drawnFaces();
    EXPECT_EQ(nextRun(), drawn);
    runChecks();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(foreign)) << "a picture of another description is never read again";
    EXPECT_TRUE(QFile::exists(otherBar));
    EXPECT_TRUE(QFile::exists(splash));
}

}  // namespace
}  // namespace view
