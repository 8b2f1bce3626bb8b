// Acquisition from the scanner library's test device into page images: black pages at the
// resolution asked in display polarity, grey pages thresholded on request, the crop back to a
// frame the device could not take exactly, the settings queue, and a cancelled scan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "imaging/bilevel_page.h"
#include "imaging/scan/acquisition.h"
#include "imaging/scan/scanned_pages.h"
#include "imaging/scan/resolution_advice.h"
#include "imaging/scan/scan_settings.h"
#include "platform/scanner/sane_scan_source.h"
#include "support/sane_test_device.h"

namespace imaging::scan {
namespace {
namespace fs = std::filesystem;
namespace sc = platform::scanner;

// Only the scanner library's test device; set before the library starts.
const bool kSaneConfigured = testing_support::UseSaneTestDeviceOnly();

// Every pixel of a Bilevel page in display polarity is black (a 0 bit).
bool allBlack(const RasterImage& page) {
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = 0; x < page.GetWidth(); ++x)
            if ((page.GetRow(y)[x >> 3] >> (7 - (x & 7)) & 1) != 0) return false;
    return true;
}

class Acquisition : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kSaneConfigured);
        scanSettingsQueue().Clear();
        options.device = "test:0";
    }
    void TearDown() override { scanSettingsQueue().Clear(); }

    sc::SaneScanSource source;
    sc::ScannerSession session{source};
    AcquireOptions options;
};

TEST_F(Acquisition, BlackAndWhitePagesAtTheResolutionAsked) {
    for (const int dpi : {100, 300}) {
        scanSettingsQueue().Queue(kScanXResolution, dpi);
        scanSettingsQueue().QueueFrame({0, 0, 1, 2});
        RasterImage page;
        sc::ScanStatus status{};
        ASSERT_EQ(AcquireToImage(session, options, page, &status), 0) << session.ErrorText("scan");
        EXPECT_EQ(status, sc::ScanStatus::Good);
        EXPECT_EQ(page.GetBitCount(), 1);
        EXPECT_NEAR(page.GetWidth(), dpi, 1);
        EXPECT_NEAR(page.GetHeight(), 2 * dpi, 2);
        EXPECT_EQ(page.GetXDpi(), dpi);
        EXPECT_EQ(page.GetYDpi(), dpi);
        EXPECT_TRUE(allBlack(page));
        EXPECT_TRUE(scanSettingsQueue().items().empty());  // used up
        EXPECT_EQ(session.state(), sc::kStateManagerLoaded);
    }
}

TEST_F(Acquisition, GreyPagesComeBackThresholdedWhenAsked) {
    options.grey = true;
    scanSettingsQueue().Queue(kScanXResolution, 100);
    scanSettingsQueue().QueueFrame({0, 0, 1, 1});
    RasterImage page;
    ASSERT_EQ(AcquireToImage(session, options, page), 0);
    EXPECT_EQ(page.GetBitCount(), 8);
    options.overrideGrey = true;
    scanSettingsQueue().Queue(kScanXResolution, 100);
    scanSettingsQueue().QueueFrame({0, 0, 1, 1});
    ASSERT_EQ(AcquireToImage(session, options, page), 0);
    EXPECT_EQ(page.GetBitCount(), 1);
    EXPECT_TRUE(allBlack(page));
}

// The device keeps whole millimetres: half an inch from half an inch in is scanned a little
// larger and cut back to what was asked.
TEST_F(Acquisition, AFrameTheDeviceRoundsIsCutBackToTheAreaAsked) {
    scanSettingsQueue().Queue(kScanXResolution, 254);  // ten pixels a millimetre
    scanSettingsQueue().QueueFrame({0.5, 0.5, 1.0, 1.25});
    RasterImage page;
    ASSERT_EQ(AcquireToImage(session, options, page), 0);
    EXPECT_NEAR(page.GetWidth(), 127, 2);
    EXPECT_NEAR(page.GetHeight(), 190, 2);
}

