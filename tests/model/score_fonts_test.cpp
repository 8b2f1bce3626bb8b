#include "model/score_fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <cstdint>

#include "engine_fixture.h"
#include "model/music_font.h"
#include "model/recording_painter.h"
#include "platform/app_settings.h"

namespace model {
namespace {

using testing::buildScore;
using testing::Document;
using testing::newScoreSettings;
using testing::selectStaff;

TEST(ScoreFonts, KindsHaveTheirSizeFaceAndSlant) {
    EXPECT_EQ(ScoreFontPointSize(kMusicFontKind, 1), 46);
    EXPECT_EQ(ScoreFontPointSize(1, 10), 160);
    EXPECT_EQ(ScoreFontPointSize(8, 10), 0);

    RecordingPainter p;
    ScoreFontSelector italic(p, 4, 10, 0, BackgroundMode::Transparent);
    ASSERT_TRUE(italic.isSelected());
    EXPECT_EQ(p.font().text.family(), "Times New Roman");
    EXPECT_TRUE(p.font().text.italic());
    EXPECT_FALSE(p.font().text.bold());
    EXPECT_EQ(p.textAlign(), text_align::kTop | text_align::kRight);
    // The metric-compatible face stands in for the named one.
    if (QFontDatabase::hasFamily(QStringLiteral("Liberation Serif"))) {
        EXPECT_EQ(QFontInfo(p.font().text).family(), "Liberation Serif");
    }

    // A music font kind takes one staff height (four line spacings) per em.
    ScoreFontSelector music(p, kMusicFontKind, 25, 0, BackgroundMode::Transparent);
    EXPECT_EQ(p.font().musicEm, 100);
    EXPECT_EQ(p.textAlign(), text_align::kBaseline | text_align::kLeft);
}

TEST(ScoreFonts, SelectorsNestAndPutEverythingBack) {
    RecordingPainter p;
    p.setTextColour(0x123456);
    p.setTextAlign(text_align::kBottom);
    const PainterFont initial = p.font();
    {
        ScoreFontSelector outer(p, 2, 20, 0x0000FF, BackgroundMode::Transparent);
        const PainterFont outerFont = p.font();
        EXPECT_EQ(p.textAlign(), text_align::kTop | text_align::kCenter);
        {
            ScoreFontSelector inner(p, 6, 20, 0x00FF00, BackgroundMode::Transparent);
            EXPECT_TRUE(p.font().text.bold());
            EXPECT_EQ(p.textColour(), 0x00FF00u);
        }
        EXPECT_EQ(p.font(), outerFont);
        EXPECT_EQ(p.textColour(), 0x0000FFu);
        EXPECT_EQ(p.textAlign(), text_align::kTop | text_align::kCenter);
    }
    EXPECT_EQ(p.font(), initial);
    EXPECT_EQ(p.textColour(), 0x123456u);
    EXPECT_EQ(p.textAlign(), text_align::kBottom);
    EXPECT_EQ(p.backgroundMode(), BackgroundMode::Opaque);

    ScoreFontSelector none(p, 9, 20, 0, BackgroundMode::Transparent);
    EXPECT_FALSE(none.isSelected());
    EXPECT_EQ(p.font(), initial);
}

TEST(ScoreFonts, ASpacingOfZeroGivesAFontOfDefaultHeight) {
    RecordingPainter p;
    ScoreFontSelector text(p, 1, 0, 0, BackgroundMode::Transparent);
    EXPECT_GT(p.font().text.pixelSize(), 0);
    ScoreFontSelector music(p, kMusicFontKind, 0, 0, BackgroundMode::Transparent);
    EXPECT_GT(p.font().musicEm, 0);
}

TEST(ScoreFonts, TextStylesScaleThroughThePageResolutionAndTheZoom) {
    const TextStyle title = DefaultTextStyle(kTitleStyle);  // -29 screen units, bold
    const int screen = ScreenDpiY();
    EXPECT_EQ(ScaledTextHeight(title, 300, nullptr), -29 * 300 / screen);
    const platform::ZoomRatio half{1, 2};
    EXPECT_EQ(ScaledTextHeight(title, 300, &half), half.Scale(-29 * 300 / screen));
    const QFont f = ScaleTextFont(title, screen, nullptr);
    EXPECT_EQ(f.pixelSize(), 29);
    EXPECT_TRUE(f.bold());
    TextStyle zero = title;
    zero.setHeight(0);
    EXPECT_EQ(ScaledTextHeight(zero, 300, nullptr), -1);
}

// A style read from a damaged file may ask for any 32-bit size: each gives the largest text and
// the widest stretch, never a size wrapped past the 32 bits into a tiny or refused one.
TEST(ScoreFonts, StyleSizesPastThe32BitsGiveTheLargestText) {
    const int screen = ScreenDpiY();
    const platform::ZoomRatio four{4, 1};
    const struct {
        const char* what;
        std::int32_t height, width;
        int pageDpi;
        const platform::ZoomRatio* zoom;
    } cases[] = {
        {"the highest cell height", INT32_MAX, 0, screen, nullptr},
        {"the highest character height", INT32_MIN, 0, screen, nullptr},
        {"the highest character height at 600 dpi, zoomed in", INT32_MIN, 0, 600, &four},
        {"the widest characters", -29, INT32_MAX, screen, nullptr},
        {"the widest characters at 600 dpi", -29, INT32_MAX, 600, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextStyle style = DefaultTextStyle(kTitleStyle);
        style.setHeight(c.height);
        style.setWidth(c.width);
        const QFont font = ScaleTextFont(style, c.pageDpi, c.zoom);
        if (c.width == 0) EXPECT_GE(font.pixelSize(), 10000);
        else EXPECT_EQ(font.stretch(), 4000);
    }
}

// A missing face is asked for by its substitute's name only when the substitute is installed; the
// font keeps its size and style. For the program's own pairs that is the face the missing name
// resolved to.
TEST(ScoreFonts, AMissingFaceIsAskedForByItsInstalledSubstitute) {
    const QStringList installed = QFontDatabase::families();
    ASSERT_GE(installed.size(), 2);
    QFont::insertSubstitution(QStringLiteral("Qv Absent Face"), installed[0]);
    QFont::insertSubstitution(QStringLiteral("Qv Absent Too"), QStringLiteral("Qv Absent Substitute"));
    QFont::insertSubstitution(installed[1], installed[0]);
    const struct {
        QString face;
        QString asked;
    } cases[] = {
        {QStringLiteral("Qv Absent Face"), installed[0]},                   // substitute installed
        {QStringLiteral("Qv Absent Too"), QStringLiteral("Qv Absent Too")},  // substitute missing too
        {QStringLiteral("Qv Unlisted Face"), QStringLiteral("Qv Unlisted Face")},  // no substitute
        {installed[1], installed[1]},  // the face itself installed
    };
    for (const auto& c : cases) {
        QFont font(c.face);
        font.setPixelSize(23);
        font.setItalic(true);
        font.setBold(true);
        UseInstalledTextFace(font);
        // Qt keeps substitutes in lower case; families match regardless of case.
        EXPECT_EQ(font.family().toLower(), c.asked.toLower()) << c.face.toStdString();
        EXPECT_EQ(font.pixelSize(), 23);
        EXPECT_TRUE(font.italic() && font.bold());
    }
    QFont::removeSubstitutions(installed[1]);

    // The program's own pair: where only the metric-compatible face is installed, it is what the
    // missing name resolved to as well.
    for (const QString& face : {QStringLiteral("Times New Roman"), QStringLiteral("Arial")}) {
        QFont font(face);
        font.setPixelSize(20);
        const QString resolved = QFontInfo(font).family();
        UseInstalledTextFace(font);
        if (font.family() != face) {
            EXPECT_EQ(font.family().toLower(), resolved.toLower());
        }
    }
}

// Drawing code asks for a kind's face by its installed name: the same face at the same size and
// style; the selector still puts back the font from before, and a music kind stays as it is.
TEST(ScoreFonts, ASelectorAsksForTheInstalledFaceOfItsKind) {
    RecordingPainter p;
    const PainterFont initial = p.font();
    for (int kind = 1; kind < kScoreFontKinds; ++kind) {
        if (IsMusicFontKind(kind)) continue;
        ScoreFontSelector font(p, kind, 10, 0, BackgroundMode::Transparent);
        const QFont named = p.font().text;
        font.UseInstalledFace();
        const QFont asked = p.font().text;
        EXPECT_EQ(QFontInfo(asked).family(), QFontInfo(named).family()) << kind;
        EXPECT_EQ(asked.pixelSize(), named.pixelSize()) << kind;
        EXPECT_EQ(asked.bold(), named.bold()) << kind;
        EXPECT_EQ(asked.italic(), named.italic()) << kind;
        // Where the named face is not installed, the face used is asked for by name.
        if (named.family() == QStringLiteral("Times New Roman") &&
            QFontInfo(named).family() == QStringLiteral("Liberation Serif")) {
            EXPECT_EQ(asked.family().toLower(), QStringLiteral("liberation serif")) << kind;
        }
    }
    EXPECT_EQ(p.font(), initial);
    {
        ScoreFontSelector music(p, kMusicFontKind, 25, 0, BackgroundMode::Transparent);
        const PainterFont selected = p.font();
        music.UseInstalledFace();
        EXPECT_EQ(p.font(), selected);
    }
    EXPECT_EQ(p.font(), initial);
}

// The brace of a grand staff fills its rectangle from the top-left corner.
TEST(ScoreFonts, TheBraceGlyphStartsAtTheRectanglesCorner) {
    QImage image(200, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter qp(&image);
        QtPainter painter(qp);
        ASSERT_EQ(DrawBraceGlyph(painter, {50, 40, 80, 240}), 1);
        EXPECT_EQ(DrawBraceGlyph(painter, {50, 40, 50, 240}), 0);
    }
    int left = image.width(), top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(left, 50, 2);
    EXPECT_NEAR(top, 40, 2);
    EXPECT_GT(bottom - top, 150);
}

class StaffLabels : public ::testing::Test {
protected:
    void SetUp() override {
        buildScore(doc, newScoreSettings(1, 2, 2));
        m_savedOptions = platform::programSettings().enfView.u16(0);
    }
    void TearDown() override { platform::programSettings().enfView.setU16(0, m_savedOptions); }
    void setLabelMode(int mode) { platform::programSettings().enfView.setU16(0, std::uint16_t(mode << 2)); }
    std::vector<std::string> labelsOf(int system) {
        selectStaff(*doc.model, 1, 0, system, 0);
        RecordingPainter p;
        EXPECT_EQ(doc.model->DrawStaffNames(1, p, nullptr), 1);
        std::vector<std::string> texts;
        for (const std::string& l : p.lines) texts.push_back(l.substr(0, l.find(" at ")));
        return texts;
    }
    Document doc;
    std::uint16_t m_savedOptions = 0;
};

TEST_F(StaffLabels, TheModeChoosesNamesNumbersOrAbbreviations) {
    setLabelMode(3);
    EXPECT_EQ(labelsOf(0), (std::vector<std::string>{"text \"PianoR\"", "text \"PianoL\""}));
    EXPECT_EQ(labelsOf(1), (std::vector<std::string>{"text \"PiaR\"", "text \"PiaL\""}));
    setLabelMode(1);
    EXPECT_EQ(labelsOf(0), (std::vector<std::string>{"text \"PianoR\"", "text \"PianoL\""}));
    EXPECT_EQ(labelsOf(1), (std::vector<std::string>{"text \"1.\"", "text \"2.\""}));
    setLabelMode(2);
    EXPECT_TRUE(labelsOf(1).empty());
    setLabelMode(0);
    EXPECT_TRUE(labelsOf(0).empty());
    EXPECT_EQ(doc.model->GetRowStaffIndex(1), 0);
    // A score read with fewer styles than the instrument-name style draws with the default one.
    doc.model->m_TextStyles.SetSize(2);
    setLabelMode(3);
    EXPECT_EQ(labelsOf(1), (std::vector<std::string>{"text \"PiaR\"", "text \"PiaL\""}));
    EXPECT_EQ(labelsOf(0), (std::vector<std::string>{"text \"PianoR\"", "text \"PianoL\""}));
    EXPECT_GT(doc.model->MeasureStaffNameMargin(1, nullptr), 0);
}

TEST_F(StaffLabels, TheFirstSystemMakesRoomForTheNames) {
    selectStaff(*doc.model, 1, 0, 0, 0);
    const int margin = doc.model->MeasureStaffNameMargin(1, nullptr);
    const QFont font = ScaleTextFont(DefaultTextStyle(kInstrumentNameStyle), 300, nullptr);
    EXPECT_EQ(margin, doc.model->MeasureStaffNames(1, font, nullptr) + 95 / 4 + 12);
    // The new score keeps that room left of its first system.
    platform::Rect system;
    doc.model->GetSystemRect(1, &system);
    EXPECT_EQ(system.left, testing::kMargin + margin);
    // A score part without labels needs none.
    selectStaff(*doc.model, 0, 0, 0, 0);
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(*doc.ctx, 0);
    part.setFlags(std::uint8_t(part.flags() | 0x08));
    EXPECT_EQ(doc.model->MeasureStaffNameMargin(1, nullptr), 0);
}

}  // namespace
}  // namespace model
