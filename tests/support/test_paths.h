// Where a test finds the files of its own folder. Test targets are compiled with their folder
// relative to the checkout (QV_TEST_DIR), never an absolute path, so that their objects are the same
// in every clone and the compiler cache serves them all; only test_paths.cpp knows the checkout.
#pragma once

#include <filesystem>

namespace testing_support {

// The checkout's path joined with `relative`.
std::filesystem::path checkoutPath(const std::filesystem::path& relative);

}  // namespace testing_support

// A file or folder under the calling test target's source folder.
#define QV_TEST_DATA(relative) (::testing_support::checkoutPath(std::filesystem::path(QV_TEST_DIR) / (relative)))
