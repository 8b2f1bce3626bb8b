// The scanner session: its states and the rule that settings are taken only with a device open,
// the clamping of settings, the checks on what a device sends, and real transfers from the
// scanner library's test device (black pages at a resolution, the feeder, cancel, a jam), every
// library call made on the scanner thread.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/scanner/sane_scan_source.h"
#include "platform/scanner/scanner_session.h"
#include "support/sane_test_device.h"

namespace platform::scanner {
namespace {
namespace fs = std::filesystem;

// Only the scanner library's test device; set before the library starts.
const bool kSaneConfigured = testing_support::UseSaneTestDeviceOnly();

// A device that offers what a test gives it and records what is set.
class FakeSource : public ScanSource {
public:
    std::map<std::string, ScanOption> options;
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> strings;
    int sets = 0;
    ScanParameters params{ScanFrameFormat::Gray, true, 2, 16, 4, 1};
    std::vector<std::uint8_t> frame;  // what reads deliver
    std::size_t at = 0;
    int overReport = 0;  // added to what a read says it delivered

    bool init() override { return true; }
    std::vector<ScanDevice> listDevices() override { return {{"fake:0", "", "", ""}}; }
    ScanStatus open(const std::string&) override { return open_ = true, ScanStatus::Good; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    std::optional<ScanOption> findOption(const std::string& name) override {
        const auto it = options.find(name);
        return it == options.end() ? std::nullopt : std::optional<ScanOption>(it->second);
    }
    ScanStatus getNumber(const std::string& name, double& v) override {
        v = numbers[name];
        return ScanStatus::Good;
    }
    ScanStatus setNumber(const std::string& name, double& v) override {
        ++sets;
        if (!options.count(name)) return ScanStatus::Unsupported;
        numbers[name] = v;
        return ScanStatus::Good;
    }
    ScanStatus setString(const std::string& name, std::string& v) override {
        ++sets;
        if (!options.count(name)) return ScanStatus::Unsupported;
        strings[name] = v;
        return ScanStatus::Good;
    }
    ScanStatus start() override {
        at = 0;
        return ScanStatus::Good;
    }
    ScanStatus getParameters(ScanParameters& p) override { return p = params, ScanStatus::Good; }
    ScanStatus read(std::span<std::uint8_t> buffer, int& length) override {
        length = 0;
        if (at >= frame.size()) return ScanStatus::Eof;
        // Three bytes at a time: reads end in the middle of rows.
        const std::size_t n = std::min({buffer.size(), frame.size() - at, std::size_t(3)});
        std::copy_n(frame.begin() + std::ptrdiff_t(at), n, buffer.begin());
        at += n;
        length = int(n) + overReport;
        return ScanStatus::Good;
    }
    void cancel() override {}
    std::string statusText(ScanStatus s) const override { return scanStatusText(s); }

private:
    bool open_ = false;
};

ScanOption rangeOption(const char* name, double min, double max) {
    ScanOption o;
    o.name = name;
    o.hasRange = true;
    o.min = min;
    o.max = max;
    return o;
}

ScanOption listOption(const char* name, std::vector<std::string> values) {
    ScanOption o;
    o.name = name;
    o.type = ScanOptionType::String;
    o.strings = std::move(values);
    return o;
}

TEST(ScannerSession, SettingsAreTakenOnlyWithADeviceOpenAndClamped) {
    FakeSource fake;
    fake.options["resolution"] = rangeOption("resolution", 1, 1200);
    fake.options["contrast"] = rangeOption("contrast", -100, 100);
    fake.options["mode"] = listOption("mode", {"Color"});
    ScannerSession s(fake);
    ASSERT_TRUE(s.OpenSourceManager());
    EXPECT_EQ(s.state(), kStateManagerOpen);
    EXPECT_FALSE(s.SetResolution(300));
    EXPECT_EQ(s.error().operation, kOpNotInState4);
    EXPECT_EQ(fake.sets, 0);  // nothing reached the device

    s.clearError();
    ASSERT_TRUE(s.OpenDefaultSource("not listed"));
    EXPECT_EQ(s.deviceName(), "fake:0");
    EXPECT_EQ(s.state(), kStateSourceOpen);
    for (auto [asked, taken] : {std::pair{2000.0, 1200.0}, {0.0, 1.0}, {300.0, 300.0}}) {
        double got = -1;
        EXPECT_TRUE(s.SetResolution(asked, &got));
        EXPECT_EQ(got, taken) << asked;
    }
    EXPECT_FALSE(s.SetBrightness(10));  // the device has none: that setting alone fails
    EXPECT_TRUE(s.SetContrast(10));
    s.clearError();
    EXPECT_FALSE(s.RestrictPixelTypes(1u << kPixelBw));  // colour only
    EXPECT_EQ(s.error().operation, kOpNoCommonValue);

    ASSERT_TRUE(s.CloseSourceManager());
    EXPECT_FALSE(fake.isOpen());
    EXPECT_EQ(s.state(), kStateManagerLoaded);
}

TEST(ScannerSession, FixedPointValuesRoundToTheNearestStep) {
    struct Case {
        double value;
        int whole;
        unsigned frac;
    };
    for (const Case c : {Case{300, 300, 0}, Case{72.5, 72, 32768}, Case{-1.5, -2, 32768}, Case{0.25, 0, 16384}}) {
        const Fix32 f = ToFix32(c.value);
        EXPECT_EQ(f.whole, c.whole) << c.value;
        EXPECT_EQ(f.frac, c.frac) << c.value;
    }
}

// What a device sends is checked before it is kept.
TEST(ScannerSession, TransfersKeepToTheRowsAndRefuseParametersThatDisagree) {
    FakeSource fake;
    ScannerSession s(fake);
    s.OpenSourceManager();
    s.OpenDefaultSource();
    s.EnableSource();
    fake.frame.assign(8, 0xAB);  // four rows of two bytes
    ScannedFrame f;
    ASSERT_EQ(s.TransferFrame(f), ScanStatus::Good);
    EXPECT_EQ(f.lines, 4);
    EXPECT_EQ(f.data, fake.frame);
    EXPECT_EQ(s.state(), kStateSourceEnabled);

    // A device that claims more than it was given room for never writes past the rows.
    fake.overReport = 1000;
    ASSERT_EQ(s.TransferFrame(f), ScanStatus::Good);
    EXPECT_EQ(f.data.size(), 8u);
    fake.overReport = 0;

    // Unknown height: the rows grow in bounded steps; a row cut short at the end is dropped.
    fake.params.lines = -1;
    fake.frame.assign(2 * 1000 + 1, 0xFF);
    TransferLimits small;
    small.growBytes = 64;
    ASSERT_EQ(s.TransferFrame(f, small), ScanStatus::Good);
    EXPECT_EQ(f.lines, 1000);
    small.maxBytes = 100;  // more than the limit allows
    EXPECT_EQ(s.TransferFrame(f, small), ScanStatus::NoMem);
    EXPECT_TRUE(f.data.empty());

    struct Bad {
        int bytesPerLine, pixels, lines, depth;
    };
    for (const Bad b : {Bad{1, 16, 4, 1}, Bad{2, 0, 4, 1}, Bad{2, 16, 0, 1}, Bad{2, 16, -2, 1}, Bad{16, 16, 4, 4}}) {
        fake.params = {ScanFrameFormat::Gray, true, b.bytesPerLine, b.pixels, b.lines, b.depth};
        EXPECT_EQ(s.TransferFrame(f), ScanStatus::Unsupported) << b.bytesPerLine << " " << b.pixels;
    }
    fake.params = {ScanFrameFormat::Gray, true, 2, 16, 1 << 30, 1};
    EXPECT_EQ(s.TransferFrame(f), ScanStatus::NoMem);
}

// The scanner library's test device, opened as the program opens a scanner.
class SaneTestDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kSaneConfigured);
        if (!session.OpenSourceManager()) GTEST_SKIP() << "no scanner library";
        ASSERT_TRUE(session.OpenDefaultSource("test:0"));
        ASSERT_EQ(session.deviceName(), "test:0");
    }
    void set(const char* name, std::string value) { ASSERT_EQ(source.setString(name, value), ScanStatus::Good) << name; }
    void setNumber(const char* name, double value) {
        ASSERT_EQ(source.setNumber(name, value), ScanStatus::Good) << name;
    }

