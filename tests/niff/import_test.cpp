// The import builder: files of our exporter read back into scores whose export says the same
// music, the structure and proportions of the file, and hostile files that end in their message
// or a skipped symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

#include "export_fixture.h"
#include "model/glyph_tables.h"
#include "model/layout/layout_hooks.h"
#include "model/layout/sign_layout.h"
#include "model/score_scanner.h"
#include "niff/import_staff.h"
#include "niff/niff_importer.h"
#include "niff/niff_parser.h"
#include "platform/app_settings.h"
#include "platform/progress.h"
#include "platform/byte_cursor.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/staff_records.h"
#include "store/structure_edits.h"
#include "support/scoped_hooks.h"

namespace niff_test {
namespace {

using model::testing::StaffBuilder;
using niff::NiffVariant;

struct Imported {
    model::testing::Document doc;
    int result = 0;
    int code = 0;
    std::string message;
    std::string warning;
};

std::unique_ptr<Imported> importBytes(const std::vector<std::uint8_t>& bytes) {
    auto out = std::make_unique<Imported>();
    niff::CNiffImporter importer(*out->doc.model);
    out->result = importer.ImportNiffBytes(bytes, "in.nif");
    out->code = importer.code();
    out->message = importer.message();
    out->warning = importer.warning();
    return out;
}

// The staff closed by a final bar line, exported as NIFF 6b and imported again; null (the failure
// reported) when the file does not validate or is not read.
std::unique_ptr<Imported> roundTrip(ExportScore& s, StaffBuilder& b) {
    b.record(b.barLine(600, 2))[22] = 0x81;
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    if (!e.valid) {
        ADD_FAILURE() << e.findings;
        return nullptr;
    }
    auto in = importBytes(e.bytes);
    if (in->result != 1) {
        ADD_FAILURE() << in->message;
        return nullptr;
    }
    return in;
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

// Chunk kinds the projection compares in order: time slices, signatures, bar lines, repeats,
// events and their attachments. Dynamics and navigation marks hang on the staff at a place of
// their own and are compared as a set (signs()).
constexpr const char* kMusic = "tmsl clef keys time barl rept stem note rest acdl pren augd artc tupl";

std::vector<std::string> projection(const std::string& tree, int staff) {
    std::vector<std::string> out;
    for (const std::string& l : only(staffLines(tree, staff), kMusic))
        if (l.rfind("rept [00 0A", 0) == 0 || l.rfind("rept", 0) != 0) out.push_back(kindAndFixed(l));
    return out;
}
std::vector<std::string> signs(const std::string& tree, int staff) {
    std::vector<std::string> out;
    for (const std::string& l : only(staffLines(tree, staff), "dynm rept tmpo")) {
        if (l.rfind("tmpo", 0) == 0) out.push_back("tmpo " + l.substr(l.find(" str ") + 5, l.find(" [") - l.find(" str ") - 5));
        else if (l.rfind("rept [00 0A", 0) != 0) out.push_back(kindAndFixed(l));
    }
    std::sort(out.begin(), out.end());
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

// A measure of 4/4 (or `metre`) in a treble clef with two sharps: a quarter chord, a dotted
// quarter with a flat, two eighths, an eighth rest, then a repeat bar line; a second measure of a
// half note down and a half rest, closed by a thin-thick bar line. A given `eighthRestRight` widens
// the rest's box to that right edge.
void musicStaff(StaffBuilder& b, int clef, int firstMeasure, int eighthRestX = 520, int eighthRestRight = 0,
                std::pair<int, int> metre = {4, 4}) {
    b.clef(40, clef);
    b.keySignature(70, 2);
    const int time = b.at(100, store::kTypeTimeSig);
    b.record(time)[18] = std::uint8_t(metre.first);
    b.record(time)[19] = std::uint8_t(metre.second);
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
    const int rest = b.columnWithStem(eighthRestX, 0x00);
    stemBytes(b, rest, 5, 0x00);
    if (eighthRestRight) store::storeI16(b.record(rest) + 12, std::int16_t(eighthRestRight));
    b.record(b.barLine(600, firstMeasure + 1))[22] = 0x86;
    const int half = b.columnWithStem(700, 0x15);
    stemBytes(b, half, 3, 0x15);
    b.note(half, 127);
    const int halfRest = b.columnWithStem(850, 0x00);
    stemBytes(b, halfRest, 3, 0x00);
    b.record(b.barLine(1000, firstMeasure + 2))[22] = 0x84;
}

// The music of musicStaff, with ff and fp under the first chord, a segno and "Allegro" over the
// second.
void signedMusicStaff(StaffBuilder& b, int clef, int firstMeasure) {
    musicStaff(b, clef, firstMeasure);
    for (auto [x, type, code] : {std::tuple{205, store::kTypeDynamic, 9}, std::tuple{210, store::kTypeDynamic, 15},
                                 std::tuple{305, store::kTypeRepeatMark, 6}, std::tuple{310, store::kTypeTempoWord, 5}})
        b.record(b.at(x, type))[16] = std::uint8_t(code);
}

struct Form {
    const char* name;
    NiffVariant variant;
    bool grouped;  // staves grouped by instrument, complete systems, separate syllables
};

Exported exportAs(model::ScoreModel& model, const Form& form, int part = 0) {
    niff::CNiffExporter exporter;
    exporter.groupStavesByInstrument = exporter.completeSystems = exporter.separateSyllables = form.grouped;
    return exportScore(model, form.variant, part, &exporter);
}

// Every form the exporter writes comes back with the same music per staff, except what the
// import is known to drop: the fp dynamic, which the export writes as code 20 and the import
// maps to nothing. A second round trip gives the same file, placements aside.
TEST(NiffImport, TheExportedMusicComesBack) {
    const Form forms[] = {{"6b", NiffVariant::Niff6b, false},
                          {"6a", NiffVariant::Niff6a, false},
                          {"6b, staves grouped, systems complete", NiffVariant::Niff6b, true}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        ExportScore s(2, 2);
        for (int system = 0; system < 2; ++system)
            for (int staff = 0; staff < 2; ++staff) {
                StaffBuilder b = s.staff(system, staff);
                signedMusicStaff(b, staff == 0 ? 1 : 2, 1 + 2 * system);
            }
        const Exported first = exportAs(s.model(), form);
        ASSERT_TRUE(first.valid) << first.findings;
        auto in = importBytes(first.bytes);
        ASSERT_EQ(in->result, 1) << in->message;
        const Exported again = exportAs(*in->doc.model, form);
        ASSERT_TRUE(again.valid) << again.findings;
        ASSERT_EQ(staffCount(again.tree), staffCount(first.tree));
        for (int t = 0; t < staffCount(first.tree); ++t) {
            SCOPED_TRACE("staff " + std::to_string(t));
            EXPECT_EQ(projection(again.tree, t), projection(first.tree, t));
            std::vector<std::string> expected = signs(first.tree, t);
            ASSERT_EQ(std::count(expected.begin(), expected.end(), "dynm [14]"), 1) << "fp is exported as 20";
            expected.erase(std::find(expected.begin(), expected.end(), "dynm [14]"));
            EXPECT_EQ(signs(again.tree, t), expected);
        }
        auto second = importBytes(again.bytes);
        ASSERT_EQ(second->result, 1) << second->message;
        const Exported third = exportAs(*second->doc.model, form);
        for (int t = 0; t < staffCount(first.tree); ++t) {
            EXPECT_EQ(projection(third.tree, t), projection(again.tree, t));
            EXPECT_EQ(signs(third.tree, t), signs(again.tree, t));
        }
    }
}

// Each score part's file of a multi-part export imports back as its own score.
TEST(NiffImport, EveryPartFileOfAScoreComesBack) {
    ExportScore s(1, 1);
    model::ScoreModel& m = s.model();
    ASSERT_EQ(m.SelectRowPart(0, 0), store::kLevelScorePart);
    ASSERT_EQ(m.InsertPartBlock(1, "Second", nullptr), 1);
    ASSERT_EQ(store::InsertPage(*m.GetContext(), 0), 1);
    ASSERT_EQ(m.CreateSystemsForNewScore(model::testing::newScoreSettings(0, 1, 1)), 1);
    for (int part = 0; part < 2; ++part) {
        model::testing::selectStaff(m, 0, 0, 0, 0);
        ASSERT_EQ(m.SelectRowPart(0, part), store::kLevelScorePart);
        ASSERT_EQ(m.SelectRowPage(0, 0), store::kLevelPage);
        ASSERT_EQ(m.SelectRowSystem(0, 0), store::kLevelSystem);
        ASSERT_EQ(m.SelectRowStaff(0, 0), store::kLevelStaff);
        StaffBuilder b(m, 0);
        musicStaff(b, part == 0 ? 1 : 2, 1);
    }
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part);
        const Exported e = exportScore(m, NiffVariant::Niff6b, part);
        ASSERT_TRUE(e.valid) << e.findings;
        auto in = importBytes(e.bytes);
        ASSERT_EQ(in->result, 1) << in->message;
        const Exported again = exportScore(*in->doc.model, NiffVariant::Niff6b);
        EXPECT_EQ(projection(again.tree, 0), projection(e.tree, 0));
    }
}

// ---- hand-changed files ----

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) { return platform::loadU32be(&b[at]); }
std::string hex(std::size_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%zX", v);
    return text;
}

// Offsets of the chunks of one kind (a list's type for "LIST" chunks), in file order, with the
// offsets of the lists holding each.
struct Found {
    std::size_t at;
    std::vector<std::size_t> parents;
};
void walk(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t end, std::vector<std::size_t>& parents,
          const std::string& kind, std::vector<Found>& out) {
    for (std::size_t at = from; at + 8 <= end;) {
        const std::string id(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at) + 4);
        const std::size_t size = be32(b, at + 4);
        const bool list = id == "LIST" && at + 12 <= end;
        const std::string name = list ? std::string(b.begin() + std::ptrdiff_t(at) + 8, b.begin() + std::ptrdiff_t(at) + 12) : id;
        if (name == kind) out.push_back({at, parents});
        if (list) {
            parents.push_back(at);
            walk(b, at + 12, std::min(end, at + 8 + size), parents, kind, out);
            parents.pop_back();
        }
        at += 8 + size + (size & 1);
    }
}
std::vector<Found> findAll(const std::vector<std::uint8_t>& b, const std::string& kind) {
    std::vector<Found> out;
    std::vector<std::size_t> parents{0};
    walk(b, 12, b.size(), parents, kind, out);
    return out;
}
// The first tag `id` of the chunk at `chunk`, whose fixed part the file's table gives.
std::size_t tagAt(const std::vector<std::uint8_t>& b, std::size_t chunk, int id) {
    niff::CNiffParser p;
    if (p.LoadNiffBytes(b) != 0) return std::string::npos;
    for (std::size_t t = p.NextTag(chunk, niff::kNoChunk); t != niff::kNoChunk; t = p.NextTag(chunk, t))
        if (p.TagId(t) == id) return t;
    return std::string::npos;
}
void putWord(std::vector<std::uint8_t>& b, std::size_t at, int v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}
// The first list of `kind` repeated until there are `count` of it, every holding list grown.
void repeatList(std::vector<std::uint8_t>& b, const std::string& kind, int count) {
    const Found f = findAll(b, kind).front();
    const std::size_t size = be32(b, f.at + 4), length = 8 + size + (size & 1);
    const std::vector<std::uint8_t> copy(b.begin() + std::ptrdiff_t(f.at), b.begin() + std::ptrdiff_t(f.at + length));
    for (int i = 1; i < count; ++i) b.insert(b.begin() + std::ptrdiff_t(f.at + length), copy.begin(), copy.end());
    const std::uint64_t added = std::uint64_t(length) * std::uint64_t(count - 1);
    for (std::size_t parent : f.parents) platform::storeU32be(&b[parent + 4], std::uint32_t(be32(b, parent + 4) + added));
}

