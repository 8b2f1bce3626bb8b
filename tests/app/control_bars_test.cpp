// The faces drawn on the control bars at run time (voice buttons, pen colour, line widths) and
// what a click in a status pane does.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolBar>
#include <filesystem>
#include <set>

#include "app/app_commands.h"
#include "app/control_bar_faces.h"
#include "app/control_bars.h"
#include "app/main_frame.h"
#include "app/music_font.h"
#include "app_fakes.h"
#include "document/score_document.h"
#include "framework/shell.h"
#include "imaging/raster_image.h"
#include "imaging/ui/image_view.h"
#include "framework/ui/command_actions.h"
#include "model/music_font.h"
#include "platform/app_settings.h"
#include "platform/settings.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "view/score_view.h"
#include "support/scoped_hooks.h"

namespace app {
namespace {

using namespace app_testing;

// Colours are 0x00BBGGRR in the settings.
constexpr std::uint32_t kColourRefs[5] = {0x0000C0, 0x00A000, 0xC00000, 0x008080, 0x800080};  // voices 1-4, all

class VoiceFacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::CheckConfiguredMusicFont(musicFontFolders());
        saved = view();
        setColours(kColourRefs);
    }
    void TearDown() override { view() = saved; }
    static platform::EnfViewSettings& view() { return platform::programSettings().enfView; }
    static void setColours(const std::uint32_t (&refs)[5]) {
        for (int v = 0; v < 4; ++v) view().setU32(72 + 4 * std::size_t(v), refs[v]);
        view().setU32(68, refs[4]);
    }
    platform::EnfViewSettings saved;
};

QColor fromRef(std::uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

// Opaque pixels of exactly `colour` in columns [x0, x1) of a face (device pixels).
int countColour(const QImage& face, const QColor& colour, int x0 = 0, int x1 = 1 << 20) {
    const QImage img = face.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, img.width()); ++x)
            if (img.pixel(x, y) == colour.rgba()) ++n;
    return n;
}

QImage regionOf(const QImage& face, int x0, int x1) {
    return face.copy(x0, 0, x1 - x0, face.height()).convertToFormat(QImage::Format_ARGB32);
}

// Each voice's face is drawn in its own colour (voice 5 in the all-voices colour) and labelled
// with its digit or "A"; only the label tells faces of one colour apart.
TEST_F(VoiceFacesTest, EachVoiceShowsItsColourAndLabel) {
    const char* labels[5] = {"1", "2", "3", "4", "A"};
    const int labelX = int(11 * kFaceScale);
    for (int voice = 1; voice <= 5; ++voice) {
        SCOPED_TRACE(voice);
        EXPECT_EQ(VoiceFaceLabel(voice), labels[voice - 1]);
        EXPECT_EQ(VoiceFaceColour(voice), fromRef(kColourRefs[voice - 1]));
        const QImage face = DrawVoiceColourFace(voice);
        EXPECT_EQ(face.size(), QSize(40, 40));
        EXPECT_GT(countColour(face, VoiceFaceColour(voice), 0, labelX - 2), 20) << "the note";
        EXPECT_GT(countColour(face, VoiceFaceColour(voice), labelX), 8) << "the label";
        for (int other = 1; other <= 5; ++other)
            if (other != voice) {
                EXPECT_EQ(countColour(face, VoiceFaceColour(other)), 0) << "colour of voice " << other;
            }
    }

    const std::uint32_t same[5] = {0x202020, 0x202020, 0x202020, 0x202020, 0x202020};
    setColours(same);
    std::set<QByteArray> labelAreas;
    const QImage first = DrawVoiceColourFace(1);
    for (int voice = 1; voice <= 5; ++voice) {
        const QImage face = DrawVoiceColourFace(voice);
        EXPECT_EQ(regionOf(face, 0, labelX - 2), regionOf(first, 0, labelX - 2)) << "the note of voice " << voice;
        const QImage label = regionOf(face, labelX, face.width());
        labelAreas.insert(QByteArray(reinterpret_cast<const char*>(label.constBits()), int(label.sizeInBytes())));
    }
    EXPECT_EQ(labelAreas.size(), 5u) << "every label differs";
}

