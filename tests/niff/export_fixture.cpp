/*
 * Builds a score in memory, exports it and reduces the validator's tree to lines a test can
 * compare. exportScore returns early with the exporter's error when the build fails, otherwise it
 * validates the bytes. staffLines cuts one staff list out of the tree text, and only filters those
 * lines by chunk kind.
 */
#include "export_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "niff/niff_validator.h"
#include "store/score_levels.h"

namespace niff_test {

ExportScore::ExportScore(int systems, int staves, int systemType) {
    model::testing::buildScore(doc, model::testing::newScoreSettings(systemType, systems, staves));
    model::testing::selectStaff(model(), 0, 0, 0, 0);
}

model::testing::StaffBuilder ExportScore::staff(int system, int staff) {
    // The builder is given just a row number, so row 0 must be on the wanted staff first.
    model::testing::selectStaff(model(), 0, 0, system, staff);
    return model::testing::StaffBuilder(model(), 0);
}

Exported exportScore(model::ScoreModel& model, niff::NiffVariant variant, int part, niff::CNiffExporter* exporter) {
    niff::CNiffExporter local;
    niff::CNiffExporter& e = exporter ? *exporter : local;
    Exported out;
    std::unique_ptr<niff::CNiffForm> form = e.Build(&model, 0, variant, part);
    if (!form) {
        out.findings = "build failed: " + e.lastError;
        return out;
    }
    out.bytes = form->bytes();
    const niff::NiffValidation v = niff::validateNiff(out.bytes, true);
    out.valid = v.valid();
    out.findings = niff::dump(v);
    out.tree = v.tree;
    return out;
}

std::vector<std::string> staffLines(const std::string& tree, int n) {
    std::vector<std::string> out;
    std::istringstream in(tree);
    std::string line;
    int seen = -1;
    std::size_t depth = 0;
    bool inside = false;
    while (std::getline(in, line)) {
        const std::size_t indent = line.find_first_not_of(' ');
        const std::string text = line.substr(indent == std::string::npos ? 0 : indent);
        // A line no deeper than the header ends the list; a blank line gives npos and stays
        // inside.
        if (inside && indent <= depth) inside = false;
        if (text.rfind("LIST staf", 0) == 0) {
            if (++seen == n) {
                inside = true;
                depth = indent;
                continue;
            }
        }
        if (inside) out.push_back(text);
    }
    return out;
}

std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& kinds) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        const std::string kind = l.substr(0, 4);
        // Spaces around both sides force whole-word matches. A three-letter kind keeps its
        // padding, so "tie " becomes " tie  " and misses in " tie note ", hence its own test.
        if ((" " + kinds + " ").find(" " + kind + " ") != std::string::npos ||
            (kind == "tie " && kinds.find("tie") != std::string::npos))
            out.push_back(l);
    }
    return out;
}

}  // namespace niff_test