// The records of row 0's staff (page 0, system 0, staff `staff`) of one type.
std::vector<const std::uint8_t*> records(Imported& in, int staff, int type) {
    std::vector<const std::uint8_t*> out;
    model::testing::selectStaff(*in.doc.model, 0, 0, 0, staff);
    const store::StaffBlockRef b = in.doc.model->GetRowStaffBlock(0);
    int offset = 0;
    while (store::StepRecordInBlock(b, offset))
        if (store::RecordTypeIndexOfTag(store::loadTag(b.record(offset))) == type) out.push_back(b.record(offset));
    return out;
}

TEST(NiffImport, HostileFilesEndInTheirMessageOrASkippedSymbol) {
    ExportScore s(1, 2);
    for (int staff = 0; staff < 2; ++staff) {
        StaffBuilder b = s.staff(0, staff);
        musicStaff(b, staff == 0 ? 1 : 2, 1);
    }
    {
        // A triplet of eighths after the last bar line of the first staff.
        StaffBuilder b = s.staff(0, 0);
        std::uint16_t index = 0;
        for (int x : {1100, 1150, 1200}) {
            const int stem = b.columnWithStem(x, 0x19);
            stemBytes(b, stem, 5, 0x19);
            const int group = b.groupRecord(stem, true, 7, 3, index++);
            b.record(group)[index == 1 ? 24 : 12] = 3;
            b.record(group)[index == 1 ? 25 : 13] = 2;
            b.note(group, 133);
        }
    }
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    const std::vector<std::uint8_t> good = e.bytes;
    const auto at = [&](const std::string& kind, std::size_t n = 0) { return findAll(good, kind).at(n).at; };
    const std::string notNiff = "\"in.nif\" is not a valid NIFF file !";
    const std::string mismatch = "File \"in.nif\" has size mismatch !";
    const std::string setup = "Invalid NIFF Setup Section in file \"in.nif\" !";
    const std::string data = "Errors in NIFF Data Section in file\"in.nif\" !";
    const std::string geometry = "File \"in.nif\" has not enough graphical data .";
    const std::string limits = "Not supported number of pages/systems/staves/staff lines.";
    // Followed by the finding's offset and text.
    const std::string invalid = notNiff + "\nat offset 0x";
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        std::string message;  // empty: the score is built
        std::function<void(Imported&)> check = {};
    };
    const Case cases[] = {
        {"the exported file", [](auto&) {}, "",
         [](Imported& in) {
             // The triplet keeps what playback times it by: its ratio, and each stem's place.
             const auto tuplets = records(in, 0, store::kTypeTuplet);
             ASSERT_EQ(tuplets.size(), 1u);
             const auto* t = tuplets[0];
             EXPECT_EQ(std::vector<int>({t[18], t[24], t[25]}), std::vector<int>({3, 3, 2})) << "stems, ratio";
             std::vector<std::vector<int>> continued;
             for (const std::uint8_t* c : records(in, 0, store::kTypeTupletCont)) {
                 EXPECT_EQ(store::loadU16(c + 8), store::loadU16(t + 16)) << "link";
                 continued.push_back({c[10], c[11], c[12], c[13]});
             }
             EXPECT_EQ(continued, (std::vector<std::vector<int>>{{3, 1, 3, 2}, {3, 2, 3, 2}})) << "stems, index, ratio";
             EXPECT_EQ(records(in, 0, store::kTypeTimeSig).size(), 1u);
             EXPECT_EQ(in.warning, "");
         }},
        {"a short file", [](auto& b) { b.resize(12); }, notNiff},
        {"a little-endian RIFF file", [](auto& b) { std::memcpy(b.data(), "RIFF", 4); }, notNiff},
        {"an FFIN form", [](auto& b) { std::memcpy(b.data() + 8, "FFIN", 4); }, notNiff},
        {"truncated by one byte", [](auto& b) { b.pop_back(); }, mismatch},
        {"a form size of 0xFFFFFFFF", [](auto& b) { platform::storeU32be(&b[4], 0xFFFFFFFFu); }, mismatch},
        {"a part chunk of 4 bytes", [&](auto& b) { platform::storeU32be(&b[at("part") + 4], 4); }, setup},
        {"a child larger than its list", [&](auto& b) { platform::storeU32be(&b[at("sthd") + 4], 0x7FFF0000u); }, data},
        {"a note chunk of 4 GB", [&](auto& b) { platform::storeU32be(&b[at("note") + 4], 0xFFFFFFF0u); },
         invalid + "chunk \"note\" of size 4294967280 runs past its list"},
        // A broken frame is refused whole, with what the structural check found.
        {"a tag overrunning its chunk", [&](auto& b) { b[tagAt(good, at("stem"), 17) + 1] = 250; },
         invalid + "tag 17 of length 250 runs past its chunk \"stem\""},
        {"a string table without its last NUL", [&](auto& b) { b[at("stbl") + 8 + be32(b, at("stbl") + 4) - 1] = 'x'; }, ""},
        {"a staff width of 0", [&](auto& b) { putWord(b, tagAt(good, at("sthd"), 48) + 2, 0); }, geometry},
        {"a time slice without placement in the first staff",
         [&](auto& b) { b[tagAt(good, at("tmsl", 1), 1)] = 99; }, geometry},
        {"staff id 40 takes its entry index",
         [&](auto& b) { putWord(b, tagAt(good, at("sthd", 1), 18) + 2, 40); }, "",
         [](Imported& in) {
             ASSERT_EQ(in.doc.model->SelectRowPart(0, 0), store::kLevelScorePart);
             const model::StaffLayoutTable t = in.doc.model->GetPartStaffLayout(0);
             ASSERT_EQ(t.size(), 2);
             EXPECT_EQ(t.entry(1).partStaffRef(), 1);
         }},
        {"part id 300 names the first part",
         [&](auto& b) { putWord(b, tagAt(good, at("sthd"), 32) + 2, 300); }, "",
         [](Imported& in) {
             ASSERT_EQ(in.doc.model->SelectRowPart(0, 0), store::kLevelScorePart);
             EXPECT_EQ(in.doc.model->GetPartStaffLayout(0).entry(0).voicePart(0), 0);
         }},
        {"voice -1 is no voice",
         [&](auto& b) { putWord(b, tagAt(good, at("stem"), 47) + 2, -1); }, "",
         [](Imported& in) { EXPECT_EQ(records(in, 0, store::kTypeStem).front()[19] & 0x3F, 0); }},
        {"a tuplet of 0 notes is skipped",
         [&](auto& b) { putWord(b, tagAt(good, at("tupl"), 45) + 2, 0); }, "",
         [](Imported& in) {
             EXPECT_TRUE(records(in, 0, store::kTypeTuplet).empty());
             EXPECT_EQ(records(in, 0, store::kTypeColumn).size(), 10u) << "its notes stay";
         }},
        {"a time signature over 0 is skipped",
         [&](auto& b) { for (const Found& f : findAll(good, "time")) b[f.at + 9] = 0; }, "",
         [](Imported& in) { EXPECT_TRUE(records(in, 0, store::kTypeTimeSig).empty()); }},
        {"key code 20 is skipped", [&](auto& b) { b[at("keys") + 8] = 20; }, "",
         [](Imported& in) { EXPECT_TRUE(records(in, 0, store::kTypeKeySig).empty()); }},
        {"a clef of shape 9 is skipped", [&](auto& b) { b[at("clef") + 8] = 9; }, "",
         [](Imported& in) { EXPECT_TRUE(records(in, 0, store::kTypeClef).empty()); }},
        {"12 augmentation dots make 3", [&](auto& b) {
             const std::size_t dot = at("augd");
             const std::vector<std::uint8_t> chunk(b.begin() + std::ptrdiff_t(dot), b.begin() + std::ptrdiff_t(dot) + 8);
             for (int i = 0; i < 11; ++i) b.insert(b.begin() + std::ptrdiff_t(dot), chunk.begin(), chunk.end());
             const std::vector<Found> dots = findAll(good, "augd");
             for (std::size_t f : dots.front().parents)
                 platform::storeU32be(&b[f + 4], be32(b, f + 4) + 88);
         }, "",
         [](Imported& in) {
             int most = 0;
             for (const std::uint8_t* r : records(in, 0, store::kTypeStem)) most = std::max(most, r[17] & 0x0F);
             EXPECT_EQ(most, 3);
         }},
        {"chunks of kinds the import does not read are skipped",
         [&](auto& b) {
             // The dots of both staves become a guitar tablature and a user chunk.
             for (const char* kind : {"gttb", "user"}) std::memcpy(b.data() + findAll(b, "augd").front().at, kind, 4);
         },
         "",
         [](Imported& in) {
             for (const std::uint8_t* r : records(in, 0, store::kTypeStem)) EXPECT_EQ(r[17] & 0x0F, 0);
             EXPECT_EQ(records(in, 0, store::kTypeColumn).size(), 10u);
         }},
        // Chunks whose fixed part cannot be read are skipped, and the warning names them: the score
        // lacks their music.
        {"a note of a kind the file's table does not list",
         [&](auto& b) { std::memcpy(b.data() + at("note"), "no\xFF" "e", 4); }, "",
         [&](Imported& in) {
             EXPECT_EQ(in.warning, "1 chunk of \"in.nif\" could not be read; what it holds is not in the score (1 \"no?e\"):"
                                   "\nat offset 0x" + hex(at("note")) + ": chunk \"no?e\" has no entry in the chunk-length table");
             EXPECT_EQ(records(in, 0, store::kTypeNote).size(), 9u) << "ten heads but one of the first chord's";
         }},
        {"a note length that no note chunk holds",
         [&](auto& b) {
             // The table's entry for "note" (id, then a 32-bit length).
             const std::size_t entry = findAll(good, "clt ").front().at + 8;
             std::size_t e = entry;
             while (std::memcmp(b.data() + e, "note", 4) != 0) e += 8;
             b[e + 7] = 0xFF;
         },
         "",
         [&](Imported& in) {
             const std::size_t notes = findAll(good, "note").size();
             EXPECT_TRUE(in.warning.starts_with(std::to_string(notes) + " chunks of \"in.nif\" could not be read; what "
                                                "they hold is not in the score (" + std::to_string(notes) + " \"note\"):"))
                 << in.warning;
             EXPECT_TRUE(in.warning.ends_with("\nand " + std::to_string(notes - 5) + " more")) << in.warning;
             EXPECT_TRUE(records(in, 0, store::kTypeNote).empty());
         }},
        // A head the store has no place for is counted: the first chord's stem placed far left of
        // its staff.
        {"a chord placed outside its staff",
         [&](auto& b) { putWord(b, tagAt(good, at("stem"), 1) + 2, -30000); }, "",
         [](Imported& in) {
             EXPECT_EQ(in.warning, "3 notes of \"in.nif\" could not be placed in the score and are left out.");
             EXPECT_EQ(records(in, 0, store::kTypeNote).size(), 7u);
         }},
        {"a staff of four lines",
         [&](auto& b) {
             // The part tag (two bytes) becomes the line count (one byte and its pad).
             const std::size_t t = tagAt(good, at("sthd"), 32);
             b[t] = 29;
             b[t + 1] = 1;
             b[t + 2] = 4;
             b[t + 3] = 0;
         },
         limits},
        {"37 staves in a system", [](auto& b) { repeatList(b, "staf", 37); }, limits},
        {"300 systems on a page", [](auto& b) { repeatList(b, "syst", 300); }, limits},
        {"65 pages", [](auto& b) { repeatList(b, "page", 65); }, limits},
        {"64 pages are built", [](auto& b) { repeatList(b, "page", 64); }, "",
         [](Imported& in) {
             EXPECT_EQ(in.doc.model->SelectRowPart(0, 0), store::kLevelScorePart);
             EXPECT_EQ(in.doc.model->SelectRowPage(0, 63), store::kLevelPage);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> b = good;
        c.change(b);
        auto in = importBytes(b);
        if (c.message.starts_with(invalid)) {
            const std::string finding = c.message.substr(invalid.size());
            EXPECT_TRUE(in->message.starts_with(invalid) && in->message.ends_with(finding)) << in->message;
        } else {
            EXPECT_EQ(in->message, c.message);
        }
        EXPECT_EQ(in->result, c.message.empty() ? 1 : 0);
        if (in->result == 1 && c.check) c.check(*in);
    }
}

// A file whose measures begin with an event slice on the measure start: each bar line but the
// system's last stands between the measures' music instead of on the next measure's first note,
// and every measure keeps its notes, whether or not the file opens each system with a measure
// start, and when a measure's last rest is drawn right before the bar line (its column then reaches
// past the bar line already in the score exported) or across it, its centre right of it (the rest
// went into the next measure, which grew by an eighth).
TEST(NiffImport, BarLinesOfMeasuresStartingWithAnEventStandBetweenTheMeasures) {
    const struct {
        bool openingMeasureStart;
        int eighthRestX;  // the first measure's last column; its bar line is at 600
        int eighthRestRight;  // its box's right edge, 0 for x + 4
    } cases[] = {{true, 520, 0}, {false, 520, 0}, {false, 597, 0}, {false, 597, 620}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.openingMeasureStart ? "systems open with a measure start" : "systems open with an event") +
                     ", rest at " + std::to_string(c.eighthRestX) + " to " + std::to_string(c.eighthRestRight));
        ExportScore s(1, 2);
        for (int staff = 0; staff < 2; ++staff) {
            StaffBuilder b = s.staff(0, staff);
            musicStaff(b, staff == 0 ? 1 : 2, 1, c.eighthRestX, c.eighthRestRight);
        }
        const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
        ASSERT_TRUE(e.valid) << e.findings;
        std::vector<std::uint8_t> onBars = e.bytes;
        if (c.openingMeasureStart) {
            // Every staff opens with a measure start at its left edge, before its first (event) slice.
            std::vector<Found> firsts;
            for (const Found& f : findAll(onBars, "tmsl"))
                if (firsts.empty() || firsts.back().parents.back() != f.parents.back()) firsts.push_back(f);
            ASSERT_EQ(firsts.size(), 2u);
            for (auto f = firsts.rbegin(); f != firsts.rend(); ++f) {
                const std::size_t size = be32(onBars, f->at + 4), length = 8 + size + (size & 1);
                std::vector<std::uint8_t> start(onBars.begin() + std::ptrdiff_t(f->at),
                                                onBars.begin() + std::ptrdiff_t(f->at + length));
                start[8] = 1;
                onBars.insert(onBars.begin() + std::ptrdiff_t(f->at), start.begin(), start.end());
                for (std::size_t parent : f->parents)
                    platform::storeU32be(&onBars[parent + 4], std::uint32_t(be32(onBars, parent + 4) + length));
                putWord(onBars, tagAt(onBars, f->at, 1) + 2, 0);
            }
        }
        // The first event slice after each later measure start moves onto that measure start.
        const std::vector<Found> slices = findAll(onBars, "tmsl");
        int moved = 0;
        for (std::size_t i = 0; i + 1 < slices.size(); ++i)
            if (slices[i].parents.back() == slices[i + 1].parents.back() && onBars[slices[i].at + 8] == 1 &&
                onBars[slices[i + 1].at + 8] == 2 && platform::loadU16be(&onBars[tagAt(onBars, slices[i].at, 1) + 2]) != 0) {
                putWord(onBars, tagAt(onBars, slices[i + 1].at, 1) + 2, 0);
                ++moved;
            }
        ASSERT_EQ(moved, 2) << "the second measure of each staff";
        auto in = importBytes(onBars);
        ASSERT_EQ(in->result, 1) << in->message;
        for (int staff = 0; staff < 2; ++staff) {
            SCOPED_TRACE("staff " + std::to_string(staff));
            model::testing::selectStaff(*in->doc.model, 0, 0, 0, staff);
            const store::StaffBlockRef b = in->doc.model->GetRowStaffBlock(0);
            std::vector<int> columnsPerMeasure{0};
            int lastRight = INT_MIN, bar = INT_MIN, offset = 0;
            while (store::StepRecordInBlock(b, offset)) {
                const std::uint8_t* r = b.record(offset);
                const int type = store::RecordTypeIndexOfTag(store::loadTag(r));
                if (type == store::kTypeColumn) {
                    // A rest drawn across the bar line leaves it no room between the measures.
                    if (bar != INT_MIN && c.eighthRestRight == 0) {
                        EXPECT_LT(bar, store::loadI16(r + 8)) << "the measure's first column";
                    }
                    bar = INT_MIN;
                    lastRight = store::loadI16(r + 12);
                    ++columnsPerMeasure.back();
                } else if (type == store::kTypeBarLine) {
                    bar = store::loadI16(r + 8) + store::loadI16(r + 6);
                    if (c.eighthRestX < 580) {
                        EXPECT_GT(bar, lastRight) << "the last column before it";
                    }
                    columnsPerMeasure.push_back(0);
                }
            }
            EXPECT_EQ(columnsPerMeasure, (std::vector<int>{5, 2, 0}));
        }
    }
}