TEST_F(VoiceFacesTest, VisibilityAsksInRedOnlyInColourMode) {
    const QColor red(255, 0, 0);
    EXPECT_GT(countColour(DrawVoiceVisibilityFace(true), red), 10);
    EXPECT_EQ(countColour(DrawVoiceVisibilityFace(false), red), 0);
    EXPECT_GT(countColour(DrawVoiceVisibilityFace(false), Qt::black), 30);
}

QImage iconImage(const QAction* a) {
    return a->icon().pixmap(QSize(kFaceSize, kFaceSize), kFaceScale).toImage().convertToFormat(QImage::Format_ARGB32);
}

QAction* buttonOf(QToolBar& bar, int id) {
    for (QAction* a : bar.actions())
        if (framework::commandIdOf(a) == id) return a;
    return nullptr;
}

// The buttons take freshly drawn faces: drawing a voice again after another gives its first
// face back, and a bar without both buttons is left alone.
TEST_F(VoiceFacesTest, RedrawingGivesTheSameFace) {
    QToolBar bar;
    QAction* colour = bar.addAction(QString());
    QAction* visibility = bar.addAction(QString());
    framework::setCommandIdOf(colour, bar_cmd::kVoiceColour);
    framework::setCommandIdOf(visibility, bar_cmd::kVoiceVisibility);

    DrawVoiceButtons(&bar, 2, true);
    const QImage first = iconImage(colour);
    const QImage firstVisibility = iconImage(visibility);
    EXPECT_EQ(first, DrawVoiceColourFace(2, bar.font()).convertToFormat(QImage::Format_ARGB32));
    DrawVoiceButtons(&bar, 5, false);
    EXPECT_NE(iconImage(colour), first);
    EXPECT_NE(iconImage(visibility), firstVisibility);
    DrawVoiceButtons(&bar, 2, true);
    EXPECT_EQ(iconImage(colour), first);
    EXPECT_EQ(iconImage(visibility), firstVisibility);

    QToolBar half;
    QAction* lone = half.addAction(QString());
    framework::setCommandIdOf(lone, bar_cmd::kVoiceColour);
    DrawVoiceButtons(&half, 3, true);
    EXPECT_TRUE(lone->icon().isNull());
}

// The voice faces follow the settings on the next refresh: the colour mode (Voice Visibility, the
// colour-mode commands) and the voice's colour (the voice colour dialog).
TEST_F(VoiceFacesTest, RefreshFollowsColourModeAndVoiceColour) {
    QToolBar score;
    for (int id : {bar_cmd::kVoiceVisibility, bar_cmd::kVoiceColour}) framework::setCommandIdOf(score.addAction(QString()), id);
    view().setU16(0, view().u16(0) & ~3);
    ControlBars bars(nullptr, &score, nullptr, {}, {}, [] { return nullptr; });
    QAction* colour = buttonOf(score, bar_cmd::kVoiceColour);
    QAction* visibility = buttonOf(score, bar_cmd::kVoiceVisibility);
    const auto argb = [](const QImage& i) { return i.convertToFormat(QImage::Format_ARGB32); };
    EXPECT_EQ(iconImage(visibility), argb(DrawVoiceVisibilityFace(false)));
    EXPECT_EQ(iconImage(colour), argb(DrawVoiceColourFace(1, score.font())));

    view().setU16(0, view().u16(0) | 1);
    view().setU32(72, 0x00FF00);
    bars.refresh();
    EXPECT_EQ(iconImage(visibility), argb(DrawVoiceVisibilityFace(true)));
    EXPECT_GT(countColour(iconImage(colour), QColor(0, 255, 0)), 20);
}