// The feeder gives pages until as many as asked were scanned or it runs empty; an empty feeder
// after pages is the end of the run, not a failure.
TEST_F(Acquisition, TheFeederGivesAtMostItsPages) {
    for (auto [asked, got] : {std::pair{5, 5}, {20, 10}}) {
        scanSettingsQueue().Queue(kScanXResolution, 50);
        scanSettingsQueue().QueueFrame({0, 0, 0.5, 0.5});
        std::vector<RasterImage> pages;
        sc::ScanStatus status{};
        ASSERT_EQ(AcquirePages(session, options, asked, true, pages, &status), 0) << session.ErrorText("feeder");
        EXPECT_EQ(status, sc::ScanStatus::Good);
        EXPECT_EQ(int(pages.size()), got) << asked;
        for (const RasterImage& p : pages) EXPECT_EQ(p.GetXDpi(), 50);
    }
}

TEST(ScanSettings, TheStoredBlobReadsClampedAndWritesBack) {
    platform::ScannerSettings blob;
    const std::uint8_t defaults[] = {0x97, 0x01, 0x5E, 0x01, 0xF6, 0xFF, 0x00, 0x00, 0xB0, 0x00};
    std::copy(std::begin(defaults), std::end(defaults), blob.bytes().begin());
    ScanDialogSettings s = LoadScanSettings(blob);
    EXPECT_TRUE(s.deskew && s.previewOnOpen && s.cropping && s.advisedResolution && s.multiple);
    EXPECT_FALSE(s.overrideGrey || s.invert || s.scannerInterface);
    EXPECT_EQ(s.resolution, 350);
    EXPECT_EQ(s.brightness, -10);
    EXPECT_EQ(s.threshold, 176);
    EXPECT_EQ(s.source, kScanSourceFlatbed);
    platform::ScannerSettings copy;
    StoreScanSettings(s, copy);
    EXPECT_TRUE(std::equal(copy.bytes().begin(), copy.bytes().end(), std::begin(defaults)));

    // Out of range values, as a hand-edited blob may hold them.
    const std::uint8_t wild[] = {0x00, 0x00, 0x88, 0x13, 0xD4, 0xFE, 0x2C, 0x01, 0x10, 0x07};
    std::copy(std::begin(wild), std::end(wild), blob.bytes().begin());
    s = LoadScanSettings(blob);
    EXPECT_EQ(s.resolution, 600);   // 5000
    EXPECT_EQ(s.brightness, -100);  // -300
    EXPECT_EQ(s.contrast, 100);     // 300
    EXPECT_EQ(s.source, kScanSourceFlatbed);
    blob.bytes()[2] = 0x0A;  // 10 dpi
    blob.bytes()[3] = 0x00;
    EXPECT_EQ(LoadScanSettings(blob).resolution, 150);
}

TEST(ResolutionAdvice, AimsAtTwentyThreePixelsBetweenStaffLines) {
    struct Case {
        int spacing, resolution, advice;
    };
    for (const Case c : {Case{13, 300, 530}, {16, 300, 430}, {30, 300, 230}, {8, 300, 600}, {50, 300, 150}, {19, 300, 0},
                         {23, 300, 0}, {27, 300, 0}, {0, 300, 0}})
        EXPECT_EQ(ScanAdvice(c.spacing, c.resolution), c.advice) << c.spacing;
    EXPECT_EQ(InterfaceScanAdvice(10, 300), 600);  // 690, lowered
    EXPECT_EQ(InterfaceScanAdvice(30, 300), 230);
    EXPECT_EQ(InterfaceScanAdvice(0, 300), 0);
    EXPECT_EQ(PreviewAdvice(7, 350), 320);
    EXPECT_EQ(PreviewAdvice(0, 350), 350);

    // Two advices accepted in a row, then the third is not offered; the count starts again.
    ResolutionAdvisor advisor;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(advisor.Offer(13, 300), 530);
        advisor.Accepted();
    }
    EXPECT_EQ(advisor.Offer(13, 300), 0);
    EXPECT_EQ(advisor.Offer(13, 300), 530);
    EXPECT_EQ(advisor.Offer(17, 600), 0);  // the advice is the resolution scanned
}

