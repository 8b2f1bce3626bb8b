// Scores for the ENF tests: a score built in memory with every table filled and every record kind
// the format knows, and small staves assembled record by record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "document/enf/enf_score.h"
#include "store/score_header.h"

namespace document::enf::testing {

// Owns a score header with one context.
struct TestScore {
    store::ScoreHeader* header = nullptr;
    store::ScoreContext* ctx = nullptr;
    TestScore();
    ~TestScore();
    TestScore(const TestScore&) = delete;
    TestScore& operator=(const TestScore&) = delete;
};

// A staff block's bytes, assembled: header words follow the records and strings added.
class StaffBytes {
public:
    explicit StaffBytes(int size = 1024);
    // Appends a record: tag, length, flags, anchor dx, box (full records) and the bytes after
    // the header in `data` (missing bytes are zero).
    StaffBytes& record(const char* tag, int length, std::initializer_list<int> data = {});
    StaffBytes& rawRecord(const std::vector<std::uint8_t>& bytes);
    // Adds a string to the string area; answers its key.
    int string(const std::string& text, int style);
    // 'sbeg' first and 'send' last are added by finish(); the answer is the block image.
    std::vector<std::uint8_t> finish() const;

private:
    int m_size;
    std::vector<std::vector<std::uint8_t>> m_records;
    std::vector<std::uint8_t> m_strings;  // the area below the terminator, top entry last
};

// Adds score part, page, system and staff blocks directly (no cursor row moves); the staff is
// the given image.
void addStaff(store::ScoreContext& ctx, int part, int page, int system, const std::vector<std::uint8_t>& image);

// Five text styles with distinct names and fonts.
model::CTextStyleTable fiveStyles();
// The entries of a table, for comparisons with the styles a file holds.
std::vector<model::TextStyle> stylesOf(const model::CTextStyleTable& table);

// A score with every header table set, two score parts and records of every kind the format
// stores, with varied bytes in every stored field; `seed` varies the content.
void buildRichScore(store::ScoreContext& ctx, int seed);
EnfSideTables richSideTables();

// Read options with fiveStyles() as the current table that go on past records of unknown kinds.
EnfReadOptions plainOptions();

// Whole files on disk.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path);
void putFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The bytes of an ENF file written from the score; fails the test when the write fails.
std::vector<std::uint8_t> writeToBytes(store::ScoreContext& ctx, const EnfSideTables& side);

}  // namespace document::enf::testing