// A beam of two eighths with another voice's quarter listed after the first eighth in its column
// (recognised stems are all written in voice 0; each eighth holds a begin record of the group, as
// the creation's beam rewrite leaves them, so the file's beam chunks carry no ID): the quarter
// ended the open beam, and both eighths came back flagged, which moved every later onset of
// gt-sor-op35-18.
TEST(NiffImport, AnUnbeamedStemInTheBeamsColumnLeavesTheBeamOpen) {
    ExportScore s;
    StaffBuilder b = s.staff();
    int column = 0;
    const int first = b.columnWithStem(200, 0x16, &column);
    stemBytes(b, first, 5, 0x16);
    b.record(first)[20] = 0x01;
    const int quarter = b.after(b.note(b.groupRecord(first, false, 1, 1, 0), 128), store::kTypeStem);
    store::storeShortRect(b.record(quarter) + 8, {196, 0, 204, 100});
    stemBytes(b, quarter, 4, 0x14);
    b.note(quarter, 124);
    b.record(column)[16] = 2;
    const int last = b.columnWithStem(300, 0x16);
    stemBytes(b, last, 5, 0x16);
    b.record(last)[20] = 0x10;
    b.note(b.groupRecord(last, false, 1, 1, 0), 128);
    auto in = roundTrip(s, b);
    ASSERT_TRUE(in);
    const auto starts = records(*in, 0, store::kTypeBeam);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0][18], 2) << "stems of the beam";
    EXPECT_EQ(records(*in, 0, store::kTypeBeamCont).size(), 1u);
}

// A kneed beam (stems of one group pointing both ways) stays one voice for playback: each stem
// is read on the side most of its group point to, by its direction flipped by byte 29 bit 3, as
// recognition writes such stems. Beaming the group on import turned stems without the bit, and
// the lanes split the group or joined it to another voice (gt-sor-op35-18).
TEST(NiffImport, AKneedBeamsStemsComeBackOnOneSide) {
    for (const bool mostlyUp : {true, false}) {
        SCOPED_TRACE(mostlyUp);
        ExportScore s;
        StaffBuilder b = s.staff();
        const std::uint8_t up = 0x1A, down = 0x16;
        const std::uint8_t flags[3] = {mostlyUp ? down : up, mostlyUp ? up : down, mostlyUp ? up : down};
        const int steps[3] = {136, 132, 131};
        for (int i = 0; i < 3; ++i) {
            const int stem = b.columnWithStem(200 + 60 * i, flags[i]);
            stemBytes(b, stem, 5, flags[i]);
            b.record(stem)[20] = i == 0 ? 0x01 : i == 1 ? 0x11 : 0x10;
            b.note(b.groupRecord(stem, false, 1, 3, i), steps[i]);
        }
        auto in = roundTrip(s, b);
        ASSERT_TRUE(in);
        std::vector<bool> sideUp;
        for (const std::uint8_t* r : records(*in, 0, store::kTypeStem))
            sideUp.push_back(((r[18] & 0x08) != 0) != ((r[29] & 0x08) != 0));
        EXPECT_EQ(sideUp, std::vector<bool>(3, mostlyUp));
    }
}

// Beams between two half notes are a tremolo: the heads keep their value. Adding the beams to
// the open heads' value made them eighths, and every later onset of the staff came early
// (cm-halling-violin-piano).
TEST(NiffImport, HalfNotesUnderTremoloBeamsStayHalves) {
    ExportScore s;
    StaffBuilder b = s.staff();
    const int first = b.columnWithStem(200, 0x1A);
    stemBytes(b, first, 3, 0x1A);
    b.record(first)[20] = 0x02;
    b.note(b.groupRecord(first, false, 1, 2, 0), 130);
    const int second = b.columnWithStem(400, 0x1A);
    stemBytes(b, second, 3, 0x1A);
    b.record(second)[20] = 0x20;
    b.note(b.groupRecord(second, false, 1, 2, 1), 132);
    const int quarter = b.columnWithStem(500, 0x19);
    stemBytes(b, quarter, 4, 0x19);
    b.note(quarter, 131);
    auto in = roundTrip(s, b);
    ASSERT_TRUE(in);
    std::vector<int> codes;
    for (const std::uint8_t* r : records(*in, 0, store::kTypeStem)) codes.push_back(r[16] & 0x0F);
    EXPECT_EQ(codes, (std::vector<int>{3, 3, 4}));
}

// Two beam groups of one voice that share their columns (as recognition writes them: every stem
// in voice 0) come back as the same two groups, told apart by the file's beam IDs.
TEST(NiffImport, BeamGroupsSharingColumnsKeepTheirStems) {
    ExportScore s;
    StaffBuilder b = s.staff();
    for (int i = 0; i < 2; ++i) {
        int column = 0;
        const int first = b.columnWithStem(200 + 100 * i, 0x16, &column);
        stemBytes(b, first, 6, 0x16);
        b.record(first)[20] = i == 0 ? 0x02 : 0x20;
        const int second = b.after(b.note(b.groupRecord(first, false, 1, 2, i), 128), store::kTypeStem);
        std::uint8_t* r = b.record(second);
        store::storeShortRect(r + 8, {std::int16_t(196 + 100 * i), 0, std::int16_t(204 + 100 * i), 100});
        stemBytes(b, second, 5, 0x16);
        b.record(second)[20] = i == 0 ? 0x01 : 0x10;
        b.note(b.groupRecord(second, false, 2, 2, i), 124);
        b.record(column)[16] = 2;
    }
    auto in = roundTrip(s, b);
    ASSERT_TRUE(in);
    // The duration codes of each group's stems, by the group's link id.
    std::map<int, std::vector<int>> groups;
    model::testing::selectStaff(*in->doc.model, 0, 0, 0, 0);
    const store::StaffBlockRef sb = in->doc.model->GetRowStaffBlock(0);
    int offset = 0, stem = -1;
    while (store::StepRecordInBlock(sb, offset)) {
        const std::uint8_t* r = sb.record(offset);
        const int type = store::RecordTypeIndexOfTag(store::loadTag(r));
        if (type == store::kTypeStem) stem = offset;
        else if (type == store::kTypeBeam) groups[store::loadU16(r + 16)].push_back(sb.record(stem)[16] & 0x0F);
        else if (type == store::kTypeBeamCont) groups[store::loadU16(r + 8)].push_back(sb.record(stem)[16] & 0x0F);
    }
    std::vector<std::vector<int>> found;
    for (auto& [link, codes] : groups) found.push_back(codes);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::vector<int>>{{5, 5}, {6, 6}}));
}

