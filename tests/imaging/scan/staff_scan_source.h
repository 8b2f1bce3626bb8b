// A scripted flatbed for the scan dialog's tests: it scans a page of staves whose lines lie
// `spacing` pixels apart, whatever the resolution asked; `failures` scans fail first (jammed).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/scanner/scan_source.h"

namespace imaging::scan::testing_fakes {

namespace sc = platform::scanner;

// Plays a scanner entirely in memory: start() either uses up one scripted failure or draws a fresh
// one-bit page, and read() then hands that page out in pieces until it is spent. Tests set the
// public fields before a scan, and since each start() redraws, a change takes effect on the next
// page. The resolution is only remembered and never alters the drawing.
class StaffSource : public sc::ScanSource {
public:
    int spacing = 13;
    int failures = 0;
    sc::ScanStatus failure = sc::ScanStatus::Jammed;  // how they fail
    int fallPer100 = 0;  // how many pixels the staves fall every 100 pixels to the right
    int scans = 0;

    bool init() override { return true; }
    std::vector<sc::ScanDevice> listDevices() override { return {{"staves:0", "", "", ""}}; }
    sc::ScanStatus open(const std::string&) override { return open_ = true, sc::ScanStatus::Good; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    std::optional<sc::ScanOption> findOption(const std::string& name) override {
        if (name != "resolution") return std::nullopt;
        sc::ScanOption o;
        o.name = name;
        o.hasRange = true;
        o.min = 50;
        o.max = 600;
        return o;
    }
    sc::ScanStatus getNumber(const std::string& name, double& v) override {
        // A name never set reads as 0, because the map creates the entry on lookup.
        v = numbers[name];
        return sc::ScanStatus::Good;
    }
    sc::ScanStatus setNumber(const std::string& name, double& v) override {
        if (name != "resolution") return sc::ScanStatus::Unsupported;
        numbers[name] = v;
        return sc::ScanStatus::Good;
    }
    sc::ScanStatus setString(const std::string&, std::string&) override { return sc::ScanStatus::Unsupported; }
    sc::ScanStatus start() override {
        ++scans;
        // A failed start still counts in `scans` but draws nothing, so the previous page and read
        // position stay as they were.
        if (failures > 0) return --failures, failure;
        draw();
        return sc::ScanStatus::Good;
    }
    sc::ScanStatus getParameters(sc::ScanParameters& p) override {
        // Rows are 800 / 8 = 100 bytes with no padding, matching the layout draw() fills.
        p = {sc::ScanFrameFormat::Gray, true, kWidth / 8, kWidth, kHeight, 1};
        return sc::ScanStatus::Good;
    }
    sc::ScanStatus read(std::span<std::uint8_t> buffer, int& length) override {
        length = 0;
        // Before the first successful start() the frame is empty, so this also reports the end at
        // once.
        if (at >= frame.size()) return sc::ScanStatus::Eof;
        const std::size_t n = std::min(buffer.size(), frame.size() - at);
        std::copy_n(frame.begin() + std::ptrdiff_t(at), n, buffer.begin());
        at += n;
        length = int(n);
        return sc::ScanStatus::Good;
    }
    void cancel() override {}
    std::string statusText(sc::ScanStatus s) const override { return sc::scanStatusText(s); }

    static constexpr int kWidth = 800, kHeight = 600;

private:
    void draw() {
        frame.assign(std::size_t(kWidth / 8) * kHeight, 0);
        at = 0;
        const int thickness = spacing > 10 ? 2 : 1;
        // Staves start nine spacings apart, and one that would reach the bottom is left out: at
        // spacing 13 the tops are 26, 143, 260, 377 and 494.
        for (int top = 2 * spacing; top + 5 * spacing < kHeight; top += 9 * spacing)
            for (int line = 0; line < 5; ++line)
                for (int y = top + line * spacing; y < top + line * spacing + thickness; ++y)
                    for (int x = 40; x < kWidth - 40; ++x) {
                        // Whole pixels only: with a fall of 3, x = 759 lands 22 rows lower.
                        const int row = y + x * fallPer100 / 100;
                        // The leftmost pixel is the high bit: x = 42 sets 0x20 in byte 5 of its
                        // row.
                        if (row < kHeight) frame[std::size_t(row) * (kWidth / 8) + x / 8] |= 0x80 >> (x % 8);
                    }
    }
    std::map<std::string, double> numbers;
    std::vector<std::uint8_t> frame;
    std::size_t at = 0;
    bool open_ = false;
};


}  // namespace imaging::scan::testing_fakes
