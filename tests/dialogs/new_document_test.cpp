// New Document: the system types' defaults from the resources, the fit check, part mode, the kept
// defaults (and a hand-edited settings file), and typed numbers out of range.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "dialogs/page/new_document_dialog.h"
#include "framework/ui/range_field.h"
#include "support/fakes.h"

namespace dialogs {
namespace {

using Mode = NewDocumentPresenter::Mode;

// PageFormatRef takes a pointer to writable bytes while the presenter gives out const ones, hence
// the cast. The checks below read through the result and write nothing.
store::PageFormatRef formatOf(const NewDocumentPresenter& p) {
    return store::PageFormatRef(const_cast<std::uint8_t*>(p.pageFormat().data()));
}

TEST(NewDocumentPresenterTest, PianoOnLetterTakesItsResources) {
    NewDocumentPresenter p(NewDocumentDefaults{}, Mode::NewDocument);
    const auto& v = p.values();
    EXPECT_EQ(v.systemType, 1);
    EXPECT_EQ(v.title, "Untitled");
    // A ready-made type such as this one fixes the staves, systems and spacings; the custom type
    // opens them for editing.
    EXPECT_FALSE(p.numbersEditable());
    EXPECT_EQ(v.staves, 2);
    EXPECT_EQ(v.systems, 5);
    EXPECT_EQ(v.staffSpacing, 150);
    EXPECT_EQ(v.systemSpacing, 220);
    EXPECT_EQ(v.lineSpacing, 95);
    const store::PageFormatRef f = formatOf(p);
    EXPECT_EQ(f.leftMargin(), 150);
    EXPECT_EQ(f.topMargin(), 400);
    EXPECT_EQ(f.rightMargin(), 150);
    EXPECT_EQ(f.bottomMargin(), 0);
    // Lengths count dots at 300 per inch, so Letter paper is 8.5 * 300 = 2550 wide and 11 * 300 =
    // 3300 high.
    EXPECT_EQ(f.pageWidth(), 2550);
    EXPECT_EQ(f.pageHeight(), 3300);
    EXPECT_TRUE(p.fits());
    const model::NewScoreSettings s = p.settings();
    EXPECT_EQ(s.systemType, 1);
    EXPECT_EQ(s.variant, 0);
    EXPECT_EQ(s.systemCount, 5);
    EXPECT_EQ(s.stavesPerSystem, 2);
    EXPECT_EQ(s.title, "Untitled");
}

TEST(NewDocumentPresenterTest, TypesAndPaperPickTheirSeries) {
    struct Case {
        int type;
        int paper;
        int staves, systems, staffSpacing, systemSpacing, lineSpacing;
    } const cases[] = {
        {0, 1, 1, 8, 205, 205, 100},
        {3, 1, 2, 5, 148, 200, 87},
        {3, 2, 2, 5, 155, 215, 89},   // A4 reads the second series
        {0, 2, 1, 8, 220, 220, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " paper " << c.paper);
        NewDocumentPresenter p(NewDocumentDefaults{}, Mode::NewDocument);
        // This loads the type's numbers for the paper in use, Letter at this point. applyPageSetup
        // then has to load them again, since A4 has its own: the staff spacing of type 3 goes from
        // 148 to 155.
        p.setSystemType(c.type);
        if (c.paper == 2) {
            // Page Setup's result is imitated by editing a copy of the page format: word 1 is the
            // paper class, words 6 and 7 are the width and height.
            PageFormatBytes a4 = p.pageFormat();
            store::PageFormatRef f(a4.data());
            f.setWord(1, 2);
            f.setWord(6, 2485);
            f.setWord(7, 3514);
            p.applyPageSetup(a4, 3);
            EXPECT_EQ(p.values().indent, 3);
            EXPECT_EQ(p.settings().firstSystemIndent, 3) << "the new score is built with the indent";
            EXPECT_EQ(p.settings().variant, 2);
        }
        EXPECT_EQ(p.values().staves, c.staves);
        EXPECT_EQ(p.values().systems, c.systems);
        EXPECT_EQ(p.values().staffSpacing, c.staffSpacing);
        EXPECT_EQ(p.values().systemSpacing, c.systemSpacing);
        EXPECT_EQ(p.values().lineSpacing, c.lineSpacing);
    }
}

TEST(NewDocumentPresenterTest, CustomSystemsThatDoNotFitAreRefusedWithTheReason) {
    testing_support::FakeServices services;
    platform::EnfDocumentSettings store;
    NewDocumentPresenter p(NewDocumentDefaults{}, Mode::NewDocument);
    p.setSystemType(NewDocumentPresenter::kCustomType);
    EXPECT_TRUE(p.numbersEditable());
    auto& v = p.values();
    v.staves = 3, v.systems = 10, v.staffSpacing = 100, v.systemSpacing = 200, v.lineSpacing = 100;
    // The top margin is 400. A system takes 3 * 100 for its staves, 2 * 100 for the gaps between
    // them and 200 below it, and the last 200 is not needed: 400 + 10 * 700 - 200 + 1 = 7201, well
    // past the page height of 3300.
    EXPECT_EQ(p.neededHeight(), 7201);
    EXPECT_FALSE(p.accept(&store));
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_TRUE(services.boxes.shown[0].text.startsWith("The page size is too small"));
    EXPECT_EQ(store.u8(11), 0) << "nothing is kept from a refused OK";

    v.systems = 3;  // 400 + 3 * (3 * 100 + 2 * 100 + 200) - 200 + 1
    EXPECT_EQ(p.neededHeight(), 2301);
    EXPECT_TRUE(p.accept(&store));
    // The table reads from these bytes, so they are kept in a local for as long as layout is used.
    model::StaffLayoutTableBytes built = p.layout();
    const model::StaffLayoutTable layout = built.table();
    ASSERT_EQ(layout.size(), 3);
    EXPECT_EQ(layout.setMark(), 3);
    EXPECT_EQ(layout.entry(0).distance(), 100);
    // The last staff carries the distance to the next system, 200, where the first carries the
    // staff spacing, 100.
    EXPECT_EQ(layout.entry(2).distance(), 200);
    EXPECT_EQ(layout.entry(2).partStaffRef(), 2);
    EXPECT_EQ(layout.entry(2).voicePart(3), 2);
    EXPECT_EQ(p.settings().customStaffHeight, 100);

    const NewDocumentDefaults kept = ReadNewDocumentDefaults(store);
    EXPECT_EQ(kept.systemType, 4);
    EXPECT_EQ(kept.staves, 3);
    EXPECT_EQ(kept.systems, 3);
    EXPECT_EQ(kept.systemSpacing, 200);
    EXPECT_EQ(kept.margins[1], 400);
}

TEST(NewDocumentPresenterTest, RememberedTypesPartModeAndAHandEditedSettingsFile) {
    const NewDocumentDefaults neverStored = ReadNewDocumentDefaults(platform::EnfDocumentSettings{});
    EXPECT_EQ(NewDocumentPresenter(neverStored, Mode::NewDocument).values().systemType, 1) << "a first new score is for piano";

    NewDocumentDefaults nine;
    nine.systemType = 9;
    EXPECT_EQ(NewDocumentPresenter(nine, Mode::NewDocument).values().systemType, 1);

    // Part mode passes over the remembered type 3: it offers two types, starts on type 0 and takes
    // the title and composer handed to the constructor.
    NewDocumentDefaults duet;
    duet.systemType = 3;
    NewDocumentPresenter part(duet, Mode::InsertPart, "Sonata", "Anon.");
    EXPECT_EQ(part.values().systemType, 0);
    EXPECT_EQ(part.systemTypeCount(), 2);
    EXPECT_EQ(part.values().title, "Sonata");
    EXPECT_EQ(part.values().composer, "Anon.");
    platform::EnfDocumentSettings untouched;
    EXPECT_TRUE(part.accept(&untouched));
    EXPECT_EQ(untouched.u8(10), 0) << "an inserted part keeps no defaults";

    // Every byte of the kept defaults at its worst: each field falls back to its factory value and
    // no resolution of 0 reaches the page size.
    platform::EnfDocumentSettings hostile;
    for (std::size_t i = 9; i < 36; ++i) hostile.setU8(i, 0xFF);
    // The resolution at offset 22 gets its own bad value, 0. This must come after the loop, which
    // would overwrite it with 0xFF bytes.
    hostile.setI16(22, 0);
    const NewDocumentDefaults d = ReadNewDocumentDefaults(hostile);
    const NewDocumentDefaults factory;
    EXPECT_EQ(d.staves, factory.staves);
    EXPECT_EQ(d.systems, factory.systems);
    EXPECT_EQ(d.staffSpacing, factory.staffSpacing);
    EXPECT_EQ(d.lineSpacing, factory.lineSpacing);
    EXPECT_EQ(d.paperClass, factory.paperClass);
    EXPECT_EQ(d.orientation, factory.orientation);
    EXPECT_EQ(d.resolution, 300);
    // The recovered defaults must also build a working presenter: type 1 on a full Letter page.
    NewDocumentPresenter p(d, Mode::NewDocument);
    EXPECT_EQ(p.values().systemType, 1);
    EXPECT_EQ(formatOf(p).pageWidth(), 2550);
    EXPECT_EQ(formatOf(p).pageHeight(), 3300);
}

// Page Setup's OK keeps the page's paper, orientation and size for the next new document, at
// the defaults' resolution; a format no new document could use keeps the defaults as they were.
TEST(NewDocumentPresenterTest, PageSetupKeepsItsPageForTheNextNewDocument) {
    // Sizes are kept at 300 dots per inch: 6600 by 5100 at 600 becomes 6600 * 300 / 600 = 3300 by
    // 2550. The last four rows each break one requirement, so a refusal has a single cause.
    struct Case {
        const char* what;
        int paper, orientation, resolution, width, height;
        bool kept;
        int keptWidth, keptHeight;
    } const cases[] = {
        {"Legal", 3, 1, 300, 2550, 4200, true, 2550, 4200},
        {"landscape Custom at 600 dpi", 4, 2, 600, 6600, 5100, true, 3300, 2550},
        {"no resolution", 1, 1, 0, 2550, 3300, false, 0, 0},
        {"paper class 9", 9, 1, 300, 2550, 3300, false, 0, 0},
        {"orientation 0", 1, 0, 300, 2550, 3300, false, 0, 0},
        {"a page too small to keep", 4, 1, 300, 100, 3300, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::EnfDocumentSettings settings;
        NewDocumentDefaults before;
        before.systemType = 3;
        WriteNewDocumentDefaults(settings, before);
        // A refused format must leave the settings equal to this copy byte for byte, so a partly
        // written page would be noticed.
        const platform::EnfDocumentSettings stored = settings;
        PageFormatBytes bytes{};
        const store::PageFormatRef f(bytes.data());
        f.setWord(0, 1), f.setWord(1, std::int16_t(c.paper)), f.setWord(2, std::int16_t(c.orientation));
        f.setWord(4, std::int16_t(c.resolution)), f.setWord(6, std::int16_t(c.width)), f.setWord(7, std::int16_t(c.height));
        StorePageSetupDefaults(settings, bytes);
        if (!c.kept) {
            EXPECT_TRUE(std::ranges::equal(settings.bytes(), stored.bytes()));
            continue;
        }
        const NewDocumentDefaults d = ReadNewDocumentDefaults(settings);
        EXPECT_EQ(d.paperClass, c.paper);
        EXPECT_EQ(d.orientation, c.orientation);
        EXPECT_EQ(d.width, c.keptWidth);
        EXPECT_EQ(d.height, c.keptHeight);
        EXPECT_EQ(d.resolution, 300);
        EXPECT_EQ(d.systemType, 3) << "the rest stays";
        EXPECT_EQ(d.margins, before.margins);
    }
}

TEST(NewDocumentPresenterTest, TempoOfAnyBeatBecomesQuarterNotes) {
    NewDocumentPresenter p(NewDocumentDefaults{}, Mode::NewDocument);
    // One step up in the unit halves the note: 4 is a quarter, 5 an eighth (200 / 2 = 100), 3 a
    // half (30 * 2 = 60). Adding 256 dots it, so 260 is a dotted quarter and 80 * 1.5 = 120.
    const struct {
        int unit, bpm, quarters;
    } cases[] = {{4, 96, 96}, {260, 80, 120}, {5, 200, 100}, {3, 30, 60}};
    for (const auto& c : cases) {
        p.setTempo(c.unit, c.bpm);
        EXPECT_EQ(p.values().tempo, c.quarters) << c.unit;
    }
}

TEST(NewDocumentDialogTest, NumbersOutOfRangeAreRefusedMarkedAndKept) {
    testing_support::FakeServices services;
    platform::EnfDocumentSettings store;
    NewDocumentPresenter p(NewDocumentDefaults{}, Mode::NewDocument);
    NewDocumentDialog dialog(p);
    dialog.setDefaultsStore(&store);
    EXPECT_FALSE(dialog.numberField(0)->isEnabled());
    dialog.typeBox()->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand. With the custom type chosen the number fields are enabled.
    Q_EMIT dialog.typeBox()->activated(4);
    ASSERT_TRUE(dialog.numberField(0)->isEnabled());

    const char* refused[] = {"0", "-5", "100000", "abc", ""};
    for (int field = 0; field < 5; ++field)
        for (const char* typed : refused) {
            SCOPED_TRACE(testing::Message() << "field " << field << " typed '" << typed << "'");
            // Plain auto makes a copy here, so the checks after accept can tell whether the
            // refused OK changed the presenter's values.
            const auto before = p.values();
            // Typing goes into an emptied field. For the empty text keyClicks types nothing, and
            // the field is still empty when accept reads it.
            dialog.numberField(field)->clear();
            QTest::keyClicks(dialog.numberField(field), typed);
            dialog.accept();
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(dialog.numberField(field)->isMarked());
            EXPECT_EQ(p.values().staves, before.staves);
            EXPECT_EQ(p.values().systems, before.systems);
            EXPECT_EQ(p.values().lineSpacing, before.lineSpacing);
            // The valid numbers go back after each refusal, so one field at a time is wrong. They
            // are the piano type's numbers, which stay in place when the custom type is chosen.
            const int kept[5] = {2, 5, 150, 220, 95};
            dialog.numberField(field)->setValue(kept[field]);
        }
    EXPECT_EQ(store.u8(10), 0) << "no refused OK keeps anything";
    // Five fields times five texts, with one message box for each refused accept.
    EXPECT_EQ(services.boxes.shown.size(), 25u);

    // Field 0 is the staves and field 1 the systems. After the refusals the same dialog still
    // takes good numbers, passes them to the presenter and keeps them in the store.
    dialog.numberField(0)->setValue(3);
    dialog.numberField(1)->setValue(2);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(p.values().staves, 3);
    EXPECT_EQ(ReadNewDocumentDefaults(store).staves, 3);
}

TEST(NewDocumentDialogTest, PartModeShowsTheScoreHeaderDisabled) {
    // Title and composer belong to the existing score, so they and the tempo are locked, while the
    // new part's own name can be edited.
    NewDocumentPresenter p(NewDocumentDefaults{}, Mode::InsertPart, "Suite", "J. Doe");
    NewDocumentDialog dialog(p);
    EXPECT_EQ(dialog.windowTitle(), "New Part Settings");
    EXPECT_EQ(dialog.typeBox()->count(), 2);
    EXPECT_EQ(dialog.titleEdit()->text(), "Suite");
    EXPECT_FALSE(dialog.titleEdit()->isEnabled());
    EXPECT_FALSE(dialog.composerEdit()->isEnabled());
    EXPECT_FALSE(dialog.tempoButton()->isEnabled());
    EXPECT_TRUE(dialog.partNameEdit()->isEnabled());
}

}  // namespace
}  // namespace dialogs
