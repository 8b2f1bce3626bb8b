// The scanner through SANE. Every call into the library, the device listing included, runs on
// one scanner thread that the program keeps for its whole run, so a slow device never holds the
// window; the calling thread waits for the answer. Only cancel() calls in directly, which SANE
// allows from another thread, so a scan can be stopped while the scanner thread reads.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "platform/scanner/scan_source.h"

namespace platform::scanner {

class SaneScanSource : public ScanSource {
public:
    SaneScanSource();
    ~SaneScanSource() override;
    SaneScanSource(const SaneScanSource&) = delete;
    SaneScanSource& operator=(const SaneScanSource&) = delete;

    bool init() override;
    std::vector<ScanDevice> listDevices() override;
    ScanStatus open(const std::string& device) override;
    void close() override;
    bool isOpen() const override { return m_handle.load() != nullptr; }
    std::optional<ScanOption> findOption(const std::string& name) override;
    ScanStatus getNumber(const std::string& name, double& value) override;
    ScanStatus setNumber(const std::string& name, double& value) override;
    ScanStatus setString(const std::string& name, std::string& value) override;
    std::vector<ScanOption> listOptions() override;
    ScanStatus getString(const std::string& name, std::string& value) override;
    ScanStatus start() override;
    ScanStatus getParameters(ScanParameters& p) override;
    ScanStatus read(std::span<std::uint8_t> buffer, int& length) override;
    void cancel() override;
    std::string statusText(ScanStatus status) const override;

    // The thread the library's calls run on.
    static std::thread::id scannerThreadId();
    // Library calls made on any other thread (cancel() aside): none unless something is wrong.
    static int callsOffScannerThread();
    // Why the scanner library cannot be opened (opening it if not yet done); empty when it opens.
    static std::string loadFailure();
    // Whether the library is installed where the build found it, asked without loading it.
    static bool libraryInstalled();

private:
    void loadOptions();
    int optionIndex(const std::string& name) const;

    std::atomic<void*> m_handle{nullptr};
    std::map<std::string, int> m_options;  // name -> option number
};

}  // namespace platform::scanner