    SaneScanSource source;
    ScannerSession session{source};
};

TEST_F(SaneTestDevice, BlackPagesAtTheResolutionAsked) {
    set("test-picture", "Solid black");
    ASSERT_TRUE(session.SetPixelType(kPixelBw));
    FrameMm taken;
    ASSERT_TRUE(session.SetFrame({0, 0, 25.4, 50.8}, &taken));
    EXPECT_NEAR(taken.right, 25.4, 1.0);  // the device keeps whole millimetres
    for (const int dpi : {100, 300}) {
        ASSERT_TRUE(session.SetResolution(dpi));
        ASSERT_TRUE(session.EnableSource());
        ScannedFrame f;
        ASSERT_EQ(session.TransferFrame(f), ScanStatus::Good) << session.ErrorText("scan");
        EXPECT_EQ(f.params.depth, 1);
        EXPECT_NEAR(f.params.pixelsPerLine, taken.right / 25.4 * dpi, 2) << dpi;
        EXPECT_NEAR(f.lines, taken.bottom / 25.4 * dpi, 2) << dpi;
        const int used = f.params.pixelsPerLine / 8;
        for (int y = 0; y < f.lines; ++y)
            for (int b = 0; b < used; ++b) ASSERT_EQ(f.data[std::size_t(y * f.params.bytesPerLine + b)], 0xFF) << y;
        ASSERT_TRUE(session.DisableSource());
    }
    EXPECT_NE(SaneScanSource::scannerThreadId(), std::this_thread::get_id());
    EXPECT_EQ(SaneScanSource::callsOffScannerThread(), 0);
}

