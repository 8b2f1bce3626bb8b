// The ScoreModel's own ENF methods: what they take from and give to the model and its document,
// and that a file they refuse leaves the model's score as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/enf/enf_document_hooks.h"
#include "enf_test_scores.h"
#include "model/score_model.h"
#include "old_enf_files.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace document::enf {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A document that keeps drum sections per model and counts what the reader asks of it.
class RecordingDocument : public EnfDocumentHooks {
public:
    // One list serves whatever model asks, as the model argument is ignored. That is enough here
    // because each fixture pairs one document with one model.
    std::vector<DrumSection> sections;
    int relinked = 0;
    int curves = 0;
    std::vector<DrumSection> DrumSections(model::ScoreModel&) override { return sections; }
    void SetDrumSections(model::ScoreModel&, const std::vector<DrumSection>& s) override { sections = s; }
    // Row 3 is expected on every call. The count tells how many times the reader asked for a
    // relink, which is once per staff in the older file below.
    void RelinkLyricSyllables(model::ScoreModel&, int row) override {
        EXPECT_EQ(row, 3);
        ++relinked;
    }
    // The control points are simply put on the end points, so the reader gets defined values and
    // the tests need only count the calls.
    void ComputeCurvePoints(int x0, int y0, int x3, int y3, bool, int c1[2], int c2[2], bool) override {
        ++curves;
        c1[0] = x0, c1[1] = y0, c2[0] = x3, c2[1] = y3;
    }
};

// The order of the members matters: the document must exist before previousHooks installs it, and
// the model comes last. The destructor body runs before any member is destroyed, so the earlier
// hooks are back while the document still lives. Nested fixtures unwind in reverse order.
struct ModelFixture {
    testing_support::FakeServices services;
    RecordingDocument document;
    EnfDocumentHooks* previousHooks = installEnfDocumentHooks(&document);
    TestScore score;
    model::ScoreModel model{score.header, score.ctx};
    ~ModelFixture() { installEnfDocumentHooks(previousHooks); }

    std::vector<std::uint8_t> saved(const fs::path& path) {
        EXPECT_EQ(model.WriteEnf(path), 1);
        return fileBytes(path);
    }
};

TEST(ScoreModelEnf, SavedScoreOpensInAnotherModelAndSavesTheSameBytes) {
    const fs::path dir = testing_support::testTempDir();
    const fs::path first = dir / "first.enf", second = dir / "second.enf";
    ModelFixture a;
    buildRichScore(*a.score.ctx, 3);
    const EnfSideTables side = richSideTables();
    a.model.m_TextStyles = side.textStyles;
    a.document.sections = side.drumSections;
    // Saved before the second fixture exists. From then on the installed hooks are those of b, and
    // a save from a would take its drum sections from b's document.
    const std::vector<std::uint8_t> bytes = a.saved(first);

    ModelFixture b;
    ASSERT_EQ(b.model.ReadEnf(first), 1);
    EXPECT_TRUE(b.services.boxes.shown.empty());
    EXPECT_EQ(b.model.m_wFileVersion, 299);
    EXPECT_EQ(b.model.m_TextStyles, side.textStyles);
    EXPECT_EQ(b.document.sections, side.drumSections);
    EXPECT_EQ(b.document.relinked, 0);
    EXPECT_EQ(b.model.GetContext(), store::CurrentScoreContext(b.score.header));
    // The same bytes are read once more without a model, to get the largest link id independently.
    // If it were 7, the model would have to hand out 8 next.
    TestScore direct;
    const EnfReadResult read = readEnf(bytes, *direct.ctx, {});
    ASSERT_TRUE(read);
    EXPECT_GT(read.largestLinkId, 0);
    EXPECT_EQ(b.model.m_wNextLineId, read.largestLinkId + 1);
    EXPECT_EQ(b.saved(second), bytes);
}

