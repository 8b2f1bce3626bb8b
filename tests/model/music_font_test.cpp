#include "model/music_font.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include "engine_fixture.h"
#include "model/font_tables.h"
#include "model/glyph_tables.h"
#include "model/music_glyphs.h"
#include "platform/app_settings.h"
#include "platform/byte_cursor.h"
#include "platform/strings.h"
#include "support/golden.h"

namespace model {
namespace {

// A CFF table with the given glyph names after ".notdef": a header, the Name, Top DICT, String and
// Global Subr INDEXes, the charset (format 0 or one range of format 1) and the CharStrings INDEX.
std::vector<std::uint8_t> makeCff(const std::vector<std::string>& names, int charsetFormat) {
    auto index = [](const std::vector<std::string>& items) {
        platform::ByteWriter w;
        w.u16be(std::uint16_t(items.size()));
        if (items.empty()) return w.take();
        w.u8(2);
        std::uint16_t offset = 1;
        w.u16be(offset);
        for (const auto& s : items) w.u16be(offset = std::uint16_t(offset + s.size()));
        for (const auto& s : items) w.text(s);
        return w.take();
    };
    const auto nameIndex = index({"Test"});
    const auto stringIndex = index(names);
    const auto globalSubrs = index({});
    std::vector<std::string> charStrings(names.size() + 1, std::string(1, '\x0e'));  // endchar
    const auto charStringIndex = index(charStrings);
    platform::ByteWriter charset;
    charset.u8(std::uint8_t(charsetFormat));
    if (charsetFormat == 0) {
        for (std::size_t i = 0; i < names.size(); ++i) charset.u16be(std::uint16_t(391 + i));
    } else {
        charset.u16be(391);
        charset.u8(std::uint8_t(names.size() - 1));
    }
    // Top DICT: charset and CharStrings offsets as 5-byte integers (operator 29).
    const std::size_t topDictSize = 12;
    const std::size_t topIndexSize = 2 + 1 + 2 * 2 + topDictSize;
    const std::size_t charsetAt = 4 + nameIndex.size() + topIndexSize + stringIndex.size() + globalSubrs.size();
    const std::size_t charStringsAt = charsetAt + charset.size();
    platform::ByteWriter top;
    top.u8(29);
    top.u32be(std::uint32_t(charsetAt));
    top.u8(15);
    top.u8(29);
    top.u32be(std::uint32_t(charStringsAt));
    top.u8(17);
    platform::ByteWriter out;
    out.u8(1);
    out.u8(0);
    out.u8(4);
    out.u8(2);
    out.bytes(nameIndex);
    out.u16be(1);
    out.u8(2);
    out.u16be(1);
    out.u16be(std::uint16_t(1 + top.size()));
    out.bytes(top.data());
    out.bytes(stringIndex);
    out.bytes(globalSubrs);
    out.bytes(charset.data());
    out.bytes(charStringIndex);
    return out.take();
}

TEST(FontTables, CffCharsetsNameEveryGlyph) {
    const std::vector<std::string> names = {"noteheads.s2", "clefs.G", "scripts.trill"};
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        const auto cff = makeCff(names, format);
        EXPECT_EQ(ReadCffGlyphNames(cff),
                  (std::vector<std::string>{".notdef", "noteheads.s2", "clefs.G", "scripts.trill"}));
    }
}

TEST(FontTables, DamagedTablesFailWithAReason) {
    const auto good = makeCff({"noteheads.s2", "clefs.G"}, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated in the String INDEX", {good.begin(), good.begin() + 40}});
    cases.push_back({"truncated in the charset", {good.begin(), good.end() - 17}});
    auto badOffsetSize = good;
    badOffsetSize[4 + 2] = 9;  // the Name INDEX's offset size
    cases.push_back({"offset size 9", badOffsetSize});
    cases.push_back({"empty", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ReadCffGlyphNames(c.bytes), platform::FormatError);
    }
}

TEST(FontTables, PostNamesMixStandardAndCustomNames) {
    platform::ByteWriter w;
    w.u32be(0x00020000);
    w.zeros(28);
    w.u16be(3);
    w.u16be(0);    // .notdef
    w.u16be(19);   // zero
    w.u16be(258);  // the first custom name
    w.u8(5);
    w.text("brace");
    EXPECT_EQ(ReadPostGlyphNames(w.data()), (std::vector<std::string>{".notdef", "zero", "brace"}));

    auto bad = w.take();
    bad[36] = 0x02;  // name index 0x0202, past the one custom name
    EXPECT_THROW(ReadPostGlyphNames(bad), platform::FormatError);
}

// A face found nowhere, or a file of the configured name that holds another face, is no music font.
TEST(MusicFontCheck, AFaceFoundNowhereIsReportedMissing) {
    const QString liberation = QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf");
    if (!QFileInfo(liberation).isFile()) GTEST_SKIP() << "the Liberation fonts are not installed";
    const QString folder = QString::fromStdString(testing_support::testTempDir().string());
    const QString copy = QDir(folder).filePath(QStringLiteral("other-face.ttf"));
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(liberation, copy));

    MusicFont font;
    MusicFontStatus status = LoadMusicFont(font, QStringLiteral("Emmentaler-99"), QStringLiteral("other-face.ttf"),
                                           {QStringLiteral("/nonexistent"), folder});
    EXPECT_FALSE(status.available);
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(font.isLoaded());
    EXPECT_TRUE(status.path.isEmpty());
    EXPECT_EQ(status.missingGlyphs.size(), qsizetype(MusicGlyphNames().size()));

    // The file asked for its own face loads, yet is neither the pinned version nor a music font.
    status = LoadMusicFont(font, QStringLiteral("Liberation Serif"), QStringLiteral("other-face.ttf"), {folder});
    if (!status.available) GTEST_SKIP() << "this copy of the face carries no glyph names";
    EXPECT_EQ(status.path, copy);
    EXPECT_NE(status.version, MusicFont::kPinnedVersion);
    EXPECT_FALSE(status.missingGlyphs.isEmpty());
    EXPECT_FALSE(status.ok());
}

// Registering a font file empties every font cache, so start-up registers the music font before
// any text is drawn; the check that follows must then find it registered and not register it again.
TEST(MusicFontCheck, AFileRegisteredBeforeTheCheckIsNotRegisteredAgain) {
    int changes = 0;
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [&changes] { ++changes; });
    const QStringList folders = testing::musicFontFolders();
    RegisterConfiguredMusicFontFile(folders);
    const int beforeCheck = changes;
    const MusicFontStatus status = CheckConfiguredMusicFont(folders);
    if (!status.available) GTEST_SKIP() << "the music font package is not installed";
    EXPECT_FALSE(status.path.isEmpty());
    EXPECT_EQ(changes, beforeCheck);
    const int afterCheck = changes;

