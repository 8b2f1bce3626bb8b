#include "support/sane_test_device.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

bool UseSaneTestDeviceOnly() {
    static const bool configured = [] {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / ("qv-sane-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "dll.conf") << "test\n";
        ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
        return true;
    }();
    return configured;
}

}  // namespace testing_support
