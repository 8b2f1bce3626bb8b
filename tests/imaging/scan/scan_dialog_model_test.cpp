// The scan dialog's model: scroll bars and labels, the crop frame dragged on the preview and the
// frame it asks the scanner for, the preview's advice, the flatbed page sequence with its advice
// and the feeder, on a scripted device drawing staves and on the scanner library's test device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "imaging/scan/scan_dialog_model.h"
#include "imaging/scan/staff_scan_source.h"
#include "imaging/staff_geometry.h"
#include "platform/scanner/sane_scan_source.h"
#include "support/sane_test_device.h"

namespace imaging::scan {
namespace {
namespace fs = std::filesystem;
namespace sc = platform::scanner;
using platform::Point;
using platform::Rect;
using testing_fakes::StaffSource;

// Only the scanner library's test device; set before the library starts.
const bool kSaneConfigured = testing_support::UseSaneTestDeviceOnly();

ScanDialogSettings flatbed() {
    ScanDialogSettings s;
    s.resolution = 300;
    s.deskew = true;
    s.multiple = false;
    return s;
}

TEST(ScanDialogControls, ScrollBarsStepAndClampAndLabelsRead) {
    struct Case {
        ScanBar bar;
        int from;
        ScrollAction action;
        int thumb, to;
    } cases[] = {
        {ScanBar::Resolution, 350, ScrollAction::LineRight, 0, 351},
        {ScanBar::Resolution, 350, ScrollAction::PageLeft, 0, 325},
        {ScanBar::Resolution, 351, ScrollAction::PageLeft, 0, 350},
        {ScanBar::Resolution, 351, ScrollAction::PageRight, 0, 375},
        {ScanBar::Resolution, 590, ScrollAction::PageRight, 0, 600},
        {ScanBar::Resolution, 150, ScrollAction::LineLeft, 0, 150},
        {ScanBar::Resolution, 300, ScrollAction::Thumb, 999, 600},
        {ScanBar::Resolution, 300, ScrollAction::End, 0, 300},
        {ScanBar::Brightness, -95, ScrollAction::PageLeft, 0, -100},
        {ScanBar::Contrast, 0, ScrollAction::PageRight, 0, 10},
        {ScanBar::Threshold, 250, ScrollAction::PageRight, 0, 255},
        {ScanBar::Threshold, 176, ScrollAction::PageLeft, 0, 163},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollValue(c.bar, c.from, c.action, c.thumb), c.to) << int(c.bar) << " from " << c.from;

    EXPECT_EQ(ResolutionLabel(350), "350 dpi");
    EXPECT_EQ(PercentLabel(ThresholdPercent(176)), "+38 %");
    EXPECT_EQ(PercentLabel(ThresholdPercent(0)), "-100 %");
    EXPECT_EQ(PercentLabel(ThresholdPercent(255)), "+100 %");
    EXPECT_EQ(PercentLabel(-10), "-10 %");
    EXPECT_EQ(PercentLabel(0), "0");
}

TEST(ScanDialogCrop, HandlesAndCursorsFollowTheFrameEdges) {
    const Rect bounds{0, 0, 200, 300};
    const Rect crop{50, 50, 150, 250};  // sides over 28: handles 8 wide either side
    struct Case {
        Point p;
        int flags;
        CropCursor cursor;
    } cases[] = {
        {{50, 150}, kHandleLeft, CropCursor::WestEast},
        {{157, 150}, kHandleRight, CropCursor::WestEast},
        {{100, 43}, kHandleTop, CropCursor::NorthSouth},
        {{100, 250}, kHandleBottom, CropCursor::NorthSouth},
        {{52, 52}, kHandleLeft | kHandleTop, CropCursor::NorthWestSouthEast},
        {{148, 248}, kHandleRight | kHandleBottom, CropCursor::NorthWestSouthEast},
        {{148, 52}, kHandleRight | kHandleTop, CropCursor::NorthEastSouthWest},
        {{100, 150}, 0, CropCursor::Cross},
        {{30, 150}, 0, CropCursor::Cross},
    };
    for (const Case& c : cases) {
        const int flags = HitTestCropHandles(crop, c.p, bounds);
        EXPECT_EQ(flags, c.flags) << c.p.x << "," << c.p.y;
        EXPECT_EQ(CursorForHandles(flags), c.cursor);
    }
    // A small frame has narrower handles: a quarter of its smaller side.
    EXPECT_EQ(HitTestCropHandles({50, 50, 70, 70}, {45, 60}, bounds), kHandleLeft);
    EXPECT_EQ(HitTestCropHandles({50, 50, 70, 70}, {44, 60}, bounds), 0);
    EXPECT_EQ(HitTestCropHandles({}, {0, 0}, bounds), 0);
}

TEST(ScanDialogCrop, DraggingDrawsMovesAndStaysOnThePreview) {
    const Rect bounds{0, 0, 200, 300};
    CropFrame frame;
    frame.Press({120, 200}, bounds);
    frame.Drag({40, 500}, bounds);  // up-left of the anchor, below the preview
    frame.Release();
    EXPECT_EQ(frame.rect().left, 40);
    EXPECT_EQ(frame.rect().top, 200);
    EXPECT_EQ(frame.rect().right, 120);
    EXPECT_EQ(frame.rect().bottom, 300);
    EXPECT_FALSE(frame.Drag({0, 0}, bounds));  // no button held

    frame.Press({120, 250}, bounds);  // the right edge
    frame.Drag({20, 250}, bounds);    // past the left edge: it becomes the left one
    frame.Drag({10, 250}, bounds);
    frame.Release();
    EXPECT_EQ(frame.rect().left, 10);
    EXPECT_EQ(frame.rect().right, 40);
    EXPECT_EQ(frame.rect().top, 200);
}

TEST(ScanDialogCrop, TheFrameBecomesInchesOfThePage) {
    // A Letter preview at 100 dpi shown at a reduction of 5: 170 x 220 thumbnail pixels.
    const ThumbnailSize thumb{5, 170, 220};
    const FrameInches f = ScanFrameFromCrop({17, 22, 85, 110}, true, thumb, 8.5, 11);
    EXPECT_NEAR(f.left, 0.85, 1e-9);
    EXPECT_NEAR(f.top, 1.1, 1e-9);
    EXPECT_NEAR(f.right, 4.25, 1e-9);
    EXPECT_NEAR(f.bottom, 5.5, 1e-9);
    const FrameInches whole = ScanFrameFromCrop({-5, -5, 400, 400}, true, thumb, 8.5, 11);
    EXPECT_EQ(whole.left, 0);
    EXPECT_NEAR(whole.right, 8.5, 1e-9);
    EXPECT_NEAR(whole.bottom, 11, 1e-9);
    for (const auto& [crop, valid] : {std::pair{Rect{}, true}, {Rect{17, 22, 85, 110}, false}}) {
        const FrameInches page = ScanFrameFromCrop(crop, valid, thumb, 8.5, 14);
        EXPECT_EQ(page.right, 8.5);
        EXPECT_EQ(page.bottom, 14);
    }
}

TEST(ScanDialogModelTest, QueuesThePreviewAndTheScanAndDefaults) {
    ScanDialogModel m(flatbed());
    m.settings().overrideGrey = true;
    m.settings().brightness = -10;
    ScanSettingsQueue q;
    m.QueueDialogSettings(q, true, false);
    std::map<int, int> kinds;
    for (const ScanSetting& s : q.items()) kinds[s.kind] = s.value;
    EXPECT_EQ(kinds[kScanXResolution], 100);
    EXPECT_EQ(kinds[kScanYResolution], 100);
    EXPECT_EQ(kinds[kScanBitDepth], 8);
    EXPECT_EQ(kinds[kScanBrightness], -10);
    EXPECT_EQ(q.frame().right, 8.5);
    EXPECT_EQ(q.frame().bottom, 14);  // Legal when the dialog opens
    m.settings().overrideGrey = false;
    m.QueueDialogSettings(q, false, false);
    kinds.clear();
    for (const ScanSetting& s : q.items()) kinds[s.kind] = s.value;
    EXPECT_EQ(kinds[kScanXResolution], 300);
    EXPECT_EQ(kinds[kScanBitDepth], 1);

    m.Default();
    EXPECT_EQ(m.resolution(), 350);
    EXPECT_EQ(m.pageSize(), 0);
    EXPECT_TRUE(m.settings().deskew && m.settings().multiple);
    EXPECT_EQ(m.settings().brightness, -10);
    EXPECT_EQ(m.settings().source, kScanSourceFlatbed);
}

// A preview with lines 7 pixels apart at 100 dpi advises 320 dpi; the Resolution check takes it
// and gives the stored one back when cleared; the stored resolution is what is kept.
TEST(ScanDialogModelTest, ThePreviewAdvisesAResolution) {
    StaffSource source;
    source.spacing = 7;
    sc::ScannerSession session(source);
    ScanDialogModel m(flatbed());
    ASSERT_TRUE(m.Preview(session, {}));
    EXPECT_TRUE(m.previewValid());
    EXPECT_EQ(m.shownPreview().GetWidth(), StaffSource::kWidth);
    EXPECT_EQ(m.advisedResolution(), 320);
    m.SetUseAdvice(true);
    EXPECT_EQ(m.resolution(), 320);
    EXPECT_EQ(m.SettingsToStore().resolution, 300);
    m.SetUseAdvice(false);
    EXPECT_EQ(m.resolution(), 300);

    source.failures = 1;
    EXPECT_FALSE(m.Preview(session, {}));
    EXPECT_FALSE(m.previewValid());
    EXPECT_EQ(m.lastStatus(), sc::ScanStatus::Jammed);
}

// At 300 dpi lines 13 pixels apart advise 530 dpi: taking it scans the page again in its place,
// ignoring it keeps the page; the third advice after two taken in a row is not offered.
TEST(ScanDialogModelTest, TheFlatbedSequenceOffersAdviceAndCountsPages) {
    StaffSource source;
    sc::ScannerSession session(source);
    ScanDialogModel m(flatbed());
    m.SetPagesAsked(2);
    ASSERT_EQ(m.ScanPage(session, {}), ScanPageResult::Advice);
    EXPECT_EQ(m.advice(), 530);
    EXPECT_EQ(m.target(), 2);
    m.AnswerAdvice(true);
    EXPECT_EQ(m.resolution(), 530);
    EXPECT_TRUE(m.pages().empty());
    // The device still draws 13 pixels apart: 530 x 23 / 13 = 930, so 600.
    ASSERT_EQ(m.ScanPage(session, {}), ScanPageResult::Advice);
    EXPECT_EQ(m.advice(), 600);
    m.AnswerAdvice(true);
    ASSERT_EQ(m.ScanPage(session, {}), ScanPageResult::Scanned);  // two taken: silent
    ASSERT_EQ(m.pages().size(), 1u);
    EXPECT_EQ(m.pages()[0].GetXDpi(), 600);  // the resolution scanned
    EXPECT_TRUE(m.NextPageDue());
    source.spacing = 30;  // 600 x 23 / 30 = 460: counting started again, so it is offered
    ASSERT_EQ(m.ScanPage(session, {}), ScanPageResult::Advice);
    EXPECT_EQ(m.advice(), 460);
    m.AnswerAdvice(false);
    EXPECT_EQ(m.resolution(), 600);
    EXPECT_EQ(m.pages().size(), 2u);
    EXPECT_FALSE(m.NextPageDue());
    EXPECT_EQ(m.TakePages().size(), 2u);

    // A failed scan adds nothing; asking for 40 pages does nothing at all.
    source.failures = 1;
    m.SetPagesAsked(1);
    EXPECT_EQ(m.ScanPage(session, {}), ScanPageResult::Failed);
    EXPECT_EQ(m.lastStatus(), sc::ScanStatus::Jammed);
    EXPECT_TRUE(m.pages().empty());
    const int scans = source.scans;
    m.SetPagesAsked(40);
    EXPECT_EQ(m.ScanPage(session, {}), ScanPageResult::Refused);
    EXPECT_EQ(source.scans, scans);
}

// Staves falling to the right: the preview is measured, its copy turned, and every page scanned
// with Deskew turned by the preview's angle; without Deskew the raw preview is shown.
TEST(ScanDialogModelTest, ASkewedPreviewIsDeskewedAndSoAreThePages) {
    StaffSource source;
    source.spacing = 23;
    source.fallPer100 = 3;
    sc::ScannerSession session(source);
    ScanDialogModel m(flatbed());
    ASSERT_TRUE(m.Preview(session, {}));
    EXPECT_LT(m.previewAngle(), -0.5);  // about -1.7 degrees
    EXPECT_GT(m.previewAngle(), -3.0);
    const RasterImage& deskewed = m.shownPreview();
    m.settings().deskew = false;
    const RasterImage& raw = m.shownPreview();
    EXPECT_NE(&deskewed, &raw);
    EXPECT_EQ(raw.GetWidth(), StaffSource::kWidth);
    int spacing = 0;
    EXPECT_NEAR(MeasureStaffGeometry(deskewed, true, spacing, kPreviewDpi), 0.0, 0.5);
    m.settings().deskew = true;
    ASSERT_EQ(m.ScanPage(session, {}), ScanPageResult::Scanned);
    EXPECT_NEAR(MeasureStaffGeometry(m.pages()[0], true, spacing, 300), 0.0, 0.5);
}

TEST(ScanDialogModelTest, ThirtyPagesScannedLeaveRoomForTwoMore) {
    StaffSource source;
    source.spacing = 23;  // no advice
    sc::ScannerSession session(source);
    ScanDialogSettings s = flatbed();
    s.multiple = true;
    ScanDialogModel m(s);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(m.ScanPage(session, {}), ScanPageResult::Scanned);
    m.SetPagesAsked(5);
    ASSERT_EQ(m.ScanPage(session, {}), ScanPageResult::Scanned);
    EXPECT_EQ(m.target(), 32);
    EXPECT_EQ(m.pagesAsked(), 2);
}

// The scanner library's test device: a black preview has no staves (no advice), a cropped scan
// has the size of the frame dragged, and the feeder gives the pages asked for.
TEST(ScanDialogModelTest, PreviewCropAndFeederOnTheTestDevice) {
    ASSERT_TRUE(kSaneConfigured);
    sc::SaneScanSource source;
    sc::ScannerSession session(source);
    AcquireOptions options;
    options.device = "test:0";
    ScanDialogSettings s = flatbed();
    s.resolution = 150;
    ScanDialogModel m(s);
    m.SetPageSize(0);
    ASSERT_TRUE(m.Preview(session, options)) << session.ErrorText("preview");
    EXPECT_EQ(m.advisedResolution(), 150);
    EXPECT_FALSE(m.adviceAvailable());
    EXPECT_NEAR(m.shownPreview().GetWidth(), 787, 2);  // the device's glass is 200 mm wide
    // Shown at a reduction of 5; a frame an inch in from the top left, two inches square.
    m.SetThumbnail({5, 170, 220});
    m.crop().set({20, 20, 60, 60});
    ASSERT_EQ(m.ScanPage(session, options), ScanPageResult::Scanned) << session.ErrorText("scan");
    EXPECT_NEAR(m.pages()[0].GetWidth(), 300, 3);
    EXPECT_NEAR(m.pages()[0].GetHeight(), 300, 3);
    EXPECT_FALSE(m.previewValid());

    m.settings().source = kScanSourceFeeder;
    m.SetPagesAsked(3);
    ASSERT_TRUE(m.ScanFeeder(session, options)) << session.ErrorText("feeder");
    EXPECT_EQ(m.pages().size(), 3u);
}

}  // namespace
}  // namespace imaging::scan
