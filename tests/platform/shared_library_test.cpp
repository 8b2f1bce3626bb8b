// Libraries opened at run time: the failures name the library and what is missing.
#include <gtest/gtest.h>

#include "platform/shared_library.h"

namespace platform {
namespace {

// Checks how SharedLibrary reports trouble. The constructor opens the library, resolve fills a
// function pointer by symbol name and returns whether it succeeded, and failure() keeps the first
// message through later failed calls.
TEST(SharedLibrary, AMissingLibraryIsReportedWithTheLoadersReason) {
    SharedLibrary lib("libqv-no-such-library.so.7", "the test library");
    EXPECT_FALSE(lib.opened());
    // rfind with position 0 matches only at the start, so this tests the prefix; the loader's own
    // reason follows it.
    EXPECT_EQ(lib.failure().rfind("the test library cannot be loaded: ", 0), 0u) << lib.failure();
    EXPECT_NE(lib.failure().find("libqv-no-such-library.so.7"), std::string::npos) << lib.failure();
    double (*cosine)(double) = nullptr;
    EXPECT_FALSE(lib.resolve(cosine, "cos"));
    EXPECT_EQ(lib.failure().rfind("the test library cannot be loaded: ", 0), 0u) << "the opening's failure stands";
}

TEST(SharedLibrary, FunctionsAreFoundAndTheFirstMissingOneIsNamed) {
    SharedLibrary lib("libm.so.6", "the maths library");
    ASSERT_TRUE(lib.opened()) << lib.failure();
    double (*cosine)(double) = nullptr;
    double (*missing)(double) = nullptr;
    double (*sine)(double) = nullptr;
    EXPECT_TRUE(lib.resolve(cosine, "cos"));
    EXPECT_TRUE(lib.failure().empty());
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // A chain stops at its first miss, which the failure names.
    EXPECT_FALSE(lib.resolve(missing, "qv_no_such_function") && lib.resolve(sine, "sin"));
    EXPECT_EQ(missing, nullptr);
    // The && stops after the first miss, so resolve is never called for sine.
    EXPECT_EQ(sine, nullptr);
    EXPECT_EQ(lib.failure(), "the maths library has no qv_no_such_function");
    EXPECT_FALSE(lib.resolve(missing, "qv_another_missing_one"));
    // The second missing name also returns false but does not replace the first in the message.
    EXPECT_EQ(lib.failure(), "the maths library has no qv_no_such_function");
}

}  // namespace
}  // namespace platform
