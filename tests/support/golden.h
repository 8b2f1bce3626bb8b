// Golden-file comparison: text a reviewer can read in a diff. With UPDATE_GOLDENS=1 in the
// environment the golden is rewritten instead of compared.
#pragma once

#include <filesystem>
#include <string>

class QImage;

namespace testing_support {

// Compares `actual` with the file at `path` and adds a test failure showing the first lines that
// differ.
void expectMatchesGolden(const std::string& actual, const std::filesystem::path& path);

// Compares an image with the golden PNG at `path`. They match when their sizes agree and at most
// `maxDifferentPixels` pixels differ by more than `channelTolerance` in a colour channel (font
// rasterisers differ slightly between machines). On a mismatch the test fails and the actual image
// and a difference image (differing pixels red over a faded copy of the golden) are written next
// to the golden as NAME.actual.png and NAME.diff.png. With UPDATE_GOLDENS=1 the golden is
// rewritten instead.
void expectImageMatchesGolden(const QImage& actual, const std::filesystem::path& path, int channelTolerance = 64,
                              int maxDifferentPixels = 200);

// A fresh folder for one test, removed afterwards.
std::filesystem::path testTempDir();

}  // namespace testing_support
