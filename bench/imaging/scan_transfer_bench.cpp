// The program's share of scanning a Letter page at 300 dpi, depth 1: the reads into the frame
// (32 KB at a time, as the scanner library hands them out), the rows into a page image and its
// turn into display polarity. The device's own time is left out: the frame comes from memory.
// Aim: under 20 ms a page.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "imaging/bilevel_page.h"
#include "imaging/scan/acquisition.h"
#include "platform/scanner/scanner_session.h"

namespace {

namespace sc = platform::scanner;

constexpr int kWidth = 2550, kHeight = 3300, kBytesPerLine = (kWidth + 7) / 8;
constexpr std::size_t kReadBytes = 32 * 1024;

class MemorySource : public sc::ScanSource {
public:
    MemorySource() : m_frame(std::size_t(kBytesPerLine) * kHeight, 0x5A) {}
    bool init() override { return true; }
    std::vector<sc::ScanDevice> listDevices() override { return {{"memory", "", "", ""}}; }
    sc::ScanStatus open(const std::string&) override { return sc::ScanStatus::Good; }
    void close() override {}
    bool isOpen() const override { return true; }
    std::optional<sc::ScanOption> findOption(const std::string&) override { return std::nullopt; }
    sc::ScanStatus getNumber(const std::string&, double&) override { return sc::ScanStatus::Unsupported; }
    sc::ScanStatus setNumber(const std::string&, double&) override { return sc::ScanStatus::Unsupported; }
    sc::ScanStatus setString(const std::string&, std::string&) override { return sc::ScanStatus::Unsupported; }
    sc::ScanStatus start() override {
        m_at = 0;
        return sc::ScanStatus::Good;
    }
    sc::ScanStatus getParameters(sc::ScanParameters& p) override {
        p = {sc::ScanFrameFormat::Gray, true, kBytesPerLine, kWidth, kHeight, 1};
        return sc::ScanStatus::Good;
    }
    sc::ScanStatus read(std::span<std::uint8_t> buffer, int& length) override {
        length = 0;
        if (m_at >= m_frame.size()) return sc::ScanStatus::Eof;
        const std::size_t n = std::min({buffer.size(), m_frame.size() - m_at, kReadBytes});
        std::copy_n(m_frame.begin() + std::ptrdiff_t(m_at), n, buffer.begin());
        m_at += n;
        length = int(n);
        return sc::ScanStatus::Good;
    }
    void cancel() override {}
    std::string statusText(sc::ScanStatus) const override { return {}; }

private:
    std::vector<std::uint8_t> m_frame;
    std::size_t m_at = 0;
};

void BM_ScanLetterPage300Dpi(benchmark::State& state) {
    MemorySource source;
    sc::ScannerSession session(source);
    session.OpenSourceManager();
    session.OpenDefaultSource();
    sc::ScannedFrame frame;  // reused, as a run of pages does
    for (auto _ : state) {
        session.EnableSource();
        session.TransferFrame(frame);
        imaging::RasterImage page = imaging::scan::ImageFromScannedFrame(frame, 300, 300);
        imaging::SetBilevelPolarity(page, imaging::PagePolarity::BlackIsZero);
        benchmark::DoNotOptimize(page.GetRow(0));
        session.DisableSource();
    }
}
BENCHMARK(BM_ScanLetterPage300Dpi)->Unit(benchmark::kMillisecond);

}  // namespace
