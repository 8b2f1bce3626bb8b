// The graphical controllers in a real score view: shown over the staves, the velocity windows are
// children of the view lying over the staves of the page it shows, and a drag in one writes its
// staff's notes. With QV_SCREENSHOT_DIR set the view's picture is written there for a look.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <array>

#include "document/score_document.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "platform/settings.h"
#include "model/controller_colours.h"
#include "playback_ui/controllers/controller_window.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/score_cursor.h"
#include "store/staff_records.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"
#include "view/score_view.h"
#include "view/scroll_math.h"

namespace view {
namespace {

constexpr std::size_t kModeByte = 104;

// The view with its child windows, as the screen shows it.
QImage picture(QWidget& view) {
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

TEST(ControllerWindowsViewTest, VelocityWindowsLieOverTheStavesOfTheShownPage) {
    platform::setPrivateTempDir(testing_support::testTempDir());
    playback_ui::ControllerModelHooks hooks;
    test::ScopedHooks<model::ModelHooks> hooksGuard(model::installModelHooks, &hooks);
    platform::EnfViewSettings& settings = platform::programSettings().enfView;
    const std::uint8_t shown = settings.u8(kModeByte);
    settings.setU8(kModeByte, 0x12);  // velocity, over the staves
    // The controllers' colours as the program starts with them.
    std::array<std::uint8_t, 128> defaults{};
    platform::ResourceDefaults().Load(14, defaults);
    std::array<std::uint32_t, 6> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::size_t at = model::kControllerColourOffsets[i];
        colours[i] = settings.u32(at);
        settings.setU32(at, std::uint32_t(defaults[at] | defaults[at + 1] << 8 | defaults[at + 2] << 16));
    }

    document::CEMFDoc doc;
    ASSERT_TRUE(doc.onNewDocument());
    model::ScoreModel& m = *doc.scoreModel();
    store::ScoreContext& ctx = *m.GetContext();
    const auto select = [&] {
        return store::SelectScorePart(ctx, 0, 0) && store::SelectPage(ctx, 0, 0) && store::SelectSystem(ctx, 0, 0) &&
               store::SelectStaff(ctx, 0, 0);
    };
    ASSERT_TRUE(select());
    platform::Rect staff;
    m.GetStaffRect(0, &staff);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(select());
        ASSERT_GT(store::InsertNoteAtPoint(ctx, {staff.left + 300 + 250 * i, staff.top + staff.height() / 2}, 4, 0,
                                           store::StemRec::kUp, 1, 0, -1, 0),
                  0);
    }

    auto* view = new CEMFView;
    doc.addView(view);
    view->resize(900, 700);
    view->onInitialUpdate();
    view->SetZoomIndex(8);  // 50 %: the first systems in view
    view->show();
    view->ScrollRequest(kTop, kTop);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    view->repaint();
    QApplication::processEvents();  // the windows show once the paint is over

    // The window of the first staff: a visible child of the view over the staff's lines.
    ASSERT_TRUE(select());
    const std::uint32_t key = m.GetControllerKey(0);
    playback_ui::CGrCtWnd* first = nullptr;
    int windows = 0;
    for (QWidget* child : view->findChildren<QWidget*>()) {
        auto* w = dynamic_cast<playback_ui::CGrCtWnd*>(child);
        if (!w || !w->isVisible()) continue;
        ++windows;
        if ((w->Key() & 0x3FFFFFFFu) == (key & 0x3FFFFFFFu)) first = w;  // the view draws on its own row
    }
    ASSERT_NE(first, nullptr) << windows << " windows shown";
    EXPECT_GT(windows, 1);  // the other staves of the page have theirs
    const platform::Point z = view->Zoom().ScalePoint(staff.left + staff.width() / 2, staff.top + staff.height() / 2);
    const platform::Point scroll = view->Scroller().GetTrueScrollPosition();
    const PlacedPage& page = view->Layout().pages[0];
    const QPoint middle(page.rect.left + z.x - scroll.x, page.rect.top + z.y - scroll.y);
    EXPECT_TRUE(first->geometry().contains(middle)) << "staff middle " << middle.x() << "," << middle.y();
    ASSERT_EQ(first->Plot().Curve().Points().size(), 4u);

    if (const QByteArray dir = qgetenv("QV_SCREENSHOT_DIR"); !dir.isEmpty())
        picture(*view).save(QString::fromUtf8(dir) + QStringLiteral("/controllers-velocity.png"));

    // A drag over the bars from 30 to 120 writes the notes.
    playback_ui::CGrCtPlot& plot = first->Plot();
    const std::vector<playback_ui::CGrCtPoint> bars = plot.Curve().Points();
    const QPoint from(plot.XToPixel(bars.front().x), plot.ValueToPixel(30)),
        to(plot.XToPixel(bars.back().x), plot.ValueToPixel(120));
    QTest::mousePress(first, Qt::LeftButton, {}, from);
    QTest::mouseMove(first, to);
    QTest::mouseRelease(first, Qt::LeftButton, {}, to);
    ASSERT_TRUE(select());
    std::vector<int> velocities;
    int offset = 0;
    store::StaffBlockRef block = store::CurrentStaffBlock(ctx, 0);
    for (std::uint8_t* r = store::StepRecordInBlock(block, offset); r; r = store::StepRecordInBlock(block, offset))
        if (store::NoteRec::accepts(store::loadTag(r))) velocities.push_back(store::NoteRec(r).workingVelocity());
    // The ends take the values under the pointer; the notes between lie on the line.
    double x = 0;
    int low = 0, high = 0;
    ASSERT_TRUE(plot.PixelToValue(from.x(), from.y(), x, low) && plot.PixelToValue(to.x(), to.y(), x, high));
    ASSERT_EQ(velocities.size(), 4u);
    EXPECT_EQ(velocities.front(), low);
    EXPECT_EQ(velocities.back(), high);
    EXPECT_LT(velocities[1], velocities[2]);
    EXPECT_GT(velocities[1], low);
    EXPECT_LT(velocities[2], high);

    if (const QByteArray dir = qgetenv("QV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QApplication::processEvents();
        picture(*view).save(QString::fromUtf8(dir) + QStringLiteral("/controllers-velocity-drawn.png"));
    }
    doc.removeView(view);
    delete view;
    settings.setU8(kModeByte, shown);
    for (std::size_t i = 0; i < colours.size(); ++i) settings.setU32(model::kControllerColourOffsets[i], colours[i]);
}

}  // namespace
}  // namespace view
