// CNiffImporter: a NIFF file written by any notation program, read into a new score. The parser
// checks and indexes the file; the importer then builds, through the store's insertion calls
// only, the file's parts, fonts, pages, systems and staves in the same arrangement and
// proportions, and fills every staff with its bar lines, signatures, notes, rests and the signs
// hanging on its time slices.
//
// A file that fails a check builds nothing: the caller discards the score and shows message().
// A single sign that cannot be placed or mapped is skipped without a message; a note that cannot
// be placed, and chunks whose fixed part cannot be read at all, are skipped too, and warning()
// says so.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "niff/niff_parser.h"

namespace model {
class ScoreModel;
}

namespace niff {

// The importer's own failures, after the parser's codes.
inline constexpr int kNiffImportLimits = -8;    // pages, systems, staves or lines (57368)
inline constexpr int kNiffImportFailed = -9;    // the store refused a part, page, system or staff
inline constexpr int kNiffImportCancelled = -10;  // the user cancelled the progress dialog (no message)

using NiffDescription = std::array<std::string, CNiffParser::kDescriptionSlots>;

class CNiffImporter {
public:
    // `score` is an empty score (a fresh header from store::InitNewScore); not owned.
    explicit CNiffImporter(model::ScoreModel& score);
    virtual ~CNiffImporter();
    CNiffImporter(const CNiffImporter&) = delete;
    CNiffImporter& operator=(const CNiffImporter&) = delete;

    // 1 when the score was built, 0 otherwise (code() and message() say why). With a
    // description, a successful import fills it (DescribeNiffFile).
    int ImportNiff(const std::filesystem::path& path, NiffDescription* description = nullptr);
    // The same on bytes already read; `displayPath` names the file in messages.
    int ImportNiffBytes(std::vector<std::uint8_t> bytes, const std::string& displayPath,
                        NiffDescription* description = nullptr);

    int code() const { return m_code; }
    const std::string& message() const { return m_message; }
    // After a successful import: what of the file's music is not in the score (chunks of the data
    // section that could not be read, by kind and offset; notes that could not be placed); empty
    // when nothing was skipped.
    const std::string& warning() const { return m_warning; }
    // Whether chunks holding music could not be read (the file is damaged), beside notes that
    // could not be placed.
    bool skippedUnreadableChunks() const { return m_skippedChunks; }
    const CNiffParser& parser() const { return m_parser; }
    // The text style each "fntd" chunk became, in file order.
    const std::vector<int>& fontStyles() const { return m_fontStyles; }

private:
    int Run(int loadCode, NiffDescription* description);
    int Fail(int code);
    int BuildNiffScore();

    CNiffParser m_parser;
    model::ScoreModel& m_score;
    std::vector<int> m_fontStyles;
    std::string m_path;
    int m_code = 0;
    std::string m_message;
    std::string m_warning;
    int m_notesNotPlaced = 0;
    bool m_skippedChunks = false;
};

// File > Import: the NIFF file at `path` imported into `target`, an empty score, under a
// progress dialog with Cancel. True when the score was built, and then `warning` (when given)
// holds CNiffImporter::warning(); otherwise `message` (when given) holds what to tell the user,
// empty after a cancel, and the caller discards `target`.
bool ImportNiffDocument(model::ScoreModel& target, const std::filesystem::path& path, std::string* message,
                        std::string* warning = nullptr);

}  // namespace niff
