// File > Scan Music: Choose Interface switches what Acquire shows and marks the choice; Acquire
// does nothing when the open documents are not let go.
#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "app/scan_commands.h"
#include "framework/command_target.h"
#include "imaging/scan/scan_settings.h"
#include "platform/app_settings.h"

namespace app {
namespace {

TEST(ScanCommands, ChooseInterfaceSetsTheStoredFlagAndItsRadioMark) {
    framework::CommandMap commands;
    int closes = 0;
    InstallScanCommands(commands, {}, [&] { return ++closes, false; });
    platform::ScannerSettings& blob = platform::programSettings().scanner;
    const platform::ScannerSettings kept = blob;
    const auto radio = [&](int id) {
        framework::CommandUpdate u(id);
        EXPECT_TRUE(commands.update(u));
        EXPECT_TRUE(u.radio);
        return u.check == 1;
    };
    ASSERT_TRUE(commands.execute(cmd::kScanDriverInterface));
    EXPECT_TRUE(imaging::scan::LoadScanSettings(blob).scannerInterface);
    EXPECT_TRUE(radio(cmd::kScanDriverInterface));
    EXPECT_FALSE(radio(cmd::kScanOwnInterface));
    const std::uint8_t resolutionLow = blob.bytes()[2];
    ASSERT_TRUE(commands.execute(cmd::kScanOwnInterface));
    EXPECT_FALSE(imaging::scan::LoadScanSettings(blob).scannerInterface);
    EXPECT_TRUE(radio(cmd::kScanOwnInterface));
    EXPECT_EQ(blob.bytes()[2], resolutionLow);  // only the flag changed

    // Declining to close the open documents ends Acquire before any scanner is asked.
    ASSERT_TRUE(commands.execute(cmd::kScanAcquire));
    EXPECT_EQ(closes, 1);
    blob = kept;
}

}  // namespace
}  // namespace app
