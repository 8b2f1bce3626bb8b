#include <gtest/gtest.h>

#include <iostream>

#include "export_fixture.h"

namespace niff_test {
namespace {

TEST(NiffExport, NewScoreDump) {
    ExportScore s;
    const Exported e = exportScore(s.model(), niff::NiffVariant::Niff6b);
    EXPECT_TRUE(e.valid) << e.findings;
    std::cout << e.tree << "\n" << e.findings;
}

}  // namespace
}  // namespace niff_test