// The common and cut time symbols (numerator 0) go out as their NIFF codes and come back as the
// same symbols, measuring one whole: every time slice and bar line stands where 4/4 puts them.
TEST(NiffImport, CommonAndCutTimeComeBackAsSymbolsOfAWholeMeasure) {
    const auto music = [](int numerator, int denominator) {
        auto s = std::make_unique<ExportScore>(1, 1);
        StaffBuilder b = s->staff();
        musicStaff(b, 1, 1, 520, 0, {numerator, denominator});
        return s;
    };
    const auto slices = [](const std::string& tree) {
        std::vector<std::string> out;
        for (const std::string& l : projection(tree, 0))
            if (l.rfind("time", 0) != 0) out.push_back(l);
        return out;
    };
    const Exported fourFour = exportScore(music(4, 4)->model(), NiffVariant::Niff6b);
    ASSERT_TRUE(fourFour.valid) << fourFour.findings;
    for (auto [denominator, code] : {std::pair{4, "time [FF FF]"}, std::pair{2, "time [FE FF]"}}) {
        SCOPED_TRACE(denominator);
        const Exported e = exportScore(music(0, denominator)->model(), NiffVariant::Niff6b);
        ASSERT_TRUE(e.valid) << e.findings;
        EXPECT_EQ(only(projection(e.tree, 0), "time"), std::vector<std::string>{code});
        EXPECT_EQ(slices(e.tree), slices(fourFour.tree));
        auto in = importBytes(e.bytes);
        ASSERT_EQ(in->result, 1) << in->message;
        const std::vector<const std::uint8_t*> times = records(*in, 0, store::kTypeTimeSig);
        ASSERT_EQ(times.size(), 1u);
        EXPECT_EQ(times[0][18], 0);
        EXPECT_EQ(times[0][19], denominator);
        EXPECT_EQ(projection(exportScore(*in->doc.model, NiffVariant::Niff6b).tree, 0), projection(e.tree, 0));
    }
}

// A file places a clef by its centre: the clef comes back laid out with its glyph's width around
// that centre, and the key signature after it keeps its place (a clef box of no width left the
// key pushed under the clef glyph, where it could not be seen).
TEST(NiffImport, ClefsComeBackAroundTheirCentreAndKeysBesideThem) {
    ExportScore s;
    StaffBuilder b = s.staff();
    const int clef = b.clef(40, 1);
    ASSERT_GE(model::LayoutClefRecord(s.model(), clef, 20, 0), 0);
    const store::ShortRect clefBox = store::loadShortRect(b.record(clef) + 8);
    const int key = b.keySignature(clefBox.right + 16, -1);
    store::storeShortRect(b.record(key) + 8, {std::int16_t(clefBox.right + 16), 7, std::int16_t(clefBox.right + 35), 58});
    b.columnWithStem(200, 0x18);
    auto in = roundTrip(s, b);
    ASSERT_TRUE(in);
    model::testing::selectStaff(*in->doc.model, 0, 0, 0, 0);
    const store::StaffBlockRef sb = in->doc.model->GetRowStaffBlock(0);
    std::map<int, store::ShortRect> boxes;
    int offset = 0;
    while (store::StepRecordInBlock(sb, offset)) {
        const int type = store::RecordTypeIndexOfTag(store::loadTag(sb.record(offset)));
        if ((type == store::kTypeClef || type == store::kTypeKeySig) && !boxes.count(type))
            boxes[type] = store::loadShortRect(sb.record(offset) + 8);
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[store::kTypeClef].left, clefBox.left, 2);
    EXPECT_NEAR(boxes[store::kTypeClef].right, clefBox.right, 2);
    // The store keeps its own gap after a clef, a few dots more than the file's.
    EXPECT_LE(boxes[store::kTypeClef].right, boxes[store::kTypeKeySig].left);
    EXPECT_NEAR(boxes[store::kTypeKeySig].left, clefBox.right + 16, 4);
}

// A chord with a second has its upper head right of an up stem: the stem is exported on its line,
// not at the box's right edge, so the measure's last such chord stays before the bar line that
// stands just right of its stem. A down stem's far head is on its left and changes nothing.
TEST(NiffImport, ChordsWithASecondStayInTheirMeasure) {
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "stem up" : "stem down");
        ExportScore s;
        StaffBuilder b = s.staff();
        const int head = (model::GetGlyphTableWidth(model::glyph::kFilledHead) * s.model().GetRowStaffBlock(0).staffHeight() + 50) / 100;
        b.clef(40, 1);
        int column = 0;
        const int x = 400;
        const int stem = b.columnWithStem(x, up ? 0x28 : 0x24, &column);
        stemBytes(b, stem, 4, up ? 0x28 : 0x24);
        // The heads stand a head's width either side of the stem line: the upper one right of it
        // (far from an up stem), the lower one left of it (far from a down stem).
        const int line = x + head;
        for (int record : {stem, column})
            store::storeShortRect(b.record(record) + 8, {std::int16_t(x), 20, std::int16_t(x + 2 * head), 100});
        b.note(b.note(stem, 131, 0x80), 130, 0x40);
        b.record(b.barLine(line + head / 3, 2))[22] = 0x81;
        b.note(b.columnWithStem(line + 3 * head, 0x18), 130);
        const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
        ASSERT_TRUE(e.valid) << e.findings;
        auto in = importBytes(e.bytes);
        ASSERT_EQ(in->result, 1) << in->message;
        model::testing::selectStaff(*in->doc.model, 0, 0, 0, 0);
        const store::StaffBlockRef sb = in->doc.model->GetRowStaffBlock(0);
        std::vector<int> columnsPerMeasure{0};
        int offset = 0;
        while (store::StepRecordInBlock(sb, offset)) {
            const int type = store::RecordTypeIndexOfTag(store::loadTag(sb.record(offset)));
            if (type == store::kTypeColumn) ++columnsPerMeasure.back();
            else if (type == store::kTypeBarLine) columnsPerMeasure.push_back(0);
        }
        EXPECT_EQ(columnsPerMeasure, (std::vector<int>{1, 1}));
    }
}

// Endings come back with their numbers: the file's brackets say where an ending starts and
// stops, and the import numbers them through the score (a second ending read as a first played
// the music out of turn).
TEST(NiffImport, EndingsComeBackNumbered) {
    ExportScore s;
    StaffBuilder b = s.staff();
    b.clef(40, 1);
    // Ending 1 from the first bar line to the repeat, ending 2 from there to the third.
    const std::uint8_t endings[3][3] = {{0x81, 0x01, 1}, {0x89, 0x22, 1}, {0x81, 0x20, 0}};
    for (int i = 0; i < 3; ++i) {
        b.note(b.columnWithStem(200 + 300 * i, 0x18), 130);
        std::uint8_t* bar = b.record(b.barLine(300 + 300 * i, 2 + i));
        bar[22] = endings[i][0];
        bar[24] = endings[i][1];
        bar[25] = endings[i][2];
    }
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    auto in = importBytes(e.bytes);
    ASSERT_EQ(in->result, 1) << in->message;
    model::testing::selectStaff(*in->doc.model, 0, 0, 0, 0);
    const store::StaffBlockRef sb = in->doc.model->GetRowStaffBlock(0);
    std::vector<int> codes;
    int offset = 0;
    while (store::StepRecordInBlock(sb, offset))
        if (store::RecordTypeIndexOfTag(store::loadTag(sb.record(offset))) == store::kTypeBarLine)
            codes.push_back(sb.record(offset)[24]);
    EXPECT_EQ(codes, (std::vector<int>{0x01, 0x22, 0x20}));
}

// Pages keep the file's arrangement: a resolution outside 300..400 dpi is scaled to 300, every
// page coordinate with it; one inside is kept as it is.
TEST(NiffImport, PagesKeepTheFilesProportionsAt300To400Dpi) {
    ExportScore s(2, 2);
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    niff::CNiffParser p;
    ASSERT_EQ(p.LoadNiffBytes(e.bytes), 0);
    ASSERT_EQ(p.standardUnits(), 1);
    const std::size_t nnfo = findAll(e.bytes, "nnfo").front().at;
    struct Case {
        int fileDpi, scoreDpi, num, den;
    };
    for (const Case c : {Case{300, 300, 1, 1}, Case{200, 300, 3, 2}, Case{360, 360, 1, 1}, Case{720, 300, 5, 12}}) {
        SCOPED_TRACE(c.fileDpi);
        std::vector<std::uint8_t> b = e.bytes;
        putWord(b, nnfo + 8 + 10, c.fileDpi);
        auto in = importBytes(b);
        ASSERT_EQ(in->result, 1) << in->message;
        model::ScoreModel& m = *in->doc.model;
        ASSERT_EQ(m.SelectRowPart(0, 0), store::kLevelScorePart);
        ASSERT_EQ(m.SelectRowPage(0, 0), store::kLevelPage);
        const store::PageFormatRef f = store::CurrentPageBlock(*m.GetContext(), 0).pageFormat();
        const auto scaled = [&](int v) { return (v * c.num + c.den / 2) / c.den; };
        EXPECT_EQ(f.resolution(), c.scoreDpi);
        EXPECT_EQ(f.pageWidth(), scaled(p.pages()[0].width));
        EXPECT_EQ(f.pageHeight(), scaled(p.pages()[0].height));
        for (int t = 0; t < 2; ++t) {
            model::testing::selectStaff(m, 0, 0, 1, t);
            platform::Rect r;
            m.GetStaffRect(0, &r);
            const niff::NiffRect n = p.staves()[std::size_t(2 + t)].rect;
            EXPECT_EQ(r.left, scaled(n.left));
            EXPECT_EQ(r.top, scaled(n.top));
            EXPECT_EQ(r.bottom, scaled(n.bottom + 1));
        }
    }
}

// Staves within 5 % of a height share its staff size; a staff outside gets a size of its own.
TEST(NiffImport, StavesOfNearlyOneHeightShareASize) {
    ExportScore s(1, 3);
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    const std::vector<Found> headers = findAll(e.bytes, "sthd");
    ASSERT_EQ(headers.size(), 3u);
    std::vector<std::uint8_t> b = e.bytes;
    // Heights 101 (as written), 104 (within 5 %) and 80.
    putWord(b, tagAt(e.bytes, headers[1].at, 17) + 2, 104);
    putWord(b, tagAt(e.bytes, headers[2].at, 17) + 2, 80);
    auto in = importBytes(b);
    ASSERT_EQ(in->result, 1) << in->message;
    model::ScoreModel& m = *in->doc.model;
    ASSERT_EQ(m.SelectRowPart(0, 0), store::kLevelScorePart);
    const model::StaffLayoutTable layout = m.GetPartStaffLayout(0);
    ASSERT_EQ(layout.size(), 3);
    EXPECT_EQ(layout.entry(0).sizeIndex(), layout.entry(1).sizeIndex());
    EXPECT_NE(layout.entry(2).sizeIndex(), layout.entry(0).sizeIndex());
    const model::StaffSizeTable sizes = m.GetStaffSizeTable();
    EXPECT_EQ(sizes.height(layout.entry(2).sizeIndex()), 80);
}

// The title and composer come with their header flags; a file without them leaves both clear.
TEST(NiffImport, TitleAndComposerShowWhenTheFileHasThem) {
    ExportScore s(1, 1);
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    for (bool named : {true, false}) {
        SCOPED_TRACE(named);
        std::vector<std::uint8_t> b = e.bytes;
        if (!named)
            for (const char* item : {"INAM", "IART"}) std::memcpy(b.data() + findAll(b, item).front().at, "IXXX", 4);
        auto in = importBytes(b);
        ASSERT_EQ(in->result, 1) << in->message;
        model::ScoreModel& m = *in->doc.model;
        ASSERT_EQ(m.SelectRowPart(0, 0), store::kLevelScorePart);
        const store::ScorePartBlockRef part = store::CurrentScorePartBlock(*m.GetContext(), 0);
        EXPECT_EQ(part.headerSwitches() & 3, named ? 3 : 0);
        EXPECT_EQ(std::string(m.GetContext()->title), named ? "Title" : "");
        EXPECT_EQ(part.settings() & 0x10, 0) << "the signatures align again after the import";
    }
}

