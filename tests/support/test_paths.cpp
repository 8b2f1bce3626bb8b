/*
 * Anchors test paths at the compiled-in checkout folder.
 */
#include "support/test_paths.h"

namespace testing_support {

std::filesystem::path checkoutPath(const std::filesystem::path& relative) {
    // An absolute `relative` would replace the checkout folder.
    return std::filesystem::path(QV_CHECKOUT_DIR) / relative;
}

}  // namespace testing_support
