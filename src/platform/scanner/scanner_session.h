// One scanning session over a ScanSource, in the seven states of a scanner session: 1 nothing
// loaded, 2 the scanner library started, 3 the device list open, 4 a device open, 5 the device
// enabled for a transfer, 6 a frame ready, 7 transferring. Settings (resolution, pixel type,
// depth, brightness, contrast, frame, feeder) are taken only in state 4; the first error of an
// acquisition is recorded with the operation that failed, for the error box.
//
//   ScannerSession s(source);
//   s.OpenSourceManager();  s.OpenDefaultSource(lastDevice);   // state 4
//   s.SetPixelType(kPixelBw);  s.SetResolution(300);
//   s.EnableSource();                                          // state 5
//   ScannedFrame f;  s.TransferFrame(f, limits, progress);     // back in state 5
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/scanner/scan_source.h"

namespace platform::scanner {

inline constexpr int kStatePreSession = 1, kStateManagerLoaded = 2, kStateManagerOpen = 3, kStateSourceOpen = 4,
                     kStateSourceEnabled = 5, kStateTransferReady = 6, kStateTransferring = 7;

// What failed, for the error box.
inline constexpr int kOpNone = 0, kOpGetCapability = 2, kOpSetCapability = 3, kOpManager = 4, kOpSource = 5,
                     kOpNotInState4 = 7, kOpNoCommonValue = 13;

// Pixel types: black and white, grey, colour (bit n of a RestrictPixelTypes mask allows type n).
inline constexpr int kPixelBw = 0, kPixelGray = 1, kPixelRgb = 2;

struct ScanError {
    int operation = kOpNone;
    ScanStatus status = ScanStatus::Good;
};

// A 16.16 fixed-point value: whole part and fraction in 65536ths, rounded to the nearest step.
struct Fix32 {
    std::int16_t whole = 0;
    std::uint16_t frac = 0;
};
Fix32 ToFix32(double value);

// A scan area in millimetres from the top-left corner of the glass.
struct FrameMm {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// One transferred frame: whole rows of `params.bytesPerLine` bytes, top row first, as the device
// sent them (for depth 1 a 1 bit is black).
struct ScannedFrame {
    ScanParameters params;
    int lines = 0;
    std::vector<std::uint8_t> data;
};

struct TransferLimits {
    std::size_t maxBytes = std::size_t(1) << 30;  // refuse a frame larger than this
    // How far a frame of unknown height grows at a time: the buffer never grows by more.
    std::size_t growBytes = std::size_t(4) << 20;
};

class ScannerSession {
public:
    explicit ScannerSession(ScanSource& source);
    ~ScannerSession();
    ScannerSession(const ScannerSession&) = delete;
    ScannerSession& operator=(const ScannerSession&) = delete;

    int state() const { return m_state; }
    const ScanError& error() const { return m_error; }
    void clearError() { m_error = {}; }
    const std::string& deviceName() const { return m_device; }
    ScanSource& source() { return m_source; }

    bool LoadSourceManager();
    bool OpenSourceManager();
    // Opens `preferred` when it is listed, else the first device listed.
    bool OpenDefaultSource(const std::string& preferred = {});
    bool EnableSource();
    bool DisableSource();
    bool CloseSource();
    bool CloseSourceManager();

    // Settings, in state 4 only. The resolution is clamped to the device's range or taken as the
    // nearest of its list; `taken` receives what the device took.
    bool SetResolution(double dpi, double* taken = nullptr);
    bool SetPixelType(int type);
    bool SetBitDepth(int depth);
    // Keeps the device to the pixel types of the mask; false (operation 13) when it has none.
    bool RestrictPixelTypes(unsigned mask);
    // Fail alone when the device has no such setting.
    bool SetBrightness(double value);
    bool SetContrast(double value);
    // The scan area; `taken` receives the area the device took (it may round).
    bool SetFrame(const FrameMm& asked, FrameMm* taken = nullptr);
    // The document feeder on or off; false when the device has none.
    bool SetFeeder(bool on);
    bool HasFeeder();

    // One frame, in state 5 (`out` may be reused from page to page: its buffer is kept). `progress` hears 0-100 between reads and answers false to cancel.
    // Good with the frame; NoDocs when the feeder is empty; Cancelled; or the failing status.
    ScanStatus TransferFrame(ScannedFrame& out, const TransferLimits& limits = {},
                             const std::function<bool(int)>& progress = {});
    // Stops a transfer from any thread.
    void Cancel();

    // The text of the error box: `text`, the failing operation and the status.
    std::string ErrorText(const std::string& text) const;

private:
    bool inState4(int op);
    void record(int op, ScanStatus status);
    bool setModeString(const std::string& mode);
    std::vector<std::string> modes();

    ScanSource& m_source;
    int m_state = kStatePreSession;
    ScanError m_error;
    std::string m_device;
    std::atomic<bool> m_cancel{false};
};

// The operation texts of the error box.
std::string scanOperationText(int operation);

}  // namespace platform::scanner
