// The entry points of NIFF and FFIN export used by the score document's Save As and by the
// conversion tool: one file per score part for NIFF (x_part1.nif, x_part2.nif ... when there are
// several), all score parts in one file for FFIN.
#pragma once

#include <filesystem>
#include <string>

#include "niff/niff_exporter.h"

namespace model {
class ScoreModel;
}

namespace niff {

struct NiffExportOptions {
    bool is6b = true;
    bool groupStavesByInstrument = false;  // A
    bool completeSystems = false;          // B, works on the groups of A
    bool separateSyllables = false;        // C
};

// 0 written, 1 building a file failed (no file), 2 writing it failed. With several score parts
// the export stops at the first file that fails; the files written before it stay. `error` gets a
// line for the user on failure.
int ExportNiff(model::ScoreModel& score, const std::filesystem::path& path, const NiffExportOptions& options,
               NiffExportHooks* hooks = nullptr, std::string* error = nullptr);
int ExportFfin(model::ScoreModel& score, const std::filesystem::path& path, NiffExportHooks* hooks = nullptr,
               std::string* error = nullptr);

}  // namespace niff
