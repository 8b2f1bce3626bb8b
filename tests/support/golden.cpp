/*
 * Compares text output with a stored golden file and gives tests a scratch folder. Equal bytes
 * pass at once; otherwise both texts are split into lines and the first differences go into one
 * failure, which does not stop the calling test.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace testing_support {
namespace {
// A final newline adds no entry: "a\n" and "a" both give one line.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
}  // namespace

void expectMatchesGolden(const std::string& actual, const std::filesystem::path& path) {
    const char* update = std::getenv("UPDATE_GOLDENS");
    if (update && *update == '1') {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "golden file missing: " << path << " (run with UPDATE_GOLDENS=1 to create it)";
        return;
    }
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected == actual) return;
    auto e = lines(expected), a = lines(actual);
    std::ostringstream diff;
    int shown = 0;
    // Lines are paired by index, so one inserted line can make the following ones differ too; the
    // list stops after 20.
    for (std::size_t i = 0; i < std::max(e.size(), a.size()) && shown < 20; ++i) {
        std::string el = i < e.size() ? e[i] : "<end>", al = i < a.size() ? a[i] : "<end>";
        if (el == al) continue;
        diff << "line " << i + 1 << "\n  - " << el << "\n  + " << al << "\n";
        ++shown;
    }
    ADD_FAILURE() << "output differs from " << path << ":\n" << diff.str();
}

std::filesystem::path testTempDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    // Names of parameterised tests contain slashes, which would otherwise create nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    // The process id keeps test programs running at the same time apart.
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("qv-test-" + std::to_string(::getpid()));
    std::filesystem::path dir = root / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace testing_support