TEST_F(SaneTestDevice, TheFeederGivesItsPagesThenRunsEmpty) {
    ASSERT_TRUE(session.HasFeeder());
    ASSERT_TRUE(session.SetFeeder(true));
    ASSERT_TRUE(session.SetPixelType(kPixelBw));
    ASSERT_TRUE(session.SetFrame({0, 0, 10, 10}));
    ASSERT_TRUE(session.EnableSource());
    int pages = 0;
    ScannedFrame f;
    ScanStatus s = ScanStatus::Good;
    while (pages < 20 && (s = session.TransferFrame(f)) == ScanStatus::Good) ++pages;
    EXPECT_EQ(pages, 10);
    EXPECT_EQ(s, ScanStatus::NoDocs);
    EXPECT_EQ(session.error().operation, kOpNone);  // an empty feeder is no error
}

TEST_F(SaneTestDevice, CancelAfterTheFirstProgressKeepsNothing) {
    setNumber("read-delay", 1);
    setNumber("read-delay-duration", 20000);
    setNumber("read-limit", 1);
    setNumber("read-limit-size", 256);
    ASSERT_TRUE(session.SetPixelType(kPixelGray));
    ASSERT_TRUE(session.SetResolution(300));
    ASSERT_TRUE(session.SetFrame({0, 0, 50, 50}));
    ASSERT_TRUE(session.EnableSource());
    ScannedFrame f;
    int calls = 0;
    EXPECT_EQ(session.TransferFrame(f, {}, [&](int) { return ++calls < 1; }), ScanStatus::Cancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(f.data.empty());
    EXPECT_EQ(session.state(), kStateSourceEnabled);
    EXPECT_EQ(SaneScanSource::callsOffScannerThread(), 0);
}

// A frame that ends at once (a jam) cancels the device's reader just after it started, often
// inside its first allocation. An asynchronous cancel there left the reader's exit waiting on the
// allocator's lock for ever, and sane_cancel with it: the backends loaded find this program's
// pthread_setcanceltype, which keeps their readers on deferred cancellation.
TEST_F(SaneTestDevice, ReadersCancelledAtTheirStartNeverHang) {
    using SetCancelType = int (*)(int, int*);
    const auto found = reinterpret_cast<SetCancelType>(::dlsym(RTLD_DEFAULT, "pthread_setcanceltype"));
    void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    const auto plain = reinterpret_cast<SetCancelType>(libc ? ::dlsym(libc, "pthread_setcanceltype") : nullptr);
    ASSERT_TRUE(found && plain);
    int kept = -1;
    std::thread([&] {
        int old = 0;
        found(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
        plain(PTHREAD_CANCEL_DEFERRED, &kept);
    }).join();
    EXPECT_EQ(kept, PTHREAD_CANCEL_DEFERRED);

    set("read-return-value", "SANE_STATUS_JAMMED");
    ASSERT_TRUE(session.SetFeeder(false));  // a feeder runs empty every eleventh page
    ASSERT_TRUE(session.SetPixelType(kPixelBw));
    ASSERT_TRUE(session.SetFrame({0, 0, 10, 10}));
    ASSERT_TRUE(session.EnableSource());
    ScannedFrame f;
    for (int i = 0; i < 200; ++i) ASSERT_EQ(session.TransferFrame(f), ScanStatus::Jammed) << i;
}

TEST_F(SaneTestDevice, AJamIsReportedWithTheLibrarysWords) {
    set("read-return-value", "SANE_STATUS_JAMMED");
    ASSERT_TRUE(session.SetPixelType(kPixelBw));
    ASSERT_TRUE(session.SetFrame({0, 0, 10, 10}));
    ASSERT_TRUE(session.EnableSource());
    ScannedFrame f;
    EXPECT_EQ(session.TransferFrame(f), ScanStatus::Jammed);
    EXPECT_EQ(session.error().operation, kOpSource);
    EXPECT_NE(session.ErrorText("Scanner not ready.").find(scanStatusText(ScanStatus::Jammed)), std::string::npos);
}

}  // namespace
}  // namespace platform::scanner