// A file the model refuses tells the user and changes nothing: the score saves as before.
TEST(ScoreModelEnf, ARefusedFileLeavesTheScoreAsItWas) {
    OldFile corrupt;
    corrupt.systemCount = 37;
    OldFile badVersion;
    badVersion.version = 300;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;  // empty: no file
        QString message;
    } cases[] = {
        {"missing", {}, "Cannot open the file"},
        {"corrupt", buildOldFile(corrupt), "File corrupted"},
        {"version", buildOldFile(badVersion), "Incorrect file version"},
    };
    const fs::path dir = testing_support::testTempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f;
        buildRichScore(*f.score.ctx, 4);
        f.model.m_wFileVersion = 299;
        const fs::path path = dir / "refused.enf";
        // The missing case needs a path with no file, and all cases share this one path.
        fs::remove(path);
        if (!c.bytes.empty()) putFile(path, c.bytes);
        // This save succeeds and shows no message, so the single box counted below comes from the
        // refused read. The context pointer is kept too, to show that the model still holds the
        // same score object and not an equal copy.
        const std::vector<std::uint8_t> before = f.saved(dir / "before.enf");
        const store::ScoreContext* ctx = f.model.GetContext();

        EXPECT_EQ(f.model.ReadEnf(path), 0);
        ASSERT_EQ(f.services.boxes.shown.size(), 1u);
        EXPECT_TRUE(f.services.boxes.shown[0].text.startsWith(c.message)) << f.services.boxes.shown[0].text.toStdString();
        EXPECT_EQ(f.model.GetContext(), ctx);
        EXPECT_EQ(f.model.m_wFileVersion, 299);
        EXPECT_EQ(f.saved(dir / "after.enf"), before);
    }
}

// Files before 295 have their lyric syllables relinked, staff by staff; curves before 266 get
// their control points from the document's geometry.
TEST(ScoreModelEnf, OlderFilesAskTheDocumentForTheirFixUps) {
    // 294 is the last version below the limit of 295, and three staves must give three relink
    // calls.
    OldFile lyrics;
    lyrics.version = 294;
    lyrics.staffCount = 3;
    OldFile curves;
    curves.version = 265;
    const std::vector<std::uint8_t> slur(23, 0);  // link, style, two point pairs, words 38 and 40
    curves.records = {oldRecord(265, "slur", 42, slur), oldRecord(265, "tieb", 42, slur)};
    const fs::path path = testing_support::testTempDir() / "old.enf";

    ModelFixture f;
    putFile(path, buildOldFile(lyrics));
    ASSERT_EQ(f.model.ReadEnf(path), 1);
    // Checked before the second file is read: its version 265 is also below 295, so that read
    // could add to this count.
    EXPECT_EQ(f.document.relinked, 3);
    EXPECT_EQ(f.model.m_wFileVersion, 294);

    putFile(path, buildOldFile(curves));
    ASSERT_EQ(f.model.ReadEnf(path), 1);
    // One call for each of the two curve records, the slur and the tie.
    EXPECT_EQ(f.document.curves, 2);
}

TEST(ScoreModelEnf, CheckEnfVersionAcceptsTheReadableVersions) {
    // The pairs show that acceptance is not one simple range: 276 passes and 277 does not, yet 299
    // passes again and 300 does not. The first pair gives the list its element type.
    for (const auto& [version, accepted] : {std::pair{264, 1}, {266, 0}, {276, 1}, {277, 0}, {299, 1}, {300, 0}}) {
        SCOPED_TRACE(version);
        ModelFixture f;
        f.model.m_wFileVersion = std::uint16_t(version);
        EXPECT_EQ(f.model.CheckEnfVersion(), accepted);
        ASSERT_EQ(f.services.boxes.shown.size(), accepted ? 0u : 1u);
        if (!accepted) {
            EXPECT_EQ(f.services.boxes.shown[0].text, "Incorrect file version");
        }
    }
}

// A save that cannot be made names the file and the reason.
TEST(ScoreModelEnf, AFailedSaveNamesTheFile) {
    ModelFixture f;
    buildRichScore(*f.score.ctx, 2);
    // The parent folder does not exist, so the file cannot be created.
    const fs::path path = testing_support::testTempDir() / "no such folder" / "score.enf";
    EXPECT_EQ(f.model.WriteEnf(path), 0);
    ASSERT_EQ(f.services.boxes.shown.size(), 1u);
    // Only the beginning is compared, up to the end of the path; the text after it is left open.
    EXPECT_TRUE(f.services.boxes.shown[0].text.startsWith("Cannot save the file \"" + QString::fromStdString(path.string())))
        << f.services.boxes.shown[0].text.toStdString();
    EXPECT_EQ(f.services.boxes.shown[0].icon, platform::MessageIcon::Error);
}

}  // namespace
}  // namespace document::enf