// The score's tempo comes back with its value and shown or hidden as it was: a hidden tempo left
// out of the file came back as the new score's visible default.
TEST(NiffImport, TheScoreTempoComesBackShownOrHidden) {
    for (NiffVariant variant : {NiffVariant::Niff6b, NiffVariant::Niff6a})
        for (std::int16_t tempo : {96, -120, -72}) {
            SCOPED_TRACE(testing::Message() << (variant == NiffVariant::Niff6b ? "6b " : "6a ") << tempo);
            ExportScore s(1, 1);
            s.model().GetContext()->tempo = tempo;
            const Exported e = exportScore(s.model(), variant);
            ASSERT_TRUE(e.valid) << e.findings;
            auto in = importBytes(e.bytes);
            ASSERT_EQ(in->result, 1) << in->message;
            EXPECT_EQ(in->doc.model->GetContext()->tempo, tempo);
            EXPECT_TRUE(records(*in, 0, store::kTypeTempoMark).empty()) << "the score's tempo is no mark of a staff";
        }
}

// The file places every head, so the import lays its columns out with "Overlap Notes" on and
// gives the user's option word back afterwards, also when the build is cancelled half-way.
TEST(NiffImport, ColumnsAreLaidOutWithOverlappingNotesAndTheOptionComesBack) {
    constexpr std::size_t kOptionWord = 44;
    constexpr std::uint16_t kOverlapNotes = 0x08;
    // Pumped at every step of the build: records whether the option was on, cancels at `cancelAt`.
    struct Window : platform::ProgressWindow {
        int cancelAt;
        std::vector<bool>& seen;
        Window(int at, std::vector<bool>& s) : cancelAt(at), seen(s) {}
        void showText(const std::string&) override {}
        void showBar(int, int, int) override {}
        void pump() override {
            seen.push_back(platform::programSettings().enfDocument.u16(kOptionWord) & kOverlapNotes);
            if (int(seen.size()) == cancelAt) platform::CancelProgress();
        }
        bool isOpen() const override { return true; }
    };
    ExportScore s(1, 1);
    StaffBuilder b = s.staff();
    musicStaff(b, 1, 1);
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    auto& settings = platform::programSettings().enfDocument;
    const std::uint16_t before = settings.u16(kOptionWord);
    for (const std::uint16_t user : {std::uint16_t(0x0120), std::uint16_t(0x0128)})
        for (const int cancelAt : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "option word " << user << ", cancel at " << cancelAt);
            settings.setU16(kOptionWord, user);
            std::vector<bool> seen;
            std::unique_ptr<Imported> in;
            {
                test::ScopedInstall progressGuard(platform::installProgressWindowFactory,
                                                  [&](bool) { return std::make_unique<Window>(cancelAt, seen); });
                in = importBytes(e.bytes);
            }
            EXPECT_EQ(in->result, cancelAt ? 0 : 1) << in->message;
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "every step of the build overlaps notes";
            EXPECT_EQ(settings.u16(kOptionWord), user) << "the user's options come back";
        }
    settings.setU16(kOptionWord, before);
}

// The codes other writers' files carry, read as the import maps them.
TEST(NiffImport, CodesOfOtherWritersMapOrAreSkipped) {
    EXPECT_EQ(niff::NiffBarLineStyle(2 + 16 + 1), 0x89) << "dots before a thin and a thick line";
    EXPECT_EQ(niff::NiffBarLineStyle(999), 0x81);
    EXPECT_EQ(niff::NiffEndingCount("1. 2."), 2);
    EXPECT_EQ(niff::NiffEndingCount("2."), 1);
    EXPECT_EQ(niff::NiffEndingCount("fine"), 1);
    EXPECT_EQ(niff::NiffEndingCount("3 - 1"), 1) << "a last digit below the first counts as the first";
    const std::pair<int, int> dynamics[] = {{15, 15}, {20, 0}, {11, 0}, {1, 13}, {-1, 0}, {255, 0}};
    for (auto [niffCode, code] : dynamics) EXPECT_EQ(niff::NiffDynamicCode(niffCode), code) << niffCode;
    EXPECT_EQ(niff::NiffRepeatMarkCode(7), 10);
    EXPECT_EQ(niff::NiffRepeatMarkCode(3), 0);
    EXPECT_EQ(niff::NiffRepeatMarkCode(0), 0) << "Da Capo is exported as 0, which has no mark here";
    const std::tuple<int, int, int, int> clefs[] = {{1, 2, 1, 6}, {1, 2, 0, 1}, {2, 6, 2, 9}, {3, 2, 0, 3},
                                                    {3, 6, 0, 5}, {4, 4, 0, 10}, {9, 4, 0, 0}};
    for (auto [shape, step, octave, code] : clefs) EXPECT_EQ(niff::NiffClefCode(shape, step, octave), code) << shape;
    const std::pair<const char*, int> words[] = {{"  allegro ", 5}, {"PRESTISSIMO", 8}, {"Lento", 1},
                                                 {"accel.", 0}, {"", 0}, {"Allegro ma non troppo", 0}};
    for (auto [text, code] : words) EXPECT_EQ(niff::NiffTempoWordCode(text), code) << text;
}

// Braces, grand staves and bar lines through several staves come back on the score part's staves.
TEST(NiffImport, StaffGroupsAndJoinedBarLinesComeBack) {
    for (int systemType : {0, 1, 2}) {
        SCOPED_TRACE(systemType);
        ExportScore s(1, 4, systemType);
        for (int staff = 0; staff < 4; ++staff) {
            StaffBuilder b = s.staff(0, staff);
            b.record(b.barLine(600, 2))[22] = 0x81;
        }
        const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
        ASSERT_TRUE(e.valid) << e.findings;
        auto in = importBytes(e.bytes);
        ASSERT_EQ(in->result, 1) << in->message;
        ASSERT_EQ(s.model().SelectRowPart(0, 0), store::kLevelScorePart);
        ASSERT_EQ(in->doc.model->SelectRowPart(0, 0), store::kLevelScorePart);
        const model::StaffLayoutTable before = s.model().GetPartStaffLayout(0);
        const model::StaffLayoutTable after = in->doc.model->GetPartStaffLayout(0);
        ASSERT_EQ(after.size(), before.size());
        for (int t = 0; t < before.size(); ++t)
            EXPECT_EQ(after.entry(t).grouping() & 0x777, before.entry(t).grouping() & 0x777) << "staff " << t;
    }
}

// A tie waits for the whole score and then goes to the layout's tie placement from the note it
// starts at; the layout here records what it is asked.
TEST(NiffImport, TiesGoToTheLayoutOnceTheScoreIsBuilt) {
    struct RecordingLayout : model::NullLayoutServices {
        std::vector<std::pair<int, int>> ties;  // the first note's step byte, the direction
        int InsertTie(model::ScoreModel& m, model::NotePositionIterator& first, model::NotePositionIterator& second,
                      int direction, int*) override {
            EXPECT_GT(second.note, first.note) << "to the next note of its voice";
            ties.emplace_back(m.GetRowStaffBlock(0).record(first.note)[9], direction);
            return -1;
        }
    } layout;
    ExportScore s(1, 1);
    StaffBuilder b = s.staff();
    const int stem = b.columnWithStem(400, 0x19);
    stemBytes(b, stem, 5, 0x19);
    b.after(b.note(stem, 131), store::kTypeTie);
    const int next = b.columnWithStem(450, 0x19);
    stemBytes(b, next, 5, 0x19);
    b.note(next, 131);
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    ASSERT_EQ(only(staffLines(e.tree, 0), "tie").size(), 1u);
    auto in = [&] {
        test::ScopedHooks layoutGuard(model::installLayoutServices, &layout);
        return importBytes(e.bytes);
    }();
    ASSERT_EQ(in->result, 1) << in->message;
    EXPECT_EQ(layout.ties, (std::vector<std::pair<int, int>>{{131, -1}}));
}

// A tie ends in its own voice: another voice holding the same pitch between the tied notes must
// not take the tie's end (its own note was struck anew and the tied one held on).
// The voice and tie bits of every note of the first staff, in record order.
std::vector<std::pair<int, int>> voiceAndTieBits(model::ScoreModel& score) {
    model::testing::selectStaff(score, 0, 0, 0, 0);
    const store::StaffBlockRef sb = score.GetRowStaffBlock(0);
    std::vector<std::pair<int, int>> out;
    int voice = -1, offset = 0;
    while (store::StepRecordInBlock(sb, offset)) {
        const int type = store::RecordTypeIndexOfTag(store::loadTag(sb.record(offset)));
        if (type == store::kTypeStem) voice = sb.record(offset)[19] & 3;
        else if (type == store::kTypeNote) out.emplace_back(voice, sb.record(offset)[11] & 0x88);
    }
    return out;
}

TEST(NiffImport, ATieEndsInItsOwnVoice) {
    ExportScore s(1, 1);
    StaffBuilder b = s.staff();
    const int held = b.columnWithStem(400, 0x19);
    stemBytes(b, held, 3, 0x19);
    b.after(b.note(held, 131), store::kTypeTie);
    const int other = b.columnWithStem(450, 0x15);
    stemBytes(b, other, 4, 0x15);
    b.record(other)[19] = 1;
    b.note(other, 131);
    const int next = b.columnWithStem(500, 0x19);
    stemBytes(b, next, 4, 0x19);
    b.note(next, 131);
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    auto in = importBytes(e.bytes);
    ASSERT_EQ(in->result, 1) << in->message;
    EXPECT_EQ(voiceAndTieBits(*in->doc.model), (std::vector<std::pair<int, int>>{{0, 0x80}, {1, 0}, {0, 0x08}}));
}

// A chord cut where its notes went to two voices is tied across them: the tie ends at the note
// of its pitch that starts where the tied note ends, not at the next note of its own voice (the
// held note was struck again and that later note not at all).
TEST(NiffImport, ATieEndsWhereItsNoteEndsInAnotherVoice) {
    ExportScore s(1, 1);
    StaffBuilder b = s.staff();
    stemBytes(b, b.columnWithStem(380, 0x00), 4, 0x00);  // voice 0 rests the first quarter
    const int held = b.columnWithStem(400, 0x15);
    stemBytes(b, held, 4, 0x15);
    b.record(held)[19] = 1;
    b.after(b.note(held, 131), store::kTypeTie);
    const int goesOn = b.columnWithStem(450, 0x19);
    stemBytes(b, goesOn, 4, 0x19);
    b.note(goesOn, 131);
    const int rest = b.columnWithStem(470, 0x00);
    stemBytes(b, rest, 4, 0x00);
    b.record(rest)[19] = 1;
    const int later = b.columnWithStem(500, 0x15);
    stemBytes(b, later, 4, 0x15);
    b.record(later)[19] = 1;
    b.note(later, 131);
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    auto in = importBytes(e.bytes);
    ASSERT_EQ(in->result, 1) << in->message;
    EXPECT_EQ(voiceAndTieBits(*in->doc.model), (std::vector<std::pair<int, int>>{{1, 0x80}, {0, 0x08}, {1, 0}}));
}

// Heads of one step in crowded columns: a tie starts at the head its chunk follows. The second
// stem of a column was found by the first one's place, and a following chord whose box came
// nearer took the ties of the next heads: each tie started and ended one note off (mma--bossa
// played notes a sixteenth early).
TEST(NiffImport, ATieStartsAtItsOwnHeadInACrowdedColumn) {
    ExportScore s(1, 1);
    StaffBuilder b = s.staff();
    int column = 0;
    const int upper = b.columnWithStem(400, 0x19, &column);
    stemBytes(b, upper, 4, 0x19);
    const int lower = b.after(b.note(upper, 131), store::kTypeStem);
    store::storeShortRect(b.record(lower) + 8, {396, 0, 404, 100});
    stemBytes(b, lower, 6, 0x25);
    b.record(lower)[19] = 1;
    b.after(b.note(b.after(b.note(lower, 131), store::kTypeTie), 129), store::kTypeTie);
    b.record(column)[16] = 2;
    const int next = b.columnWithStem(412, 0x25);
    stemBytes(b, next, 5, 0x25);
    b.record(next)[19] = 1;
    b.note(b.note(next, 131), 129);
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    ASSERT_EQ(only(staffLines(e.tree, 0), "tie").size(), 2u);
    auto in = importBytes(e.bytes);
    ASSERT_EQ(in->result, 1) << in->message;
    model::testing::selectStaff(*in->doc.model, 0, 0, 0, 0);
    const store::StaffBlockRef sb = in->doc.model->GetRowStaffBlock(0);
    std::vector<std::array<int, 3>> notes;  // voice, step byte and tie bits of every note, in record order
    int voice = -1, offset = 0;
    while (store::StepRecordInBlock(sb, offset)) {
        const std::uint8_t* r = sb.record(offset);
        const int type = store::RecordTypeIndexOfTag(store::loadTag(r));
        if (type == store::kTypeStem) voice = r[19] & 3;
        if (type == store::kTypeNote) {
            notes.push_back({voice, r[9], r[11] & 0x88});
            EXPECT_EQ(store::loadI16(r + 6), 0) << "no mark is left on a head";
        }
    }
    EXPECT_EQ(notes, (std::vector<std::array<int, 3>>{
                         {0, 131, 0}, {1, 131, 0x80}, {1, 129, 0x80}, {1, 131, 0x08}, {1, 129, 0x08}}));
}

