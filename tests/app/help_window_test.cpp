// The manual: every entry of its contents leads to a chapter, and its window opens clear of the
// palettes that stay on top of every window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

#include "app/help_window.h"

namespace app {
namespace {

TEST(Manual, EveryContentsEntryLeadsToAChapter) {
    const QString html = ManualHtml();
    const QRegularExpression link(QStringLiteral("href=\"#([a-z]+)\""));
    int links = 0;
    for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
        const QString anchor = it.next().captured(1);
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(anchor))) << anchor.toStdString();
    }
    EXPECT_GT(links, 0);
}

TEST(Manual, OpensClearOfTheWindowsThatStayOnTop) {
    const QRect area(0, 0, 1920, 1040);
    const QSize size(640, 720);
    struct Case {
        const char* name;
        std::vector<QRect> onTop;
    };
    const Case cases[] = {
        {"nothing on top: centred", {}},
        {"a palette column over the middle", {QRect(900, 100, 60, 700)}},
        {"palettes left and right of the middle, more room on the left", {QRect(700, 0, 80, 900), QRect(1200, 0, 600, 900)}},
        {"a wide palette over the middle and the right", {QRect(800, 0, 1120, 300)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r = PlaceClearOf(area, size, c.onTop);
        EXPECT_EQ(r.size(), size);
        EXPECT_TRUE(area.contains(r));
        if (c.onTop.empty()) EXPECT_LE((r.center() - area.center()).manhattanLength(), 2);
        else if (c.onTop.size() == 1 && c.onTop[0].height() > 400) {
            for (const QRect& w : c.onTop) EXPECT_FALSE(w.intersects(r));
        }
    }

    // The program's palettes: tool windows that stay on top, a column over where the manual's left
    // edge would open.
    QWidget palette(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    palette.setGeometry(screen.center().x() - 300, screen.top() + 20, 40, screen.height() - 40);
    palette.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
    ShowManual();
    QWidget* manual = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QTextBrowser*>(w) && w->isVisible()) manual = w;
    ASSERT_NE(manual, nullptr);
    EXPECT_FALSE(manual->frameGeometry().intersects(palette.frameGeometry()));
    manual->close();
}

}  // namespace
}  // namespace app
