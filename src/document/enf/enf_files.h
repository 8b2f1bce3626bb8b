// ENF files on disk: loading a file into a new score, saving a score so that the file it
// replaces survives any failure, and the messages that tell the user why either failed.
#pragma once

#include <filesystem>
#include <memory>

#include "document/enf/enf_score.h"

namespace document::enf {

struct ScoreHeaderDeleter {
    void operator()(store::ScoreHeader* header) const;
};
using ScoreHeaderPtr = std::unique_ptr<store::ScoreHeader, ScoreHeaderDeleter>;

struct EnfLoad {
    ScoreHeaderPtr header;               // the new score; null unless the read succeeded
    store::ScoreContext* ctx = nullptr;  // its current context
    EnfReadResult result;
};

// Reads the file into a new score header under the progress dialog "Loading ENF file, please
// wait...". On any failure nothing of the file is kept and `header` is null; the messages are
// the caller's (reportEnfReadFailure).
EnfLoad loadEnfFile(const std::filesystem::path& path, const EnfReadOptions& options);

// Shows the message of a failed read: 34, 35, 162 or 121 for the file's content, and for a file
// that could not be read or ends too early one naming the file and the reason. Nothing for a
// read the user stopped or one the store already reported.
void reportEnfReadFailure(const std::filesystem::path& path, const EnfReadResult& result);

// Writes the score to `path` under the progress dialog "Saving ENF file, please wait...". The
// file is complete in a temporary file of the same folder before it replaces the old one, so a
// failed save leaves the previous file as it was.
EnfWriteResult saveEnfFile(const std::filesystem::path& path, store::ScoreContext& ctx, const EnfSideTables& side,
                           const EnfWriteOptions& options = {});

// Shows the message of a failed save, naming the file and the reason.
void reportEnfSaveFailure(const std::filesystem::path& path, const EnfWriteResult& result);

}  // namespace document::enf
