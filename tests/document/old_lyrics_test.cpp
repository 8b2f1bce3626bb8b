// A file of a version before 295 with lyrics, opened through the document: the reader moves the
// hyphens onto the syllable before them, the relink empties the extender notes back to the last
// syllable and aligns the first note's syllables left, and the score saves in the current version
// with those codes and reads back unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/auto_save.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "model/column_cursor.h"
#include "model/score_model.h"
#include "model/score_text.h"
#include "model/text_layout.h"
#include "enf_test_scores.h"
#include "old_enf_files.h"
#include "platform/temp_files.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace document {
namespace {

namespace fs = std::filesystem;
using namespace enf::testing;

// Line 0 of every column's lyric as "text/style" (style in hex), "-" for none.
std::vector<std::string> lyricsOf(CEMFDoc& doc) {
    model::ScoreModel& m = *doc.scoreModel();
    m.SelectRowPart(0, 0);
    m.SelectRowPage(0, 0);
    m.SelectRowSystem(0, 0);
    m.SelectRowStaff(0, 0);
    std::vector<std::string> out;
    for (int column : model::StaffLyricColumns(m, 0)) {
        const char* stored = model::CColumnCursor(&m, 0, column).GetColumnText();
        if (!stored) {
            out.push_back("-");
            continue;
        }
        const model::CScoreText t(stored);
        char style[8];
        std::snprintf(style, sizeof style, "%02X", t.GetLineStyle(0));
        out.push_back(t.GetLine(0) + "/" + style);
    }
    return out;
}

TEST(OldLyrics, AFileOf294ReadsAndSavesWithRelinkedCodes) {
    testing_support::FakeServices services;
    ScopedDocumentHooks hooks;
    const fs::path dir = testing_support::testTempDir();
    setAutoSaveDir(dir / "backups");
    platform::setPrivateTempDir(dir / "tmp");
    struct Reset {
        ~Reset() {
            setAutoSaveDir({});
            platform::setPrivateTempDir({});
        }
    } reset;

    // "to -ge ther" with the hyphen on the syllable after it, two extender notes (the second still
    // holding characters) and a last word.
    std::vector<int> keys;
    OldFile file;
    file.version = 294;
    file.strings = stringEntries({{"\x04\x0D" "to", 0},
                                  {"\x04\x0E" "ge", 0},
                                  {"\x04\x0D" "ther", 0},
                                  {"\x04\x0F", 0},
                                  {"\x04\x0F" "oo", 0},
                                  {"\x04\x0D" "end", 0}},
                                 keys);
    for (int key : keys) file.records.push_back(oldRecord(294, "vrte", 24, {0, 0, 0, 0, 0, 0, 0, std::uint8_t(key)}));
    putFile(dir / "old.enf", buildOldFile(file));

    const std::vector<std::string> relinked = {"to/1E", "ge/0D", "ther/0D", "/0F", "/0F", "end/0D"};
    CEMFDoc doc;
    ASSERT_TRUE(doc.onOpenDocument(QString::fromStdString((dir / "old.enf").string())));
    EXPECT_EQ(doc.scoreModel()->m_wFileVersion, 294);
    EXPECT_EQ(lyricsOf(doc), relinked);

    ASSERT_TRUE(doc.doSave(QString::fromStdString((dir / "new.enf").string()), true));
    CEMFDoc again;
    ASSERT_TRUE(again.onOpenDocument(QString::fromStdString((dir / "new.enf").string())));
    EXPECT_EQ(again.scoreModel()->m_wFileVersion, 299);
    EXPECT_EQ(lyricsOf(again), relinked);
    EXPECT_TRUE(services.boxes.shown.empty());
}

}  // namespace
}  // namespace document
