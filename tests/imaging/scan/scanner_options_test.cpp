// The scanner's own settings form over the scanner library's test device: its options listed
// with their values, a changed resolution and mode sent back and scanned with.
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/scan/acquisition.h"
#include "imaging/scan/scanner_options_form.h"
#include "platform/scanner/sane_scan_source.h"

namespace imaging::scan {
namespace {
namespace sc = platform::scanner;

// The test device is configured by the other tests of this program (SANE_CONFIG_DIR).
std::size_t fieldOf(ScannerOptionsForm& form, const std::string& name) {
    const auto& f = form.fields();
    return std::size_t(std::find_if(f.begin(), f.end(), [&](const auto& x) { return x.option.name == name; }) -
                       f.begin());
}

TEST(ScannerOptionsForm, ListsTheDeviceOptionsAndScansWithTheChangedOnes) {
    sc::SaneScanSource source;
    sc::ScannerSession session(source);
    scanSettingsQueue().Clear();
    scanSettingsQueue().QueueFrame({0, 0, 1, 1});
    AcquireOptions options;
    options.device = "test:0";
    int shown = 0;
    std::size_t fieldCount = 0;
    options.beforeScan = [&](sc::ScannerSession& s) {
        ++shown;
        EXPECT_EQ(s.state(), sc::kStateSourceOpen);
        ScannerOptionsForm form;
        form.Load(s.source());
        fieldCount = form.fields().size();
        const std::size_t mode = fieldOf(form, "mode"), resolution = fieldOf(form, "resolution");
        EXPECT_LT(mode, fieldCount);
        EXPECT_LT(resolution, fieldCount);
        if (mode >= fieldCount || resolution >= fieldCount) return false;
        EXPECT_EQ(form.fields()[resolution].number, kStartResolutionDpi);
        EXPECT_FALSE(form.fields()[mode].option.strings.empty());
        EXPECT_EQ(form.fields().front().option.type, sc::ScanOptionType::Group);
        // No heading stands alone, no button is offered.
        for (std::size_t i = 0; i + 1 < fieldCount; ++i)
            EXPECT_FALSE(form.fields()[i].option.type == sc::ScanOptionType::Group &&
                         form.fields()[i + 1].option.type == sc::ScanOptionType::Group);
        for (const auto& f : form.fields()) EXPECT_NE(f.option.type, sc::ScanOptionType::Button);
        form.SetText(mode, "Gray");
        form.SetNumber(resolution, 75);
        EXPECT_LT(fieldOf(form, "depth"), fieldCount);
        if (fieldOf(form, "depth") >= fieldCount) return false;
        form.SetNumber(fieldOf(form, "depth"), 8);
        EXPECT_EQ(form.Apply(s.source()), 0);
        EXPECT_EQ(form.fields()[fieldOf(form, "resolution")].number, 75);
        return true;
    };
    std::vector<RasterImage> pages;
    ASSERT_EQ(AcquirePages(session, options, 1, false, pages), 0) << session.ErrorText("scan");
    EXPECT_EQ(shown, 1);
    EXPECT_GT(fieldCount, 5u);
    EXPECT_EQ(pages[0].GetXDpi(), 75);
    EXPECT_NEAR(pages[0].GetWidth(), 75, 1);
    EXPECT_EQ(pages[0].GetBitCount(), 8);  // the mode chosen there

    // Declining the device's own settings cancels the run.
    options.beforeScan = [](sc::ScannerSession&) { return false; };
    sc::ScanStatus status{};
    pages.clear();
    EXPECT_EQ(AcquirePages(session, options, 1, false, pages, &status), -1);
    EXPECT_EQ(status, sc::ScanStatus::Cancelled);
    EXPECT_TRUE(pages.empty());
    scanSettingsQueue().Clear();
}

}  // namespace
}  // namespace imaging::scan
