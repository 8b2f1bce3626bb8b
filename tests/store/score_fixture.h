// A score built in memory for the store's tests: parts x pages x systems x staves on an A4 page
// at 300 dpi, staves 100 dots high and 200 dots apart, plus small helpers that put records into
// a staff the way the editing code does (by x, or right after a record).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "store/score_header.h"
#include "store/short_rect.h"

namespace store::testing {

inline constexpr int kStaffHeight = 100;
inline constexpr int kStaffLeft = 150;
inline constexpr int kStaffRight = 2330;
inline constexpr int kStaffPitch = 200;   // top of one staff to the top of the next
inline constexpr int kSystemTop = 300;

struct TestStem {
    std::uint8_t flags = 0;            // direction bits of byte 18 (0x04 down, 0x08 up)
    ShortRect box;                     // staff-relative
    std::vector<int> steps;            // note step bytes, highest first
    std::uint8_t duration = 4;
    std::uint8_t noteFlags = 0;        // byte 10 of every note
};

class ScoreFixture {
public:
    ScoreFixture();
    ~ScoreFixture();
    ScoreFixture(const ScoreFixture&) = delete;
    ScoreFixture& operator=(const ScoreFixture&) = delete;

    // Builds the tree through row 0; every count is at least 1.
    void build(int parts, int pages, int systems, int staves);
    // Puts a row on a staff (asserts on failure).
    void selectStaff(int row, int part, int page, int system, int staff);
    StaffBlockRef staff(int row) const;

    // A record of `type` inserted by x on the row's staff; its stream offset.
    int insertAt(int row, int x, int type);
    // A record of `type` right after the record at `after` (before the record that follows it).
    int insertAfter(int row, int after, int type);
    // A column at x with its stems and notes, in stream order; answers the column offset.
    int addColumn(int row, int x, std::initializer_list<TestStem> stems);

    // Tags of the row's staff stream, from 'sbeg' to 'send', joined by spaces.
    std::string tags(int row) const;

    ScoreHeader* header = nullptr;
    ScoreContext* ctx = nullptr;
};

}  // namespace store::testing
