// A scanner as the program drives it: the devices present, one open device, its options by
// name, and the transfer of one frame (start, parameters, reads, cancel). SaneScanSource is the
// real one; tests script their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::scanner {

// The status codes of a scanner call, with SANE's numbering.
enum class ScanStatus : int {
    Good = 0,
    Unsupported = 1,
    Cancelled = 2,
    DeviceBusy = 3,
    Invalid = 4,
    Eof = 5,
    Jammed = 6,
    NoDocs = 7,
    CoverOpen = 8,
    IoError = 9,
    NoMem = 10,
    AccessDenied = 11,
};

struct ScanDevice {
    std::string name;  // what open() takes
    std::string vendor, model, type;
};

enum class ScanOptionType { Bool, Int, Fixed, String, Button, Group };
enum class ScanUnit { None, Pixel, Bit, Mm, Dpi, Percent, Microsecond };

// One option of the open device. Numbers are in the option's unit (Fixed ones as doubles).
struct ScanOption {
    std::string name;
    std::string title;
    ScanOptionType type = ScanOptionType::Int;
    ScanUnit unit = ScanUnit::None;
    bool active = true;
    bool settable = true;
    bool hasRange = false;
    double min = 0, max = 0, quant = 0;
    std::vector<double> words;         // a word-list constraint
    std::vector<std::string> strings;  // a string-list constraint
};

enum class ScanFrameFormat : int { Gray = 0, Rgb = 1, Red = 2, Green = 3, Blue = 4 };

struct ScanParameters {
    ScanFrameFormat format = ScanFrameFormat::Gray;
    bool lastFrame = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = 0;  // -1 when the height is known only at the end
    int depth = 0;
};

class ScanSource {
public:
    virtual ~ScanSource() = default;
    // Starts the scanner library; false when it is not there.
    virtual bool init() = 0;
    virtual std::vector<ScanDevice> listDevices() = 0;
    virtual ScanStatus open(const std::string& device) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual std::optional<ScanOption> findOption(const std::string& name) = 0;
    virtual ScanStatus getNumber(const std::string& name, double& value) = 0;
    // Sets a Bool, Int or Fixed option; `value` comes back as the device took it.
    virtual ScanStatus setNumber(const std::string& name, double& value) = 0;
    virtual ScanStatus setString(const std::string& name, std::string& value) = 0;
    // Every named option of the open device, in the device's order (for a settings dialog built
    // from them); none by default.
    virtual std::vector<ScanOption> listOptions() { return {}; }
    virtual ScanStatus getString(const std::string&, std::string&) { return ScanStatus::Unsupported; }
    virtual ScanStatus start() = 0;
    virtual ScanStatus getParameters(ScanParameters& p) = 0;
    // Up to buffer.size() bytes of the frame; `length` how many came.
    virtual ScanStatus read(std::span<std::uint8_t> buffer, int& length) = 0;
    // Ends the transfer; may be called from any thread.
    virtual void cancel() = 0;
    virtual std::string statusText(ScanStatus status) const = 0;
};

// The text of a status as the scanner library words it (for our own fakes too).
std::string scanStatusText(ScanStatus status);

}  // namespace platform::scanner