// A file gives each head its step on its own staff. A chord's further heads far above the staff
// were placed by their point and taken for heads of the staff above, four octaves lower in
// playback (mma--frankie2 through NIFF lost 40 notes).
TEST(NiffImport, HeadsFarAboveTheStaffStayOnIt) {
    ExportScore s(1, 2);
    StaffBuilder b = s.staff(0, 1);
    const int stem = b.columnWithStem(400, 0x29);
    stemBytes(b, stem, 4, 0x29);
    b.note(b.note(stem, 160), 157);
    auto in = roundTrip(s, b);
    ASSERT_TRUE(in);
    std::vector<std::pair<int, int>> heads;  // step byte and staff bits
    for (const std::uint8_t* n : records(*in, 1, store::kTypeNote)) heads.emplace_back(n[9], n[10] & 0x30);
    EXPECT_EQ(heads, (std::vector<std::pair<int, int>>{{160, 0}, {157, 0}}));
}

// A grace note comes back before the note it leads to. Its stem was drawn beside a full-size head
// on the page; a grace-size head at that stem stood inside the main column, and the grace note
// was lost or followed the column and played after it (cm-halling-violin-piano).
TEST(NiffImport, AGraceNoteStaysBeforeItsNote) {
    ExportScore s;
    StaffBuilder b = s.staff();
    const int grace = b.at(396, store::kTypeGraceColumn);
    b.record(grace)[16] = 1;
    const int graceStem = b.after(grace, store::kTypeStem);
    store::storeShortRect(b.record(graceStem) + 8, {382, -70, 410, -9});
    stemBytes(b, graceStem, 4, 0x18);
    b.note(graceStem, 138);
    const int main = b.columnWithStem(404, 0x15);
    stemBytes(b, main, 5, 0x15);
    b.note(main, 136);
    auto in = roundTrip(s, b);
    ASSERT_TRUE(in);
    model::testing::selectStaff(*in->doc.model, 0, 0, 0, 0);
    const store::StaffBlockRef sb = in->doc.model->GetRowStaffBlock(0);
    std::string columns;
    for (int off = 0; store::StepRecordInBlock(sb, off);) {
        const store::TagWord t = store::loadTag(sb.record(off));
        if (t == store::tagWord("grcn")) columns += "g";
        else if (t == store::tagWord("vrte")) columns += "v";
    }
    EXPECT_EQ(columns, "gv");
}

// The tuplet records go in between a stem and its heads: the accidental read after a stem's first
// head was written into the tuplet record instead (its shown number became 0x83), and the head
// came back without it.
TEST(NiffImport, TheHeadsOfATupletKeepTheirAccidentals) {
    ExportScore s(1, 1);
    StaffBuilder b = s.staff();
    const std::vector<std::vector<std::pair<int, std::uint8_t>>> chords = {
        {{136, 0x80}, {134, 0}}, {{137, 0x20}}, {{136, 0x08}, {133, 0}}};
    std::uint16_t index = 0;
    int x = 400;
    for (const auto& heads : chords) {
        const int stem = b.columnWithStem(x += 50, 0x19);
        stemBytes(b, stem, 5, 0x19);
        const int group = b.groupRecord(stem, true, 7, 3, index++);
        b.record(group)[index == 1 ? 24 : 12] = 3;
        b.record(group)[index == 1 ? 25 : 13] = 2;
        int after = group;
        for (auto [step, accidental] : heads) b.record(after = b.note(after, step))[12] = accidental;
        b.record(stem)[18] = std::uint8_t(0x09 | heads.size() << 4);
    }
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    auto in = importBytes(e.bytes);
    ASSERT_EQ(in->result, 1) << in->message;
    std::vector<int> accidentals;
    for (const std::uint8_t* n : records(*in, 0, store::kTypeNote)) accidentals.push_back(n[12]);
    EXPECT_EQ(accidentals, (std::vector<int>{0x80, 0, 0x20, 0x08, 0}));
    std::vector<int> shown;
    for (const std::uint8_t* t : records(*in, 0, store::kTypeTuplet)) shown.push_back(t[24]);
    for (const std::uint8_t* t : records(*in, 0, store::kTypeTupletCont)) shown.push_back(t[12]);
    EXPECT_EQ(shown, (std::vector<int>{3, 3, 3}));
}

// Parentheses are a chunk of their own after the accidental they enclose: they go back on the head
// just read, a stem's first or a later one of its chord, and on no head of another accidental.
TEST(NiffImport, ParenthesesComeBackOnTheAccidentalTheyFollow) {
    ExportScore s(1, 1);
    StaffBuilder b = s.staff();
    const std::vector<std::vector<std::pair<int, std::uint8_t>>> chords = {
        {{136, 0x84}, {134, 0x20}}, {{137, 0x80}, {133, 0x0C}}, {{135, 0x34}}};
    int x = 300;
    for (const auto& heads : chords) {
        int after = b.columnWithStem(x += 100, std::uint8_t(0x08 | heads.size() << 4));
        for (auto [step, accidental] : heads) b.record(after = b.note(after, step))[12] = accidental;
    }
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    auto in = importBytes(e.bytes);
    ASSERT_EQ(in->result, 1) << in->message;
    std::vector<int> accidentals;
    for (const std::uint8_t* n : records(*in, 0, store::kTypeNote)) accidentals.push_back(n[12]);
    EXPECT_EQ(accidentals, (std::vector<int>{0x84, 0x20, 0x80, 0x0C, 0x34}));
}

// A file gives a rest's step at its centre (a half rest's at its bottom), the nearest step to it,
// while the store hangs a rest's glyph from its box top: the import put the top on the step, so
// each round trip moved a quarter rest down by half its height (a lower voice's rest then sat apart
// from its voice), and the export truncated the step, lifting a rest below the staff by a step.
TEST(NiffImport, RestsComeBackAtTheirHeight) {
    struct Case {
        const char* name;
        std::uint8_t code;
        double step;  // of the centre (a half rest: its bottom), in half spaces above the bottom line
        double tall;  // the box's height in spaces
    };
    const Case cases[] = {{"a quarter rest in the staff", 4, 4.2, 2.8},
                          {"an eighth rest below the staff", 5, -5.7, 2.0},
                          {"a sixteenth rest below the staff", 6, -9.8, 2.8},
                          {"a half rest above the staff", 3, 10.3, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportScore s;
        StaffBuilder b = s.staff();
        const int h = s.model().GetRowStaffBlock(0).staffHeight();
        const int y = int(std::lround(h - c.step * h / 8)), tall = int(std::lround(c.tall * h / 4));
        const int top = c.code == 3 ? y - tall : y - tall / 2;
        const int rest = b.columnWithStem(200, 0x00);
        stemBytes(b, rest, c.code, 0x00);
        store::storeShortRect(b.record(rest) + 8, {196, std::int16_t(top), 204, std::int16_t(top + tall)});
        b.record(b.barLine(600, 2))[22] = 0x81;
        auto restChunks = [](const Exported& e) {
            std::vector<std::string> out;
            for (const std::string& l : only(staffLines(e.tree, 0), "rest"))
                out.push_back(l.substr(l.find('['), l.find(']') - l.find('[') + 1));
            return out;
        };
        const Exported first = exportScore(s.model(), NiffVariant::Niff6b);
        ASSERT_TRUE(first.valid) << first.findings;
        ASSERT_EQ(restChunks(first).size(), 1u);
        char expected[8];
        std::snprintf(expected, sizeof expected, "[%02X %02X", c.code, std::uint8_t(std::lround(c.step)));
        EXPECT_EQ(restChunks(first)[0].substr(0, 6), expected) << "the nearest step";
        auto in = importBytes(first.bytes);
        ASSERT_EQ(in->result, 1) << in->message;
        const Exported again = exportScore(*in->doc.model, NiffVariant::Niff6b);
        EXPECT_EQ(restChunks(again), restChunks(first)) << "shape, step and time of the rest";
    }
}

// A triplet may begin or end on a rest (the file's tuplet chunk then follows the rest): the import
// read tuplet chunks only after a note, so the triplet was lost and its notes played straight.
TEST(NiffImport, TupletsBeginAndEndOnRests) {
    for (int restAt : {0, 2}) {
        SCOPED_TRACE("rest at " + std::to_string(restAt));
        ExportScore s;
        StaffBuilder b = s.staff();
        for (int i = 0; i < 3; ++i) {
            const bool rest = i == restAt;
            const int stem = b.columnWithStem(300 + 50 * i, rest ? 0x00 : 0x19);
            stemBytes(b, stem, 6, rest ? 0x00 : 0x19);
            const int group = b.groupRecord(stem, true, 7, 3, i);
            b.record(group)[i == 0 ? 24 : 12] = 3;
            b.record(group)[i == 0 ? 25 : 13] = 2;
            if (!rest) b.note(group, 130 + i);
        }
        auto in = roundTrip(s, b);
        ASSERT_TRUE(in);
        const auto starts = records(*in, 0, store::kTypeTuplet);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0][18], 3) << "stems of the triplet";
        EXPECT_EQ(records(*in, 0, store::kTypeTupletCont).size(), 2u);
    }
}

}  // namespace
}  // namespace niff_test

