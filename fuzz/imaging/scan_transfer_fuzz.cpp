// Feeds arbitrary frame parameters and data, as a scanner might send them, to the transfer into a
// frame and the frame into a page image: the first 13 bytes are the parameters, each later
// chunk is one read (a length byte that may claim more than the read was given, then the data).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "imaging/raster_image.h"
#include "imaging/scan/acquisition.h"
#include "platform/scanner/scanner_session.h"

namespace {

namespace sc = platform::scanner;

// Stands in for a scanner by answering the session's calls from one input buffer, so the real
// transfer code runs without a device. The code needs start, then getParameters, then read: start
// checks the length, getParameters takes the header and sets m_at behind it, and read moves m_at
// on until the bytes run out. The entry point drives one session over it and builds a page image
// only from a frame that transferred as Good.
class BytesSource : public sc::ScanSource {
public:
    // Only a view is kept, so the input buffer must outlive this object.
    explicit BytesSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool init() override { return true; }
    std::vector<sc::ScanDevice> listDevices() override { return {{"bytes", "", "", ""}}; }
    sc::ScanStatus open(const std::string&) override { return m_open = true, sc::ScanStatus::Good; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    std::optional<sc::ScanOption> findOption(const std::string&) override { return std::nullopt; }
    sc::ScanStatus getNumber(const std::string&, double&) override { return sc::ScanStatus::Unsupported; }
    sc::ScanStatus setNumber(const std::string&, double&) override { return sc::ScanStatus::Unsupported; }
    sc::ScanStatus setString(const std::string&, std::string&) override { return sc::ScanStatus::Unsupported; }
    // getParameters reads bytes 0 to 12 unchecked and relies on this refusal of shorter input.
    sc::ScanStatus start() override { return m_bytes.size() < 13 ? sc::ScanStatus::Invalid : sc::ScanStatus::Good; }
    sc::ScanStatus getParameters(sc::ScanParameters& p) override {
        const auto i32 = [&](std::size_t at) {
            std::int32_t v = 0;
            std::memcpy(&v, m_bytes.data() + at, 4);
            return v;
        };
        p.format = sc::ScanFrameFormat(m_bytes[0] % 5);
        p.lastFrame = true;
        // The remainder keeps its sign, so negative sizes get through as well: the range is -99999
        // to 99999.
        p.bytesPerLine = i32(1) % 100000;
        p.pixelsPerLine = i32(5) % 800000;
        p.lines = i32(9) % 100000;
        // Shares byte 0 with the format: 66 gives format 1 and depth 8.
        p.depth = m_bytes[0] >> 3;
        m_at = 13;
        return sc::ScanStatus::Good;
    }
    sc::ScanStatus read(std::span<std::uint8_t> buffer, int& length) override {
        length = 0;
        if (m_at >= m_bytes.size()) return sc::ScanStatus::Eof;
        const int claim = m_bytes[m_at++];
        // With 6 bytes left and a claim of 200, at most 6 are copied, yet 200 is reported.
        const std::size_t n = std::min({buffer.size(), m_bytes.size() - m_at, std::size_t(claim)});
        std::copy_n(m_bytes.begin() + std::ptrdiff_t(m_at), n, buffer.begin());
        m_at += n;
        length = claim;  // may be more than was delivered
        return sc::ScanStatus::Good;
    }
    void cancel() override {}
    std::string statusText(sc::ScanStatus) const override { return {}; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_open = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool configured = [] {
        imaging::SetImageByteLimit(std::size_t{64} << 20);
        return true;
    }();
    (void)configured;
    // Declared before the session, so it is destroyed after it.
    BytesSource source({data, size});
    sc::ScannerSession session(source);
    session.OpenSourceManager();
    session.OpenDefaultSource();
    session.EnableSource();
    sc::TransferLimits limits;
    limits.maxBytes = std::size_t{16} << 20;
    limits.growBytes = 4096;
    sc::ScannedFrame frame;
    if (session.TransferFrame(frame, limits) == sc::ScanStatus::Good)
        imaging::RasterImage page = imaging::scan::ImageFromScannedFrame(frame, 300, 300);
    return 0;
}