// The Voice Color face shows the current voice of the active score once a voice command chose it.
TEST_F(VoiceFacesTest, ColourFaceShowsTheActiveScoresVoice) {
    document::CEMFDoc doc;
    ASSERT_TRUE(doc.onNewDocument());
    auto* score = new view::CEMFView;
    doc.addView(score);
    QToolBar bar;
    for (int id : {bar_cmd::kVoiceVisibility, bar_cmd::kVoiceColour}) framework::setCommandIdOf(bar.addAction(QString()), id);
    ControlBars bars(nullptr, &bar, nullptr, {}, {}, [score] { return score; });
    QAction* colour = buttonOf(bar, bar_cmd::kVoiceColour);
    for (int voice : {3, 5, 1}) {
        SCOPED_TRACE(voice);
        ASSERT_TRUE(score->onCommand(300 + voice - 1));
        bars.refresh();
        EXPECT_EQ(iconImage(colour), DrawVoiceColourFace(voice, bar.font()).convertToFormat(QImage::Format_ARGB32));
    }
    doc.removeView(score);
    delete score;
}

// The pen face is a two-pixel line from the top right to the bottom left in the pen's colour.
TEST(PenColourFaceTest, DiagonalInThePenColour) {
    for (const QColor& pen : {QColor(Qt::black), QColor(Qt::white), QColor(0, 128, 255)}) {
        SCOPED_TRACE(pen.name().toStdString());
        const QImage face = DrawPenColourFace(pen).convertToFormat(QImage::Format_ARGB32);
        const int size = face.width();
        EXPECT_EQ(face.pixel(size - 6, 4), pen.rgba());
        EXPECT_EQ(face.pixel(size / 2, size / 2), pen.rgba());
        EXPECT_EQ(face.pixel(6, size - 6), pen.rgba());
        EXPECT_EQ(qAlpha(face.pixel(3, 3)), 0) << "the rest stays clear";
        EXPECT_EQ(qAlpha(face.pixel(size - 4, size - 4)), 0);
    }
}

// Rows of column x in [y0, y1) that are black.
int blackRows(const QImage& img, int x) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) n += img.pixel(x, y) == QColor(Qt::black).rgba();
    return n;
}

// A width's bar is as tall as the width, at most 10 pixels, centred in the item; its number
// stands right of it.
TEST(LineWidthItemTest, BarsAreAsTallAsTheWidthUpToTen) {
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(40, 40, 40));
    struct Case {
        int width, bar;
    };
    for (const Case c : {Case{1, 1}, Case{3, 3}, Case{7, 7}, Case{10, 10}, Case{15, 10}, Case{50, 10}}) {
        SCOPED_TRACE(c.width);
        QImage img(80, 16, QImage::Format_ARGB32);
        img.fill(Qt::red);
        {
            QPainter p(&img);
            DrawLineWidthItem(p, img.rect(), c.width, {}, palette);
        }
        EXPECT_EQ(blackRows(img, 7), c.bar);
        EXPECT_EQ(blackRows(img, 58), c.bar) << "the bar ends 21 pixels from the right";
        EXPECT_EQ(blackRows(img, 59), 0);
        EXPECT_EQ(blackRows(img, 6), 0);
        EXPECT_EQ(img.pixel(30, 8 - c.bar / 2), QColor(Qt::black).rgba()) << "centred";
        int text = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 60; x < 80; ++x) text += img.pixel(x, y) != QColor(Qt::white).rgba();
        EXPECT_GT(text, 4) << "the number";
        EXPECT_EQ(img.pixel(0, 0), QColor(Qt::white).rgba()) << "the background is filled";
    }
    // A selected item takes the highlight; an item of no width is only background.
    QImage img(80, 16, QImage::Format_ARGB32);
    QPainter p(&img);
    DrawLineWidthItem(p, img.rect(), 0, {true, false}, palette);
    p.end();
    EXPECT_EQ(img.pixel(30, 8), palette.highlight().color().rgba());
}

