// Scores built in code for the export tests, and the export of one into the validator's tree.
#pragma once

#include <string>
#include <vector>

#include "../model/engine_fixture.h"
#include "../model/staff_builder.h"
#include "niff/niff_exporter.h"

namespace niff_test {

// A new one-page score of `systems` systems of `staves` staves (system type 0), row 0 on the
// first staff.
struct ExportScore {
    explicit ExportScore(int systems = 1, int staves = 1, int systemType = 0);
    model::testing::Document doc;
    model::ScoreModel& model() { return *doc.model; }
    model::testing::StaffBuilder staff(int system = 0, int staff = 0);
};

struct Exported {
    std::vector<std::uint8_t> bytes;
    std::string tree;  // the validator's tree; empty when the file did not validate
    bool valid = false;
    std::string findings;
};

// Builds the form of score part `part` (-1: all, FFIN) and validates it.
Exported exportScore(model::ScoreModel& model, niff::NiffVariant variant, int part = 0,
                     niff::CNiffExporter* exporter = nullptr);

// The lines of the n-th staff list of the tree (header and text included), indentation removed.
std::vector<std::string> staffLines(const std::string& tree, int n);
// The lines whose chunk kind is one of `kinds` (e.g. "tmsl note"), from staffLines.
std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& kinds);

}  // namespace niff_test