namespace niff_test {
namespace {

void setBox(StaffBuilder& b, int offset, store::ShortRect box) { store::storeShortRect(b.record(offset) + 8, box); }
void setCurve(StaffBuilder& b, int offset, std::uint16_t link, std::initializer_list<std::pair<int, int>> points) {
    store::storeU16(b.record(offset) + 16, link);
    int i = 0;
    for (auto [x, y] : points) {
        store::storeI16(b.record(offset) + 22 + 4 * i, std::int16_t(x));
        store::storeI16(b.record(offset) + 24 + 4 * i, std::int16_t(y));
        ++i;
    }
}

// 4/4 in a treble clef: four quarters, the first two tied, a slur over the last three, a
// glissando between the last two, ff, "Allegro" and a segno; a bar
// line; two halves under a crescendo hairpin with metronome marks of 96 and of 250 beats per
// minute over them, a trill line, an octave line, a pedal line of three nodes, a fingering, a
// down bow, a breath mark, a pedal-down sign, "rit." and "accel.".
void spannerStaff(StaffBuilder& b, model::ScoreModel& m) {
    b.clef(40, 1);
    const int time = b.at(100, store::kTypeTimeSig);
    b.record(time)[18] = 4;
    b.record(time)[19] = 4;
    for (int x : {200, 300, 400, 500}) {
        if (x == 300) {
            const int ff = b.at(250, store::kTypeDynamic);
            b.record(ff)[16] = 9;
            setBox(b, ff, {250, 120, 270, 140});
        }
        if (x == 400) {
            const int allegro = b.at(350, store::kTypeTempoWord);
            b.record(allegro)[16] = 5;
            setBox(b, allegro, {350, -50, 400, -30});
        }
        if (x == 300) setCurve(b, b.at(292, store::kTypeSlur), 7, {{300, 125}, {330, 145}, {470, 145}, {500, 125}});
        const int stem = b.columnWithStem(x, 0x18);
        stemBytes(b, stem, 4, 0x18);
        const int note = b.note(stem, x <= 300 ? 132 : 134);
        if (x >= 400) b.record(stem)[28] = x == 400 ? 0x80 : 0xC0;  // a glissando between the last two
        if (x == 200) setCurve(b, b.after(note, store::kTypeTie), 5, {{205, 115}, {230, 125}, {270, 125}, {295, 115}});
        if (x == 300) setCurve(b, b.after(note, store::kTypeTieCont), 5, {{205, 115}, {230, 125}, {270, 125}, {295, 115}});
        if (x == 500) setCurve(b, b.at(506, store::kTypeSlurCont), 7, {{300, 125}, {330, 145}, {470, 145}, {500, 125}});
    }
    const int segno = b.at(560, store::kTypeRepeatMark);
    b.record(segno)[16] = 6;
    setBox(b, segno, {560, -60, 580, -40});
    store::storeI16(b.record(segno) + 6, 10);
    b.barLine(600, 2);
    const int hairpin = b.at(690, store::kTypeHairpin);
    store::storeU16(b.record(hairpin) + 16, 9);
    setBox(b, hairpin, {690, 115, 860, 135});
    for (int x : {700, 850}) {
        if (x == 850) {
            const int fing = b.at(845, store::kTypeFingering);
            b.record(fing)[16] = 3;
            setBox(b, fing, {845, -30, 853, -18});
        }
        const int stem = b.columnWithStem(x, 0x18);
        stemBytes(b, stem, 3, 0x18);
        b.note(stem, 130);
        if (x == 700) {
            int bpm = 96;
            for (int at : {705, 760}) {
                const int mark = b.at(at, store::kTypeTempoMark);
                b.record(mark)[16] = 4;
                store::storeU16(b.record(mark) + 18, std::uint16_t(bpm));
                setBox(b, mark, {std::int16_t(at), -60, std::int16_t(at + 40), -40});
                bpm = 250;
            }
            const int bow = b.at(770, store::kTypeBowing);
            setBox(b, bow, {765, -30, 775, -20});
            const int breath = b.at(790, store::kTypeBreathMark);
            setBox(b, breath, {785, -20, 795, -10});
            const int pedal = b.at(800, store::kTypePedalMark);
            b.record(pedal)[16] = 1;
            setBox(b, pedal, {800, 130, 830, 150});
        }
    }
    const int trill = b.at(702, store::kTypeTrill);
    store::storeU16(b.record(trill) + 16, 13);
    b.record(trill)[18] = 1;
    setBox(b, trill, {700, -40, 900, -25});
    const int pedalLine = b.at(704, store::kTypePedalLine);  // valid until the next insertion
    store::storeU16(b.record(pedalLine) + 16, 12);
    store::storeU16(b.record(pedalLine) + 18, 3);
    b.record(pedalLine)[20] = 16;
    setBox(b, pedalLine, {704, 140, 900, 160});
    const int octave = b.at(706, store::kTypeOttava);
    store::storeU16(b.record(octave) + 16, 11);
    store::storeU16(b.record(octave) + 20, 4096);
    setBox(b, octave, {706, -90, 900, -70});
    const int trillEnd = b.at(855, store::kTypeTrillCont);
    store::storeU16(b.record(trillEnd) + 16, 13);
    setBox(b, trillEnd, {700, -40, 900, -25});
    const int octaveEnd = b.at(902, store::kTypeOttavaEnd);
    store::storeU16(b.record(octaveEnd) + 10, 11);
    int kind = 16;
    for (int type : {store::kTypeRitardando, store::kTypeAccelerando}) {
        const int word = b.at(type == store::kTypeRitardando ? 880 : 890, type);
        b.record(word)[20] = std::uint8_t(kind);
        setBox(b, word, {std::int16_t(type == store::kTypeRitardando ? 880 : 890), -40, 950, -30});
        kind = 4;
    }
    const int hairpinEnd = b.at(870, store::kTypeHairpinCont);
    store::storeU16(b.record(hairpinEnd) + 16, 9);
    setBox(b, hairpinEnd, {690, 115, 860, 135});
    b.barLine(1000, 3);
    // The pedal line's nodes last: their x offsets would read as boxes to the insertions by x.
    // Each goes right after the line's start, the last first.
    for (int x : {900, 780}) {
        int start = 0;
        const store::StaffBlockRef block = m.GetRowStaffBlock(0);
        for (int off = 0; store::StepRecordInBlock(block, off);)
            if (store::loadTag(block.record(off)) == store::tagWord("pedd")) start = off;
        const int node = b.after(start, store::kTypePedalLineEnd);
        store::storeU16(b.record(node) + 8, std::uint16_t(x - 704));
        store::storeU16(b.record(node) + 10, 12);
        b.record(node)[14] = 16;
    }
}

// The spanners and staff signs of a staff's export, in stream order: kind, fixed bytes (a tempo
// chunk's text in place of its string offset) and the node count and direction tags.
std::vector<std::string> spanners(const std::string& tree, int staff) {
    std::vector<std::string> out;
    for (const std::string& l : only(staffLines(tree, staff), "slur tie  glis hrpn tmpo pdlp octv fing artc rest ornm dynm rept")) {
        std::string s = kindAndFixed(l);
        if (l.rfind("tmpo", 0) == 0) {
            // The text, then the fixed bytes after the string offset (4 bytes in 6b, 2 in 6a).
            const std::string fixed = s.substr(6, s.size() - 7);
            const std::size_t offsetChars = fixed.size() == 29 ? 12 : 6;
            s = "tmpo " + l.substr(l.find(" str ") + 5, l.find(" [") - l.find(" str ") - 5) + " " + fixed.substr(offsetChars);
        }
        for (const char* tag : {" 28(", " 44("})
            if (const std::size_t at = l.find(tag); at != std::string::npos) s += l.substr(at, l.find(')', at) - at + 1);
        out.push_back(s);
    }
    return out;
}

int countOf(Imported& in, int type) { return int(records(in, 0, type).size()); }

// Slurs, ties, hairpins, metronome marks and the staff's signs come back in both layouts, on the
// same stems and with the same shapes; what has no place in a score (250 beats per minute) is
// dropped.
TEST(NiffImport, SpannersAndStaffSignsComeBack) {
    for (NiffVariant variant : {NiffVariant::Niff6b, NiffVariant::Niff6a}) {
        SCOPED_TRACE(variant == NiffVariant::Niff6b ? "6b" : "6a");
        ExportScore s(1, 1);
        StaffBuilder b = s.staff();
        spannerStaff(b, s.model());
        const Exported first = exportScore(s.model(), variant);
        ASSERT_TRUE(first.valid) << first.findings;
        auto in = importBytes(first.bytes);
        ASSERT_EQ(in->result, 1) << in->message;
        EXPECT_EQ(in->doc.model->GetContext()->tempo, s.model().GetContext()->tempo);
        const std::pair<int, int> kinds[] = {
            {store::kTypeSlur, 1},      {store::kTypeSlurCont, 1},    {store::kTypeTie, 1},
            {store::kTypeTieCont, 1},   {store::kTypeHairpin, 1},     {store::kTypeHairpinCont, 1},
            {store::kTypeTrill, 1},     {store::kTypeTrillCont, 1},   {store::kTypeOttava, 1},
            {store::kTypePedalLine, 1}, {store::kTypePedalLineEnd, 2}, {store::kTypePedalMark, 1},
            {store::kTypeFingering, 1}, {store::kTypeBowing, 1},      {store::kTypeBreathMark, 1},
            {store::kTypeRitardando, 1}, {store::kTypeAccelerando, 1}};
        for (auto [type, count] : kinds) EXPECT_EQ(countOf(*in, type), count) << "record type " << type;
        EXPECT_EQ(store::loadU16(records(*in, 0, store::kTypeOttava).at(0) + 20), 4096);
        EXPECT_EQ(records(*in, 0, store::kTypeAccelerando).at(0)[20], 4);
        const std::vector<const std::uint8_t*> marks = records(*in, 0, store::kTypeTempoMark);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(store::loadU16(marks[0] + 18), 96);
        // The slur keeps its curve; the hairpin its extent.
        const store::CurveRec slur(const_cast<std::uint8_t*>(records(*in, 0, store::kTypeSlur)[0]));
        EXPECT_NEAR(slur.pointX(0), 300, 2);
        EXPECT_NEAR(slur.pointY(0), 125, 2);
        EXPECT_NEAR(slur.pointX(3), 500, 2);
        EXPECT_NEAR(slur.pointY(1), 145, 2);
        const store::ShortRect hairpin = store::RecordView(const_cast<std::uint8_t*>(records(*in, 0, store::kTypeHairpin)[0])).box();
        EXPECT_EQ(hairpin.left, 690);
        EXPECT_EQ(hairpin.right, 860);
        std::vector<int> glissandos;
        for (const std::uint8_t* r : records(*in, 0, store::kTypeStem)) glissandos.push_back(r[28]);
        EXPECT_EQ(glissandos, (std::vector<int>{0, 0, 0x80, 0xC0, 0, 0}));
        // Signs stand where they stood: a dynamic and a tempo word on their point, a navigation
        // mark centred on it.
        const auto boxOf = [&](int type) {
            return store::RecordView(const_cast<std::uint8_t*>(records(*in, 0, type).at(0))).box();
        };
        EXPECT_EQ(boxOf(store::kTypeDynamic).left, 250);
        EXPECT_EQ(boxOf(store::kTypeDynamic).bottom, 140);
        EXPECT_EQ(boxOf(store::kTypeTempoWord).left, 350);
        EXPECT_EQ(boxOf(store::kTypeTempoWord).bottom, -30);
        EXPECT_EQ(boxOf(store::kTypeRepeatMark).left + store::loadI16(records(*in, 0, store::kTypeRepeatMark)[0] + 6), 570);
        EXPECT_EQ(boxOf(store::kTypeRepeatMark).top, -60);
        // Tied notes carry their marks.
        std::vector<int> tieBits;
        for (const std::uint8_t* n : records(*in, 0, store::kTypeNote)) tieBits.push_back(n[11]);
        EXPECT_NE(tieBits.at(0) & 0xF0, 0);
        EXPECT_NE(tieBits.at(1) & 0x0F, 0);

        const Exported again = exportScore(*in->doc.model, variant);
        ASSERT_TRUE(again.valid) << again.findings;
        // Signs are compared as a set: the export orders them by the slices they follow, and
        // the import lays the columns out anew.
        std::vector<std::string> expected = spanners(first.tree, 0);
        const auto fast = std::find_if(expected.begin(), expected.end(), [](const std::string& l) { return l.find("00 FA") != std::string::npos; });
        ASSERT_NE(fast, expected.end()) << "the mark of 250 is exported";
        expected.erase(fast);
        std::vector<std::string> got = spanners(again.tree, 0);
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
}  // namespace niff_test

namespace niff_test {
namespace {

// A spanner or sign that lacks what it needs is skipped alone; a trill opened without its width is
// closed by the later ornament of its id.
TEST(NiffImport, SpannersLackingTheirDataAreSkippedAlone) {
    ExportScore s(1, 1);
    StaffBuilder builder = s.staff();
    spannerStaff(builder, s.model());
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    const std::vector<std::uint8_t> good = e.bytes;
    const auto chunk = [&](const std::string& kind, std::size_t n = 0) { return findAll(good, kind).at(n).at; };
    // Renaming a tag to one the import does not read removes it.
    const auto drop = [&](std::vector<std::uint8_t>& b, std::size_t at, int tag) { b[tagAt(good, at, tag)] = 99; };
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        int type;
        int count;
    };
    const Case cases[] = {
        {"a fingering without its anchor", [&](auto& b) { drop(b, chunk("fing"), 3); }, store::kTypeFingering, 0},
        {"a breath mark without placement", [&](auto& b) { drop(b, chunk("rest"), 1); }, store::kTypeBreathMark, 0},
        {"a hairpin without its width", [&](auto& b) { drop(b, chunk("hrpn"), 48); }, store::kTypeHairpin, 0},
        {"an octave line of no octaves", [&](auto& b) { b[chunk("octv") + 8] = 0; }, store::kTypeOttava, 0},
        {"a slur whose end names another id",
         [&](auto& b) { putWord(b, tagAt(good, chunk("slur", 1), 18) + 2, 77); }, store::kTypeSlur, 0},
        {"a tie start without its node count", [&](auto& b) { drop(b, chunk("tie "), 28); }, store::kTypeTie, 0},
        {"a pedal line of one node",
         [&](auto& b) {
             drop(b, chunk("pdlp", 1), 18);
             drop(b, chunk("pdlp", 2), 18);
         },
         store::kTypePedalLine, 0},
        {"a metronome mark of 20 beats per minute",
         [&](auto& b) {
             // The 6b tempo chunk: string offset, beat unit, then beats per minute.
             for (const Found& f : findAll(good, "tmpo"))
                 if (b[f.at + 8 + 8] == 0 && b[f.at + 8 + 9] == 96) putWord(b, f.at + 8 + 8, 20);
         },
         store::kTypeTempoMark, 0},
        {"a trill line opened without its width", [&](auto& b) { drop(b, chunk("ornm"), 48); }, store::kTypeTrill, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> b = good;
        c.change(b);
        auto in = importBytes(b);
        ASSERT_EQ(in->result, 1) << in->message;
        EXPECT_EQ(countOf(*in, c.type), c.count);
        // Everything else still comes in.
        EXPECT_EQ(countOf(*in, store::kTypeColumn), 6);
        if (c.type != store::kTypeHairpin) {
            EXPECT_EQ(countOf(*in, store::kTypeHairpin), 1);
        }
    }
}

}  // namespace
}  // namespace niff_test

namespace niff_test {
namespace {

// A chord under an arpeggio in its column: the arpeggio record right after the column, the
// stem marked with `marks` (0x80 under it, 0x01 its first stem, 0x02 its last).
void arpeggioChord(StaffBuilder& b, int x, int staffFirst, int staffLast, std::uint8_t marks) {
    int column = 0;
    b.columnWithStem(x, 0x28, &column);
    const int arpeggio = b.after(column, store::kTypeArpeggio);
    store::storeU16(b.record(arpeggio) + 16, std::uint16_t(x));
    b.record(arpeggio)[18] = std::uint8_t(staffFirst);
    b.record(arpeggio)[19] = std::uint8_t(staffLast);
    const int stem = arpeggio + 24;
    stemBytes(b, stem, 4, 0x28);
    b.record(stem)[27] = marks;
    b.note(b.note(stem, 130), 134);
}

// An arpeggio of one staff comes back on its chord; one over two staves comes back as a joined
// pair, the upper half on the first stem and the lower half on the last.
TEST(NiffImport, ArpeggiosComeBackAndJoinAcrossStaves) {
    ExportScore s(1, 2);
    {
        StaffBuilder top = s.staff(0, 0);
        arpeggioChord(top, 200, 0, 0, 0x83);
        arpeggioChord(top, 400, 0, 1, 0x81);
    }
    {
        StaffBuilder bottom = s.staff(0, 1);
        arpeggioChord(bottom, 400, 0, 1, 0x82);
    }
    const Exported first = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(first.valid) << first.findings;
    ASSERT_EQ(only(staffLines(first.tree, 0), "arpg").size(), 3u) << "two for the chord, one for the joined start";
    auto in = importBytes(first.bytes);
    ASSERT_EQ(in->result, 1) << in->message;
    const std::vector<const std::uint8_t*> upper = records(*in, 0, store::kTypeArpeggio);
    const std::vector<const std::uint8_t*> lower = records(*in, 1, store::kTypeArpeggio);
    ASSERT_EQ(upper.size(), 2u);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(upper[0][18], 0);
    EXPECT_EQ(upper[0][19], 0);
    EXPECT_EQ(upper[1][18], 0);
    EXPECT_EQ(upper[1][19], 1);
    EXPECT_EQ(lower[0][18], 0);
    EXPECT_EQ(lower[0][19], 1);
    EXPECT_EQ(store::loadU16(upper[1] + 16), store::loadU16(lower[0] + 16));
    std::vector<int> marks;
    for (int staff : {0, 1})
        for (const std::uint8_t* r : records(*in, staff, store::kTypeStem)) marks.push_back(r[27]);
    EXPECT_EQ(marks, (std::vector<int>{0x83, 0x81, 0x82}));
    // Each half stands beside its chord.
    const store::ShortRect single = store::RecordView(const_cast<std::uint8_t*>(records(*in, 0, store::kTypeArpeggio)[0])).box();
    const store::ShortRect chord = store::RecordView(const_cast<std::uint8_t*>(records(*in, 0, store::kTypeColumn)[0])).box();
    EXPECT_LT(single.right, chord.left);
    EXPECT_GT(single.bottom, single.top);

    const Exported again = exportScore(*in->doc.model, NiffVariant::Niff6b);
    ASSERT_TRUE(again.valid) << again.findings;
    for (int staff : {0, 1}) {
        SCOPED_TRACE(staff);
        std::vector<std::string> was, now;
        for (const std::string& l : only(staffLines(first.tree, staff), "arpg")) was.push_back(kindAndFixed(l));
        for (const std::string& l : only(staffLines(again.tree, staff), "arpg")) now.push_back(kindAndFixed(l));
        EXPECT_EQ(now, was);
    }
}

}  // namespace
}  // namespace niff_test

namespace niff_test {
namespace {

// The last note of a voice in its system ties over the break even where another voice holds the
// pitch later in the staff: that note was tied instead and the next system's note struck anew
// (openttd--5432gone through NIFF).
TEST(NiffImport, AVoicesLastTieCrossesTheSystemBreak) {
    ExportScore s(2, 1);
    StaffBuilder first = s.staff(0, 0);
    const int held = first.columnWithStem(200, 0x15);
    stemBytes(first, held, 3, 0x15);
    first.record(held)[19] = 1;
    const int tie = first.after(first.note(held, 132), store::kTypeTie);
    store::storeU16(first.record(tie) + 16, 5);
    first.record(tie)[18] = 1;
    const int other = first.columnWithStem(400, 0x19);
    stemBytes(first, other, 5, 0x19);
    first.note(other, 132);
    StaffBuilder second = s.staff(1, 0);
    const int next = second.columnWithStem(200, 0x15);
    stemBytes(second, next, 3, 0x15);
    second.record(next)[19] = 1;
    const int end = second.after(second.note(next, 132), store::kTypeTieCont);
    store::storeU16(second.record(end) + 16, 5);
    second.record(end)[18] = 1;
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    auto in = importBytes(e.bytes);
    ASSERT_EQ(in->result, 1) << in->message;
    std::vector<int> tieBits;  // of every note, system by system
    for (int system = 0; system < 2; ++system) {
        model::testing::selectStaff(*in->doc.model, 0, 0, system, 0);
        const store::StaffBlockRef b = in->doc.model->GetRowStaffBlock(0);
        for (int off = 0; store::StepRecordInBlock(b, off);)
            if (store::loadTag(b.record(off)) == store::tagWord("not~")) tieBits.push_back(b.record(off)[11] & 0x88);
    }
    EXPECT_EQ(tieBits, (std::vector<int>{0x80, 0, 0x08}));
}

// A note tied to its enharmonic respelling (D sharp held into a chord that strikes D natural,
// where it is written E flat): the tie ends at the head the file closes it at. Ended at the head
// of its own step, the struck D played as the held note and the E flat was struck anew
// (mma--after through NIFF).
TEST(NiffImport, ATieEndsAtTheHeadTheFileClosesItAt) {
    ExportScore s(1, 1);
    StaffBuilder b = s.staff();
    // A quarter at x whose head of `step` and `accidental` carries one end of tie link 5.
    const auto tiedQuarter = [&](int x, int step, std::uint8_t accidental, int tieType) {
        const int stem = b.columnWithStem(x, 0x18);
        stemBytes(b, stem, 4, 0x18);
        const int head = b.note(stem, step);
        b.record(head)[12] = accidental;
        const int tie = b.after(head, tieType);
        store::storeU16(b.record(tie) + 16, 5);
        b.record(tie)[18] = 1;
        return tie;
    };
    tiedQuarter(200, 127, store::NoteRec::kSharp, store::kTypeTie);
    const int end = tiedQuarter(400, 128, store::NoteRec::kFlat, store::kTypeTieCont);
    b.record(b.note(end, 127))[12] = store::NoteRec::kNatural;
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    auto in = importBytes(e.bytes);
    ASSERT_EQ(in->result, 1) << in->message;
    model::testing::selectStaff(*in->doc.model, 0, 0, 0, 0);
    const store::StaffBlockRef sb = in->doc.model->GetRowStaffBlock(0);
    std::vector<std::array<int, 3>> notes;  // step byte, accidental and tie bits of every note
    for (int off = 0; store::StepRecordInBlock(sb, off);)
        if (store::loadTag(sb.record(off)) == store::tagWord("not~"))
            notes.push_back({sb.record(off)[9], sb.record(off)[12], sb.record(off)[11] & 0x88});
    EXPECT_EQ(notes, (std::vector<std::array<int, 3>>{{127, store::NoteRec::kSharp, 0x80},
                                                      {128, store::NoteRec::kFlat, 0x08},
                                                      {127, store::NoteRec::kNatural, 0}}));
}

// A tie across a system break comes back as a begin that runs on to the staff's end and an end
// in the next system's opening measure, one link between them; exported again it is the same
// four chunks of one id.
TEST(NiffImport, ATieAcrossASystemBreakComesBack) {
    ExportScore s(2, 1);
    StaffBuilder first = s.staff(0, 0);
    const int stem = first.columnWithStem(200, 0x18);
    stemBytes(first, stem, 4, 0x18);
    const int note = first.note(stem, 132);
    const int tie = first.after(note, store::kTypeTie);
    store::storeU16(first.record(tie) + 16, 5);
    first.record(tie)[18] = 1;
    StaffBuilder second = s.staff(1, 0);
    const int stem2 = second.columnWithStem(200, 0x18);
    stemBytes(second, stem2, 4, 0x18);
    const int note2 = second.note(stem2, 132);
    const int end = second.after(note2, store::kTypeTieCont);
    store::storeU16(second.record(end) + 16, 5);
    second.record(end)[18] = 1;
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    auto in = importBytes(e.bytes);
    ASSERT_EQ(in->result, 1) << in->message;
    model::ScoreModel& m = *in->doc.model;
    model::testing::selectStaff(m, 0, 0, 0, 0);
    store::StaffBlockRef a = m.GetRowStaffBlock(0);
    std::vector<int> begins;
    for (int off = 0; store::StepRecordInBlock(a, off);)
        if (store::loadTag(a.record(off)) == store::tagWord("tieb")) begins.push_back(off);
    ASSERT_EQ(begins.size(), 1u);
    const std::uint16_t link = store::CurveRec(a.record(begins[0])).linkId();
    EXPECT_TRUE(store::CurveRec(a.record(begins[0])).crossesSystem());
    model::testing::selectStaff(m, 0, 0, 1, 0);
    store::StaffBlockRef z = m.GetRowStaffBlock(0);
    std::vector<int> ends;
    for (int off = 0; store::StepRecordInBlock(z, off);)
        if (store::loadTag(z.record(off)) == store::tagWord("tie-")) ends.push_back(off);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(store::CurveRec(z.record(ends[0])).linkId(), link);

    const Exported again = exportScore(m, NiffVariant::Niff6b);
    ASSERT_TRUE(again.valid) << again.findings;
    std::vector<std::string> ties = only(staffLines(again.tree, 0), "tie");
    for (const std::string& l : only(staffLines(again.tree, 1), "tie")) ties.push_back(l);
    ASSERT_EQ(ties.size(), 4u);
    EXPECT_NE(ties[0].find(" 28(00 04)"), std::string::npos) << ties[0];
}

}  // namespace
}  // namespace niff_test