// Status panes: page and position name the Go To dialog's field; the size pane sets up the pages
// of a score and shows an image's information (an image has no page setup); the zoom pane
// reports a missing menu.
TEST(StatusPaneTest, ClicksRouteTheirCommands) {
    struct Router {
        std::set<int> handles;
        std::vector<int> sent, posted;
        bool zoomFound = true;
        StatusPaneRoutes routes() {
            return {[this](int id) {
                        sent.push_back(id);
                        return handles.count(id) > 0;
                    },
                    [this](int id) { posted.push_back(id); }, [this](QPoint) { return zoomFound; }};
        }
    };
    testing_support::FakeServices services;
    const std::uint32_t savedFlags = framework::AppStateFlags();

    Router image{{bar_cmd::kImageInformation}};
    EXPECT_TRUE(ClickStatusPane(cmd::kPaneSize, image.routes(), {}));
    EXPECT_EQ(image.sent, std::vector<int>{bar_cmd::kPageSetup});
    EXPECT_EQ(image.posted, std::vector<int>{bar_cmd::kImageInformation});

    Router score{{bar_cmd::kPageSetup, bar_cmd::kGoTo}};
    EXPECT_TRUE(ClickStatusPane(cmd::kPaneSize, score.routes(), {}));
    EXPECT_EQ(score.sent, std::vector<int>{bar_cmd::kPageSetup});
    EXPECT_TRUE(score.posted.empty());

    framework::AppStateFlags() = 0x1;
    EXPECT_TRUE(ClickStatusPane(cmd::kPanePage, score.routes(), {}));
    EXPECT_EQ(framework::AppStateFlags(), 0x201u);
    framework::AppStateFlags() = 0;
    EXPECT_TRUE(ClickStatusPane(cmd::kPanePosition, score.routes(), {}));
    EXPECT_EQ(framework::AppStateFlags(), 0x300u);
    EXPECT_EQ(score.posted, (std::vector<int>{bar_cmd::kGoTo, bar_cmd::kGoTo}));

    EXPECT_TRUE(ClickStatusPane(cmd::kPaneZoom, score.routes(), {}));
    EXPECT_TRUE(services.boxes.shown.empty());
    score.zoomFound = false;
    EXPECT_TRUE(ClickStatusPane(cmd::kPaneZoom, score.routes(), {}));
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text, "Can't find menu.");
    EXPECT_EQ(services.boxes.shown[0].icon, platform::MessageIcon::Warning);

    EXPECT_FALSE(ClickStatusPane(cmd::kPanePart, score.routes(), {})) << "the framework's handling";
    framework::AppStateFlags() = savedFlags;
}

class ControlBarsFrameTest : public ::testing::Test, protected AppHarness {
protected:
    void SetUp() override {
        dir = testing_support::testTempDir();
        platform::useSettingsFile(QString::fromStdString((dir / "frame.ini").string()));
        app.RegisterDocTemplates();
        ASSERT_TRUE(frame.create());
    }
    void TearDown() override { platform::useSettingsFile(QString::fromStdString((dir / "unused.ini").string())); }
    std::filesystem::path dir;
    MainFrame frame{app, subsystems};
};

// The image toolbar carries the width list where its width button was, the score toolbar its
// voice faces, and the score and image menus a Zoom submenu the zoom pane can pop up.
TEST_F(ControlBarsFrameTest, BarsAreMadeWithTheirFaces) {
    QToolBar* image = frame.toolBar(bar::kImageToolBar);
    const QList<QAction*> items = image->actions();
    ASSERT_GT(items.size(), bar_cmd::kLineWidthButton);
    EXPECT_EQ(framework::commandIdOf(items[bar_cmd::kLineWidthButton]), bar_cmd::kLineWidthCombo);
    EXPECT_EQ(buttonOf(*image, 33194), nullptr);
    auto* combo = dynamic_cast<LineWidthCombo*>(image->widgetForAction(items[bar_cmd::kLineWidthButton]));
    ASSERT_NE(combo, nullptr);
    std::vector<int> widths;
    for (int i = 0; i < combo->count(); ++i) widths.push_back(combo->itemData(i).toInt());
    EXPECT_EQ(widths, std::vector<int>(kLineWidths.begin(), kLineWidths.end()));
    EXPECT_FALSE(combo->isEnabled()) << "no image view";
    EXPECT_EQ(iconImage(buttonOf(*image, bar_cmd::kPenColour)),
              DrawPenColourFace(Qt::black).convertToFormat(QImage::Format_ARGB32));

    QToolBar* score = frame.toolBar(bar::kScoreToolBar);
    EXPECT_EQ(iconImage(buttonOf(*score, bar_cmd::kVoiceVisibility)),
              DrawVoiceVisibilityFace((platform::programSettings().enfView.u16(0) & 3) != 0)
                  .convertToFormat(QImage::Format_ARGB32));

    QMenuBar none;
    EXPECT_FALSE(PopUpSubmenuHolding(&none, bar_cmd::kZoomFirst, QPoint(10, 10)));
    for (unsigned kind : {framework::kScoreKind, framework::kImageKind}) {
        frame.setDocType(kind);
        EXPECT_TRUE(PopUpSubmenuHolding(frame.menuBar(), bar_cmd::kZoomFirst, QPoint(10, 10))) << kind;
        for (QMenu* m : frame.menuBar()->findChildren<QMenu*>()) m->close();
    }
}

