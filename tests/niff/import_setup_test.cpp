// The setup section of exported files read back into a score: instruments, title, composer and
// text styles come back as they were written.
#include <gtest/gtest.h>

#include <cstring>

#include "export_fixture.h"
#include "model/part_table.h"
#include "niff/niff_import_setup.h"
#include "niff/niff_parser.h"
#include "store/score_header.h"

namespace niff_test {
namespace {

using niff::NiffVariant;

// For each of the two NIFF variants, exports a fresh score, parses the bytes and imports them into
// the very score they came from, so originals and imported copies can be compared side by side.
// The parts import runs first and also restores title and composer; the fonts import then runs
// twice, with the style table full and then empty.
TEST(NiffImportSetup, PartsTitleComposerAndFontsComeBack) {
    for (NiffVariant variant : {NiffVariant::Niff6a, NiffVariant::Niff6b}) {
        SCOPED_TRACE(variant == NiffVariant::Niff6a ? "6a" : "6b");
        ExportScore s;
        model::ScoreModel& m = s.model();
        store::ScoreContext& ctx = *m.GetContext();
        std::strcpy(ctx.title, "Sonata in a long title");
        std::strcpy(ctx.composer, "A. Composer");
        const model::PartTable parts = m.GetPartTable();
        parts.entry(0).setTransposition(-3);
        const int before = parts.size();
        const Exported e = exportScore(m, variant);
        ASSERT_TRUE(e.valid) << e.findings;

        niff::CNiffParser p;
        ASSERT_EQ(p.LoadNiffBytes(e.bytes), 0);
        // Cleared after the export, so the later title and composer checks can pass only on text
        // the import wrote.
        std::memset(ctx.title, 0, sizeof ctx.title);
        std::memset(ctx.composer, 0, sizeof ctx.composer);
        // A copy, because the model's own table is emptied further down while these styles are
        // still needed for comparison.
        const model::CTextStyleTable written = m.m_TextStyles;

        ASSERT_TRUE(niff::ImportNiffParts(p, m));
        // Imported parts are appended behind the existing ones: with 2 parts before, part 0 is
        // compared with part 2 and part 1 with part 3.
        ASSERT_EQ(parts.size(), 2 * before);
        for (int i = 0; i < before; ++i) {
            // Names are expected back cut to 25 characters, short names to 11; shorter ones return
            // whole.
            EXPECT_EQ(parts.GetLongName(before + i), parts.GetLongName(i).substr(0, 25)) << i;
            EXPECT_EQ(parts.GetShortName(before + i), parts.GetShortName(i).substr(0, 11)) << i;
            EXPECT_EQ(parts.entry(before + i).transposition(), parts.entry(i).transposition()) << i;
        }
        EXPECT_EQ(m.GetTitle(), "Sonata in a long title");
        EXPECT_EQ(m.GetComposer(), "A. Composer");

        // The score's own styles are found again; a score without styles gets them anew.
        std::vector<int> same = niff::ImportNiffFonts(p, m);
        ASSERT_EQ(int(same.size()), written.GetSize());
        EXPECT_EQ(m.m_TextStyles.GetSize(), written.GetSize());
        m.m_TextStyles.RemoveAll();
        const std::vector<int> fresh = niff::ImportNiffFonts(p, m);
        ASSERT_EQ(fresh.size(), same.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            // The two index lists refer to different tables: same[i] to the saved copy, fresh[i]
            // to the refilled one.
            const model::TextStyle& a = written.GetAt(same[i]);
            const model::TextStyle& b = m.m_TextStyles.GetAt(fresh[i]);
            EXPECT_EQ(b.height(), a.height()) << i;
            EXPECT_EQ(b.faceName(), a.faceName()) << i;
            EXPECT_EQ(b.italic(), a.italic()) << i;
            // Only bold or not bold has to survive, so weights 300 and 400 would count as equal.
            EXPECT_EQ(b.weight() == 700, a.weight() == 700) << i;
        }
    }
}

}  // namespace
}  // namespace niff_test
