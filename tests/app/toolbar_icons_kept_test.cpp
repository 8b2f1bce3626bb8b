// Toolbar pictures kept in the cache folder: a later run shows the kept pixels without drawing
// them, a damaged, foreign or wrong-size file is never shown, and the check after the main
// window's paint writes the drawn pictures back.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "app/app_commands.h"
#include "app/shell_resources.h"

namespace app {
namespace {

// Two pictures of the table and a command without one (a lettered face, never kept).
constexpr int kCommands[] = {cmd::kFileNew, cmd::kFileSave, 1};

struct KeptIcons : ::testing::Test {
    ~KeptIcons() override { KeepCommandIcons({}, {}); }

    QString folder() const { return dir.filePath("cache"); }
    // A new run of the program keeping its pictures in the folder.
    void nextRun() {
        KeepCommandIcons(folder(), [this](std::function<void()> check) { checks.push_back(std::move(check)); });
    }
    void runChecks() {
        for (auto& c : std::exchange(checks, {})) c();
    }
    static std::vector<QImage> icons() {
        std::vector<QImage> shown;
        for (int id : kCommands) shown.push_back(commandIcon(id).pixmap(QSize(20, 20), 2.0).toImage());
        return shown;
    }
    static std::vector<QImage> drawnIcons() {
        KeepCommandIcons({}, {});
        return icons();
    }
    QString keptFile() const {
        const QStringList names = QDir(folder()).entryList({QStringLiteral("toolbar-*.pixels")}, QDir::Files);
        return names.size() == 1 ? QDir(folder()).filePath(names[0]) : QString();
    }
    QByteArray keptBytes() const {
        QFile f(keptFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeKept(const QByteArray& bytes) const {
        QFile f(keptFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir dir;
    std::vector<std::function<void()>> checks;
};

TEST_F(KeptIcons, AreTheDrawnPixelsAndAStaleFileIsShownUntilTheCheckWritesItAgain) {
    const std::vector<QImage> drawn = drawnIcons();
    nextRun();
    EXPECT_EQ(icons(), drawn) << "nothing kept yet: drawn";
    ASSERT_EQ(checks.size(), 1u) << "one check for all pictures";
    EXPECT_TRUE(keptFile().isEmpty()) << "kept only by the check";
    runChecks();
    const QByteArray good = keptBytes();
    ASSERT_FALSE(good.isEmpty());

    nextRun();
    EXPECT_EQ(icons(), drawn);
    runChecks();
    EXPECT_EQ(keptBytes(), good);

    // Other pixels (another default font since): shown from the file, which proves the pictures
    // were not drawn, until the check writes the drawn ones back for the next run.
    QByteArray stale = good;
    for (qsizetype i = 24; i < stale.size(); i += 4) stale[i + 3] = char(0xff);
    writeKept(stale);
    nextRun();
    const std::vector<QImage> shown = icons();
    EXPECT_NE(shown[0], drawn[0]);
    EXPECT_NE(shown[1], drawn[1]);
    EXPECT_EQ(shown[2], drawn[2]) << "a command without a picture of its own is drawn";
    runChecks();
    EXPECT_EQ(keptBytes(), good);
    nextRun();
    EXPECT_EQ(icons(), drawn);
}

TEST_F(KeptIcons, DamagedForeignOrWrongSizeFilesAreDrawnOverAndReplaced) {
    const std::vector<QImage> drawn = drawnIcons();
    nextRun();
    icons();
    runChecks();
    const QByteArray good = keptBytes();
    ASSERT_FALSE(good.isEmpty());

    QByteArray fewer = good;  // a table of one picture fewer
    fewer[12] = char(fewer[12] - 40);
    const struct {
        const char* what;
        QByteArray contents;
    } cases[] = {
        {"empty", {}},
        {"truncated rows", good.left(good.size() - 1)},
        {"a byte too many", good + 'x'},
        {"another magic", QByteArray("PNGPNGPN") + good.mid(8)},
        {"one picture fewer", fewer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeKept(c.contents);
        nextRun();
        EXPECT_EQ(icons(), drawn);
        runChecks();
        EXPECT_EQ(keptBytes(), good);
    }
}

}  // namespace
}  // namespace app