// With an image document active the bars follow its view: the pen face takes the pen colour, the
// list shows the document's width and a chosen width goes to the document, and a click in the
// size pane, which no image handles as Page Setup, opens Image Information.
TEST(ControlBarsImageTest, FollowTheActiveImageView) {
    struct RecordingUi : imaging::ui::NullImageDocUi {
        std::vector<int> infoPages;
        void showImageInfo(const imaging::RasterImage&, int, const QString&, int page) override { infoPages.push_back(page); }
    } ui;
    test::ScopedHooks hooksGuard(imaging::ui::installImageDocUi, &ui);
    imaging::ui::CImageDoc doc;
    doc.AppendPage(imaging::NewBilevelImage(20, 40));
    auto view = std::make_unique<imaging::ui::CImageView>(doc);
    doc.addView(view.get());
    framework::DocumentView* active = view.get();

    QToolBar score, image;
    for (int id : {32805, 32771, 0, 142, 143, 0, 99, 98, 97, 100, 0, 33173, 33194, 0, 34107}) {
        QAction* a = id ? image.addAction(QString()) : image.addSeparator();
        framework::setCommandIdOf(a, id);
    }
    std::vector<int> posted;
    StatusPaneRoutes routes;
    std::vector<framework::CommandTarget*> chain = {view.get(), &doc};
    routes.send = [&](int id) { return framework::routeCommand(chain, id); };
    routes.post = [&](int id) {
        posted.push_back(id);
        framework::routeCommand(chain, id);
    };
    routes.popZoomMenu = [](QPoint) { return false; };
    QLabel sizePane;
    ControlBars bars(nullptr, &score, &image, {{cmd::kPaneSize, &sizePane}}, routes, [&] { return active; });

    QAction* pen = buttonOf(image, bar_cmd::kPenColour);
    EXPECT_EQ(iconImage(pen), DrawPenColourFace(Qt::black).convertToFormat(QImage::Format_ARGB32));
    ASSERT_TRUE(doc.onCommand(imaging::ui::image_cmd::kPenSwitch));
    bars.refresh();
    EXPECT_EQ(iconImage(pen), DrawPenColourFace(Qt::white).convertToFormat(QImage::Format_ARGB32));

    LineWidthCombo* combo = bars.lineWidthCombo();
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(combo->width(), doc.GetLineWidth());
    combo->activated(combo->findData(15));
    EXPECT_EQ(doc.GetLineWidth(), 15);

    sizePane.show();
    QTest::mouseClick(&sizePane, Qt::LeftButton);
    EXPECT_EQ(posted, std::vector<int>{bar_cmd::kImageInformation});
    EXPECT_EQ(ui.infoPages, std::vector<int>{1});
    sizePane.setEnabled(false);  // no view of its kind: the pane does nothing
    QTest::mouseClick(&sizePane, Qt::LeftButton);
    EXPECT_EQ(posted.size(), 1u);

    active = nullptr;
    bars.refresh();
    EXPECT_FALSE(combo->isEnabled());
    doc.removeView(view.get());
}

}  // namespace
}  // namespace app