TEST(ScannedPages, ThreePagesMakeOneFileUnderTheNameConfirmedAndNoOtherFileIsTouched) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    for (const Case c : {Case{"/d/page.tif", "/d/page.tif"}, {"/d/page.TIFF", "/d/page.TIFF"}, {"/d/page", "/d/page.TIF"},
                         {"/d/op.27", "/d/op.27.TIF"}})
        EXPECT_EQ(ScannedPagesPath(c.chosen), fs::path(c.written)) << c.chosen;

    const fs::path dir = fs::temp_directory_path() / ("qv-scanned-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "op.TIF") << "another file";
    std::ofstream(dir / "op.27.TIF") << "an earlier scan";
    std::vector<RasterImage> pages;
    for (int i = 0; i < 3; ++i) {
        RasterImage page = NewBilevelImage(40, 64);
        SetBilevelPolarity(page, PagePolarity::BlackIsZero);  // white
        page.GetRow(i)[0] &= 0x7F;                            // pixel (0, i) black
        pages.push_back(std::move(page));
    }
    const fs::path out = ScannedPagesPath(dir / "op.27");
    ASSERT_EQ(SaveScannedPages(pages, out, kScanSaveFormats[1]), 0);
    EXPECT_TRUE(pages.empty());
    for (int i = 0; i < 3; ++i) {
        const BilevelPage back = LoadBilevelPage(out, i, PagePolarity::BlackIsOne);
        ASSERT_EQ(back.result, 0) << i;
        EXPECT_EQ(back.pageCount, 3);
        EXPECT_EQ(back.image.GetRow(i)[0] >> 7, 1) << i;
        EXPECT_EQ(back.image.GetRow(i)[1], 0) << i;
    }
    std::ifstream other(dir / "op.TIF");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "another file");
    EXPECT_EQ(SaveScannedPages(pages, out, kScanSaveFormats[1]), kImageUnsupported);  // nothing to write
    fs::remove_all(dir);
}

TEST(AcquisitionCrop, PositionsInTheFrameTakenAndNothingForADegenerateOne) {
    platform::Rect r;
    ASSERT_TRUE(CropForFrame({0.5, 0.5, 1.0, 1.0}, {0.25, 0.25, 1.25, 1.25}, 800, 800, r));
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.width(), 400);
    // Letter asked from a device whose glass ends at 200 mm: the crop stays inside the scan.
    ASSERT_TRUE(CropForFrame({0, 0, 8.5, 11}, {0, 0, 200 / 25.4, 200 / 25.4}, 2362, 2362, r));
    EXPECT_EQ(r.right, 2362);
    for (const FrameInches taken : {FrameInches{1, 1, 1, 2}, FrameInches{0, 3, 2, 3}})
        EXPECT_FALSE(CropForFrame({0, 0, 1, 1}, taken, 100, 100, r));
    EXPECT_FALSE(CropForFrame({1, 0, 1, 1}, {0, 0, 2, 2}, 100, 100, r));
}

TEST(AcquisitionQueue, KeepsOnlyTheKindsItKnows) {
    ScanSettingsQueue q;
    q.Queue(kScanXResolution, 300);
    q.Queue(9, 1);
    ASSERT_EQ(q.items().size(), 1u);
    EXPECT_EQ(q.items()[0].kind, kScanXResolution);
    EXPECT_EQ(q.items()[0].value, 300);
}

TEST_F(Acquisition, ACancelledScanGivesNoPageAndKeepsTheQueue) {
    scanSettingsQueue().QueueFrame({0, 0, 2, 2});
    options.progress = [](int) { return false; };
    RasterImage page;
    sc::ScanStatus status{};
    EXPECT_EQ(AcquireToImage(session, options, page, &status), -1);
    EXPECT_EQ(status, sc::ScanStatus::Cancelled);
    EXPECT_TRUE(page.IsEmpty());
    EXPECT_EQ(scanSettingsQueue().items().size(), 1u);
    EXPECT_EQ(sc::SaneScanSource::callsOffScannerThread(), 0);
}

}  // namespace
}  // namespace imaging::scan
