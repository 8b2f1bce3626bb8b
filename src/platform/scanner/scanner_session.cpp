/*
 * Drives one scanner through a ladder of states, from no session, through manager loaded, manager
 * open, source open and source enabled, to a running transfer, and back down again. Opening and
 * enabling climb a step at a time, options are set while the source is open but not enabled, and
 * frames are pulled while it is enabled. The closing calls each run the one below them first, so
 * closing from any state unwinds in order. The first failure noted is kept with its operation and
 * status, and ErrorText turns it into words for the user.
 */
#include "platform/scanner/scanner_session.h"

#include <algorithm>
#include <cmath>

namespace platform::scanner {

namespace {

// Indexed by operation code, so the order is fixed and the empty entries hold their places. Entry
// 0 also answers for codes outside the table.
constexpr const char* kOperationTexts[] = {
    "[no details available]",
    "",
    "DAT_CAPABILITY/MSG_GET failed",
    "DAT_CAPABILITY/MSG_SET failed",
    "Source Manager operation failed",
    "DataSource operation failed",
    "",
    "TWAIN session not in State 4 (Source Open)",
    "MSG_GET returned a NULL container handle",
    "MSG_GET returned an invalid container handle",
    "Returned container is not valid type",
    "Returned container has invalid ItemType",
    "Returned container is empty",
    "App and source found NO values in common",
};

// Option names of the scanner library's well-known options.
constexpr const char* kMode = "mode";
constexpr const char* kDepth = "depth";
constexpr const char* kResolution = "resolution";
constexpr const char* kSource = "source";
// Same order as the left, top, right, bottom array in SetFrame, which pairs the two by index.
constexpr const char* kFrameNames[4] = {"tl-x", "tl-y", "br-x", "br-y"};
constexpr const char* kLineart = "Lineart";
constexpr const char* kGray = "Gray";
constexpr const char* kColor = "Color";

// Ignores case by lowering copies of both strings. The unsigned char parameter matters: tolower is
// undefined for negative char values, which bytes beyond ASCII can be.
bool containsText(const std::string& s, const char* part) {
    std::string a = s, b = part;
    std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::transform(b.begin(), b.end(), b.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return a.find(b) != std::string::npos;
}

// Bytes of a row's pixels, or 0 for a format or depth the transfer does not take.
std::size_t pixelBytes(const ScanParameters& p) {
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) return 0;
    int channels = 0;
    if (p.format == ScanFrameFormat::Gray) channels = 1;
    else if (p.format == ScanFrameFormat::Rgb) channels = 3;
    else return 0;
    // Rounds up to whole bytes: 2550 grey pixels at depth 1 give (2550 + 7) / 8 = 319, and 100
    // colour pixels at depth 8 give 300.
    return (std::size_t(p.pixelsPerLine) * std::size_t(channels) * std::size_t(p.depth) + 7) / 8;
}

}  // namespace

Fix32 ToFix32(double value) {
    const auto n = std::int64_t(std::floor(value * 65536.0 + 0.5));
    const auto bits = std::uint32_t(n);
    return {std::int16_t(std::uint16_t(bits >> 16)), std::uint16_t(bits & 0xFFFF)};
}

std::string scanOperationText(int operation) {
    if (operation < 0 || operation >= int(std::size(kOperationTexts))) return kOperationTexts[0];
    return kOperationTexts[operation];
}

// The source is held by reference, not owned. It must outlive the session, because the destructor
// still calls into it to close the device.
ScannerSession::ScannerSession(ScanSource& source) : m_source(source) {}

ScannerSession::~ScannerSession() {
    CloseSourceManager();
}

// Keeps the first failure; later ones, often just its consequences, do not overwrite it.
void ScannerSession::record(int op, ScanStatus status) {
    if (m_error.operation == kOpNone) m_error = {op, status};
}

bool ScannerSession::inState4(int op) {
    if (m_state == kStateSourceOpen) return true;
    record(op, ScanStatus::Invalid);
    return false;
}

// A failed init() leaves the state alone, so a later call tries again; once loaded, init() is not
// repeated.
bool ScannerSession::LoadSourceManager() {
    if (m_state > kStatePreSession) return true;
    if (m_source.init()) m_state = kStateManagerLoaded;
    return m_state > kStatePreSession;
}

bool ScannerSession::OpenSourceManager() {
    if (LoadSourceManager() && m_state == kStateManagerLoaded) m_state = kStateManagerOpen;
    return m_state > kStateManagerLoaded;
}

bool ScannerSession::OpenDefaultSource(const std::string& preferred) {
    // With a source already open this succeeds whatever device is preferred; switching devices
    // needs CloseSource first.
    if (m_state != kStateManagerOpen) return m_state == kStateSourceOpen;
    const std::vector<ScanDevice> devices = m_source.listDevices();
    std::string name;
    for (const ScanDevice& d : devices)
        if (d.name == preferred) name = d.name;
    // A preferred device that is not listed gives way to the first one present.
    if (name.empty() && !devices.empty()) name = devices.front().name;
    if (name.empty()) {
        record(kOpManager, ScanStatus::Invalid);
        return false;
    }
    const ScanStatus s = m_source.open(name);
    if (s != ScanStatus::Good) {
        record(kOpManager, s);
        return false;
    }
    m_device = name;
    m_state = kStateSourceOpen;
    return true;
}

bool ScannerSession::EnableSource() {
    if (m_state != kStateSourceOpen) return false;
    // TransferFrame does not clear this flag, so after a cancel further frames return Cancelled
    // until the source has been disabled and enabled again.
    m_cancel = false;
    m_state = kStateSourceEnabled;
    return true;
}

// Steps down to source open, stopping a transfer first if one is under way. It also succeeds when
// nothing was enabled, so CloseSource can call it from any state.
bool ScannerSession::DisableSource() {
    if (m_state > kStateSourceEnabled) {
        m_source.cancel();
        m_state = kStateSourceEnabled;
    }
    if (m_state == kStateSourceEnabled) m_state = kStateSourceOpen;
    return m_state < kStateSourceEnabled;
}

bool ScannerSession::CloseSource() {
    DisableSource();
    if (m_state == kStateSourceOpen) {
        m_source.close();
        m_device.clear();
        m_state = kStateManagerOpen;
    }
    return m_state < kStateSourceOpen;
}

bool ScannerSession::CloseSourceManager() {
    CloseSource();
    if (m_state == kStateManagerOpen) m_state = kStateManagerLoaded;
    return m_state < kStateManagerOpen;
}

bool ScannerSession::SetResolution(double dpi, double* taken) {
    if (!inState4(kOpNotInState4)) return false;
    const std::optional<ScanOption> o = m_source.findOption(kResolution);
    if (!o) {
        record(kOpSetCapability, ScanStatus::Unsupported);
        return false;
    }
    double value = dpi;
    if (o->hasRange) {
        // With a range of 50 to 1200, a request for 2400 becomes 1200.
        value = std::clamp(value, o->min, o->max);
    } else if (!o->words.empty()) {
        // Picks the listed value nearest to the request: from 75, 150, 300 and 600, asking for 200
        // gives 150. On a tie the earlier entry wins, so 225 gives 150 too in that list.
        value = *std::min_element(o->words.begin(), o->words.end(),
                                  [&](double a, double b) { return std::abs(a - dpi) < std::abs(b - dpi); });
    }
    // Both axes where the device keeps them apart.
    for (const char* axis : {"x-resolution", "y-resolution"})
        if (const auto a = m_source.findOption(axis); a && a->active) {
            // A copy for each axis, since setNumber writes back what the device took and both axes
            // and the main option should get the same request. The axis results are not checked;
            // the main option decides success.
            double v = value;
            m_source.setNumber(axis, v);
        }
    const ScanStatus s = m_source.setNumber(kResolution, value);
    if (s != ScanStatus::Good) {
        record(kOpSetCapability, s);
        return false;
    }
    if (taken) *taken = value;
    return true;
}

std::vector<std::string> ScannerSession::modes() {
    const std::optional<ScanOption> o = m_source.findOption(kMode);
    return o ? o->strings : std::vector<std::string>{};
}

bool ScannerSession::setModeString(const std::string& mode) {
    std::string value = mode;
    const ScanStatus s = m_source.setString(kMode, value);
    if (s != ScanStatus::Good) record(kOpSetCapability, s);
    return s == ScanStatus::Good;
}

bool ScannerSession::SetPixelType(int type) {
    if (!inState4(kOpNotInState4)) return false;
    const std::vector<std::string> list = modes();
    // Returns the first mode whose name contains the word, so "True Gray" serves for grey; an
    // empty string means none was found.
    const auto find = [&](const char* part) -> std::string {
        for (const std::string& m : list)
            if (containsText(m, part)) return m;
        return {};
    };
    if (type == kPixelBw) {
        // A device without a line-art mode scans black and white as grey of depth 1.
        if (std::string m = find(kLineart); !m.empty()) return setModeString(m);
        // The depth is set only after the mode has been taken, as a SANE device may change which
        // options are active along with the mode.
        if (std::string m = find(kGray); !m.empty()) return setModeString(m) && SetBitDepth(1);
    } else if (type == kPixelGray) {
        if (std::string m = find(kGray); !m.empty()) return setModeString(m);
    } else if (type == kPixelRgb) {
        if (std::string m = find(kColor); !m.empty()) return setModeString(m);
    }
    record(kOpSetCapability, ScanStatus::Unsupported);
    return false;
}

bool ScannerSession::SetBitDepth(int depth) {
    if (!inState4(kOpNotInState4)) return false;
    const std::optional<ScanOption> o = m_source.findOption(kDepth);
    // A device without the setting scans at the depth of its mode.
    if (!o || !o->active) return depth == 1 || depth == 8;
    double value = depth;
    const ScanStatus s = m_source.setNumber(kDepth, value);
    // A device may accept the call yet settle on another value. Asking for 1 and getting 8 back
    // counts as failure, recorded as Invalid.
    if (s != ScanStatus::Good || int(value) != depth) {
        record(kOpSetCapability, s == ScanStatus::Good ? ScanStatus::Invalid : s);
        return false;
    }
    return true;
}

// The mask has one bit per pixel type, 1 shifted by the type; zero means no restriction. The types
// the device's modes can give are matched against it and one of the common ones is set.
bool ScannerSession::RestrictPixelTypes(unsigned mask) {
    if (!inState4(kOpNotInState4)) return false;
    if (mask == 0) return true;
    const std::vector<std::string> list = modes();
    if (list.empty()) {
        record(kOpGetCapability, ScanStatus::Unsupported);
        return false;
    }
    unsigned offered = 0;
    for (const std::string& m : list) {
        if (containsText(m, kLineart)) offered |= 1u << kPixelBw;
        if (containsText(m, kGray)) offered |= 1u << kPixelGray | 1u << kPixelBw;  // grey of depth 1 is black and white
        if (containsText(m, kColor)) offered |= 1u << kPixelRgb;
    }
    const unsigned common = mask & offered;
    if (common == 0) {
        // No library call failed here, hence the Good status; the operation code alone carries the
        // reason.
        record(kOpNoCommonValue, ScanStatus::Good);
        return false;
    }
    // Black and white is preferred, then grey, then colour. With modes Gray and Color and a mask
    // of grey and colour, grey is set. The first match decides the result; a failure does not move
    // on to the next type.
    for (int type : {kPixelBw, kPixelGray, kPixelRgb})
        if (common & (1u << type)) return SetPixelType(type);
    return false;
}

bool ScannerSession::SetBrightness(double value) {
    if (!inState4(kOpNotInState4)) return false;
    double v = value;
    const ScanStatus s = m_source.setNumber("brightness", v);
    if (s != ScanStatus::Good) record(kOpSetCapability, s);
    return s == ScanStatus::Good;
}

bool ScannerSession::SetContrast(double value) {
    if (!inState4(kOpNotInState4)) return false;
    double v = value;
    const ScanStatus s = m_source.setNumber("contrast", v);
    if (s != ScanStatus::Good) record(kOpSetCapability, s);
    return s == ScanStatus::Good;
}

// Sets the scan area edge by edge. A refusal stops at that edge, leaving those already set as they
// are and `taken` untouched.
bool ScannerSession::SetFrame(const FrameMm& asked, FrameMm* taken) {
    if (!inState4(kOpNotInState4)) return false;
    const double asks[4] = {asked.left, asked.top, asked.right, asked.bottom};
    double values[4] = {};
    // The far corner first and again last: a device may refuse a top-left beyond the old area.
    for (int i : {2, 3, 0, 1, 2, 3}) {
        double v = asks[i];
        if (m_source.setNumber(kFrameNames[i], v) != ScanStatus::Good) {
            record(kOpSetCapability, ScanStatus::Invalid);
            return false;
        }
        // The right and bottom entries are overwritten on the second pass, so `taken` reports the
        // values that finally hold.
        values[i] = v;
    }
    if (taken) *taken = {values[0], values[1], values[2], values[3]};
    return true;
}

bool ScannerSession::HasFeeder() {
    const std::optional<ScanOption> o = m_source.findOption(kSource);
    if (!o) return false;
    for (const std::string& s : o->strings)
        if (containsText(s, "feeder") || containsText(s, "adf")) return true;
    return false;
}

// Chooses the first source of the wanted kind: from "Flatbed", "ADF Front" and "ADF Duplex", on
// selects "ADF Front" and off selects "Flatbed". Without a match, turning the feeder off still
// succeeds, since there is none to turn off.
bool ScannerSession::SetFeeder(bool on) {
    if (!inState4(kOpNotInState4)) return false;
    const std::optional<ScanOption> o = m_source.findOption(kSource);
    if (!o) return !on;
    for (const std::string& s : o->strings) {
        const bool feeder = containsText(s, "feeder") || containsText(s, "adf");
        if (feeder == on) {
            std::string value = s;
            return m_source.setString(kSource, value) == ScanStatus::Good;
        }
    }
    return !on;
}

// The flag covers the moments when no read is running: set between two frames, it makes the next
// TransferFrame return Cancelled before the device starts.
void ScannerSession::Cancel() {
    m_cancel = true;
    m_source.cancel();
}

// Reads one whole page into `out`, from start() to the end of the data. On any result but Good,
// `out` comes back empty, so a partial page is never handed over.
ScanStatus ScannerSession::TransferFrame(ScannedFrame& out, const TransferLimits& limits,
                                         const std::function<bool(int)>& progress) {
    // The buffer keeps its room: a run of pages reuses it instead of touching new memory.
    const auto empty = [&out] {
        out.params = {};
        out.lines = 0;
        out.data.clear();
    };
    empty();
    if (m_state != kStateSourceEnabled) return ScanStatus::Invalid;
    const auto finish = [&](ScanStatus s) {
        // The scan ends (the device is free for the next frame) whatever happened.
        m_source.cancel();
        // Back to enabled, so the next page of a run can follow without enabling again.
        m_state = kStateSourceEnabled;
        // An empty feeder and a cancel are normal ends of a run, not errors to report.
        if (s != ScanStatus::Good && s != ScanStatus::NoDocs && s != ScanStatus::Cancelled) record(kOpSource, s);
        if (s != ScanStatus::Good) empty();
        return s;
    };
    if (m_cancel) return finish(ScanStatus::Cancelled);
    m_state = kStateTransferReady;
    ScanStatus s = m_source.start();
    if (s != ScanStatus::Good) return finish(s);
    ScanParameters& p = out.params;
    // Asked after start(), because before it SANE gives only an estimate.
    s = m_source.getParameters(p);
    if (s != ScanStatus::Good) return finish(s);
    // The parameters must agree with each other before a byte is kept.
    const std::size_t rowBytes = p.pixelsPerLine > 0 ? pixelBytes(p) : 0;
    // A height of -1, unknown until the end, is accepted, but 0 is not. Pages sent as several
    // frames, one per colour, are refused through lastFrame.
    if (rowBytes == 0 || p.bytesPerLine <= 0 || std::size_t(p.bytesPerLine) < rowBytes || p.lines < -1 || p.lines == 0 ||
        !p.lastFrame)
        return finish(ScanStatus::Unsupported);
    const std::size_t stride = std::size_t(p.bytesPerLine);
    // Divides rather than multiplies so that a huge height cannot overflow. With a limit of 1000
    // bytes and rows of 300, 1000 / 300 allows 3 rows and a fourth is refused.
    if (stride > limits.maxBytes || (p.lines > 0 && std::size_t(p.lines) > limits.maxBytes / stride))
        return finish(ScanStatus::NoMem);
    const bool knownHeight = p.lines > 0;
    // Growth in whole rows, at least one: for rows of 300 bytes, growBytes of 1000 gives 900 and
    // growBytes of 200 gives 300.
    const std::size_t step = std::max(stride, limits.growBytes / stride * stride);
    std::size_t filled = 0;
    out.data.resize(knownHeight ? stride * std::size_t(p.lines) : std::min(step, limits.maxBytes / stride * stride));
    m_state = kStateTransferring;
    for (;;) {
        if (filled == out.data.size()) {
            if (knownHeight) break;  // the rows asked for are all there
            const std::size_t room = limits.maxBytes / stride * stride;
            if (out.data.size() >= room) return finish(ScanStatus::NoMem);
            out.data.resize(std::min(room, out.data.size() + step));
        }
        int got = 0;
        s = m_source.read(std::span<std::uint8_t>(out.data).subspan(filled), got);
        if (s == ScanStatus::Eof) break;
        if (s != ScanStatus::Good) return finish(s);
        // The reported count is held between 0 and the room left, so `filled` cannot pass the end
        // of the buffer. The cap of 1 << 30 keeps the room within an int.
        filled += std::size_t(std::clamp(got, 0, int(std::min<std::size_t>(out.data.size() - filled, 1u << 30))));
        // Stays 0 while the height is unknown, as there is no total to measure against.
        const int percent = knownHeight ? int(filled * 100 / out.data.size()) : 0;
        if (m_cancel || (progress && !progress(percent))) {
            // A refusal from the progress callback acts like Cancel(), ending the following pages
            // of the run too.
            m_cancel = true;
            return finish(ScanStatus::Cancelled);
        }
    }
    // For rows of 300 bytes, 1000 bytes read make 3 lines and the data shrinks to 900. An early
    // end of data can leave fewer lines than params.lines announced, so `lines` is the count to
    // trust.
    out.lines = int(filled / stride);  // a row cut short at the end is dropped
    out.data.resize(std::size_t(out.lines) * stride);
    if (out.lines == 0) return finish(ScanStatus::IoError);
    return finish(ScanStatus::Good);
}

std::string ScannerSession::ErrorText(const std::string& text) const {
    const std::string op = scanOperationText(m_error.operation);
    // The status line is added only for operations in this range; for others the operation text
    // stands alone.
    if (m_error.operation >= kOpGetCapability && m_error.operation <= kOpSource)
        return text + "\n" + op + "\nStatus: " + m_source.statusText(m_error.status);
    return text + "\n" + op;
}

}  // namespace platform::scanner
