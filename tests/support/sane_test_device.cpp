#include "support/sane_test_device.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The test device leaks its picture buffer when a scan is cancelled mid-frame (its reader leaves
// without freeing it); that is the scanner library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }

namespace testing_support {
namespace {

// The scanner library unloads its backends at exit, before the leak checker looks: a leak of the
// test device would then name no module, and no suppression could match it. The device is loaded
// here first and never unloaded, so its frames keep their module's name.
void keepTestDeviceLoaded() {
    void* library = ::dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    void* init = library ? ::dlsym(library, "sane_init") : nullptr;
    Dl_info info{};
    if (!init || !::dladdr(init, &info) || !info.dli_fname) return;
    const std::filesystem::path backend =
        std::filesystem::path(info.dli_fname).parent_path() / "sane" / "libsane-test.so.1";
    ::dlopen(backend.c_str(), RTLD_NOW | RTLD_NODELETE);
}

}  // namespace

bool UseSaneTestDeviceOnly() {
    static const bool configured = [] {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / ("qv-sane-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "dll.conf") << "test\n";
        ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
        keepTestDeviceLoaded();
        return true;
    }();
    return configured;
}

}  // namespace testing_support
