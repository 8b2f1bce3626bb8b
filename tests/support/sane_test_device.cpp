#include "support/sane_test_device.h"

#include <dlfcn.h>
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
        // Never closed: RTLD_NODELETE keeps the module mapped after the library lets it go.
        ::dlopen("libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
        ::dlopen("sane/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
        return true;
    }();
    return configured;
}

}  // namespace testing_support
