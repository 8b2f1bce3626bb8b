// The import builder: files of our exporter read back into scores whose export says the same
// music, the structure and proportions of the file, and hostile files that end in their message
// or a skipped symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "export_fixture.h"
#include "niff/import_staff.h"
#include "niff/niff_importer.h"
#include "platform/byte_cursor.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/staff_records.h"

namespace niff_test {
namespace {

using model::testing::StaffBuilder;
using niff::NiffVariant;

struct Imported {
    model::testing::Document doc;
    int result = 0;
    int code = 0;
    std::string message;
};

std::unique_ptr<Imported> importBytes(const std::vector<std::uint8_t>& bytes) {
    auto out = std::make_unique<Imported>();
    niff::CNiffImporter importer(*out->doc.model);
    out->result = importer.ImportNiffBytes(bytes, "in.nif");
    out->code = importer.code();
    out->message = importer.message();
    return out;
}

// The music of a staff list of the validator's tree: chunk kinds with their fixed bytes, and the
// stem directions; placements, sizes, ids and names are left out, since the import lays pages out
// anew and numbers its own ids.
std::string kindAndFixed(const std::string& line) {
    const std::size_t open = line.find('['), close = line.find(']');
    std::string out = line.substr(0, 4);
    if (open != std::string::npos && open < close) out += " " + line.substr(open, close - open + 1);
    // A rest's height is the store's to choose by its glyph: only its shape and time compare.
    if (out.rfind("rest", 0) == 0 && out.size() > 10) out.replace(9, 2, "..");
    if (out.rfind("stem", 0) == 0) {
        const std::size_t at = line.find(" 22(");
        if (at != std::string::npos) out += line.substr(at, 13);
    }
    return out;
}

// Chunk kinds the projection compares: time slices, signatures, bar lines, repeats, events and
// their attachments, dynamics and navigation marks.
constexpr const char* kMusic = "tmsl clef keys time barl rept stem note rest acdl pren augd artc tupl dynm";

std::vector<std::string> projection(const std::string& tree, int staff) {
    std::vector<std::string> out;
    for (const std::string& l : only(staffLines(tree, staff), kMusic)) out.push_back(kindAndFixed(l));
    return out;
}

int staffCount(const std::string& tree) {
    int n = 0;
    for (std::size_t at = tree.find("LIST staf"); at != std::string::npos; at = tree.find("LIST staf", at + 1)) ++n;
    return n;
}

void stemBytes(StaffBuilder& b, int stem, std::uint8_t duration, std::uint8_t flags, std::uint8_t dots = 0) {
    b.record(stem)[16] = duration;
    b.record(stem)[17] = dots;
    b.record(stem)[18] = flags;
}

// A measure of 4/4 in a treble clef with two sharps: a quarter chord, a dotted quarter with a
// flat, two eighths, an eighth rest, then a repeat bar line; a second measure of a half note down
// and a half rest, closed by a thin-thick bar line.
void musicStaff(StaffBuilder& b, int clef, int firstMeasure) {
    b.clef(40, clef);
    b.keySignature(70, 2);
    const int time = b.at(100, store::kTypeTimeSig);
    b.record(time)[18] = 4;
    b.record(time)[19] = 4;
    int chord = b.columnWithStem(200, 0x38);
    for (int step : {136, 134, 132}) chord = b.note(chord, step);
    const int dotted = b.columnWithStem(300, 0x18);
    stemBytes(b, dotted, 4, 0x18, 1);
    b.record(b.note(dotted, 130))[12] = 0x80;
    for (int x : {400, 450}) {
        const int stem = b.columnWithStem(x, 0x19);
        stemBytes(b, stem, 5, 0x19);
        b.note(stem, 133);
    }
    const int rest = b.columnWithStem(520, 0x00);
    stemBytes(b, rest, 5, 0x00);
    b.record(b.barLine(600, firstMeasure + 1))[22] = 0x86;
    const int half = b.columnWithStem(700, 0x15);
    stemBytes(b, half, 3, 0x15);
    b.note(half, 127);
    const int halfRest = b.columnWithStem(850, 0x00);
    stemBytes(b, halfRest, 3, 0x00);
    b.record(b.barLine(1000, firstMeasure + 2))[22] = 0x84;
}

Exported exportMusic(NiffVariant variant, int systems = 1, int staves = 2) {
    ExportScore s(systems, staves);
    for (int system = 0; system < systems; ++system)
        for (int staff = 0; staff < staves; ++staff) {
            StaffBuilder b = s.staff(system, staff);
            musicStaff(b, staff == 0 ? 1 : 2, 1 + 2 * system);
        }
    return exportScore(s.model(), variant);
}

TEST(NiffImport, TheExportedMusicComesBack) {
    for (NiffVariant variant : {NiffVariant::Niff6b, NiffVariant::Niff6a}) {
        SCOPED_TRACE(variant == NiffVariant::Niff6b ? "6b" : "6a");
        const Exported first = exportMusic(variant, 2, 2);
        ASSERT_TRUE(first.valid) << first.findings;
        auto in = importBytes(first.bytes);
        ASSERT_EQ(in->result, 1) << in->message;
        const Exported again = exportScore(*in->doc.model, variant);
        ASSERT_TRUE(again.valid) << again.findings;
        ASSERT_EQ(staffCount(again.tree), staffCount(first.tree));
        for (int t = 0; t < staffCount(first.tree); ++t) {
            SCOPED_TRACE("staff " + std::to_string(t));
            EXPECT_EQ(projection(again.tree, t), projection(first.tree, t));
        }
    }
}

}  // namespace
}  // namespace niff_test
