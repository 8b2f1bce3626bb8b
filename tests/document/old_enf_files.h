// Hand-built ENF files of the older versions: one score part, one page, one system and one staff
// whose records the test gives in the bytes that version holds. The sections around them follow
// that version's layout, written out here field by field apart from the program's writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/enf/enf_format.h"
#include "model/text_styles.h"

namespace document::enf::testing {

struct OldRecord {
    int length;                       // the length byte: the record's size in the writing program
    std::vector<std::uint8_t> bytes;  // the whole record as the file holds it, header included
};

// A record as a file of `version` holds it: the header (short before 285) and `data` after it.
// The box of a full record is (10, 0, 30, 100).
OldRecord oldRecord(int version, const char* tag, int length, std::vector<std::uint8_t> data, int dx = 0);

struct OldFile {
    int version = 299;
    std::vector<model::TextStyle> styles;  // from 267
    std::string drumStyle;                // 292-295
    std::vector<OldRecord> records;       // between 'sbeg' and 'send'
    std::vector<std::uint8_t> strings;    // the string area below its terminator (from 266)
    int staffSize = 1024;
    int sendLength = 18;                  // the length byte of 'send'
    int staffCount = 1;                   // staves in the system, each with the same records
    std::uint8_t magic[4] = {'E', 'N', 'F', ' '};

    // Words written as given instead of as built, for corrupted files.
    int staffSizeCount = 1;
    int partEntryCount = 1;
    int scorePartCount = 1;
    int pageCount = 1;
    int systemCount = 1;
    int layoutCount = -1;        // -1: staffCount
    int systemStaffCount = -1;   // -1: staffCount
    int stringAreaLength = -1;   // -1: as the strings need
    int freeBytesDelta = 0;
    int streamEndDelta = 0;      // the free bytes follow
    int extraDataLength = 0;     // written as the length, with that many bytes when below 32768
};

std::vector<std::uint8_t> buildOldFile(const OldFile& file);

// A staff whose first record, stored shorter than it is now, needs room that the largest staff
// block no longer has.
OldFile staffThatCannotGrow();

// String-area entries (text, style) as OldFile::strings holds them; `keys` receives their keys.
std::vector<std::uint8_t> stringEntries(const std::vector<std::pair<std::string, int>>& strings, std::vector<int>& keys);

// Big-endian helpers for the tests' own byte lists.
void be16(std::vector<std::uint8_t>& out, int v);
void be32(std::vector<std::uint8_t>& out, std::uint32_t v);

}  // namespace document::enf::testing
