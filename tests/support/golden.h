// Golden-file comparison: text a reviewer can read in a diff. With UPDATE_GOLDENS=1 in the
// environment the golden is rewritten instead of compared.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// Compares `actual` with the file at `path` and adds a test failure showing the first lines that
// differ.
void expectMatchesGolden(const std::string& actual, const std::filesystem::path& path);

// A fresh folder for one test, removed afterwards.
std::filesystem::path testTempDir();

}  // namespace testing_support