    // A file not yet registered does change the database, so the count above would have seen it.
    const QString liberation = QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf");
    if (!QFileInfo(liberation).isFile()) GTEST_SKIP() << "the Liberation fonts are not installed";
    const QString copy = QDir(QString::fromStdString(testing_support::testTempDir().string()))
                             .filePath(QStringLiteral("registered-once.ttf"));
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(liberation, copy));
    ASSERT_GE(QFontDatabase::addApplicationFont(copy), 0);
    EXPECT_GT(changes, afterCheck);
}

class InstalledMusicFont : public ::testing::Test {
protected:
    void SetUp() override {
        m_status = CheckConfiguredMusicFont(testing::musicFontFolders());
        if (!m_status.available) GTEST_SKIP() << "the music font package is not installed";
    }
    MusicFontStatus m_status;
};

// The glyph map is made for one version of the font: every name it draws with is in the font.
TEST_F(InstalledMusicFont, IsThePinnedVersionWithEveryMappedGlyph) {
    EXPECT_EQ(m_status.version, MusicFont::kPinnedVersion);
    EXPECT_TRUE(m_status.missingGlyphs.isEmpty()) << m_status.missingGlyphs.join(", ").toStdString();
    EXPECT_TRUE(m_status.ok());
    EXPECT_EQ(platform::MusicFontFaceName(), platform::loadQString(46002));
    EXPECT_TRUE(QFontDatabase::hasFamily(platform::MusicFontFaceName()));
}

// Every code the drawing uses has an outline; each drawn glyph is about as high as the glyph table
// says, so layout (which uses the table) and drawing agree.
TEST_F(InstalledMusicFont, GlyphHeightsFollowTheGlyphTable) {
    const MusicFont& font = ConfiguredMusicFont();
    for (int code = 0; code < kFontGlyphCount; ++code) {
        SCOPED_TRACE(code);
        const QPainterPath& path = font.glyphPath(code);
        const bool drawn = MusicGlyphRecipeOf(code).shape != GlyphShape::None;
        EXPECT_EQ(path.isEmpty(), !drawn);
        // The arpeggio element is repeated by its own height wherever it is drawn.
        if (!drawn || GetGlyphTableHeight(code) == 0 || code == 128) continue;
        const double height = path.boundingRect().height() * 100;
        EXPECT_NEAR(height, GetGlyphTableHeight(code), GetGlyphTableHeight(code) * 0.35 + 8);
    }
}

}  // namespace
}  // namespace model
