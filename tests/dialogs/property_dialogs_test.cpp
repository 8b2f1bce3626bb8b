// The property dialogs of single symbols: which tabs a stem shows, the bytes OK writes, the
// defaults Reset and "future files" change (Reset even on Cancel), the arpeggio's five values and
// the trill's modes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>

#include "dialogs/properties/arpeggio_trill_dialogs.h"
#include "dialogs/properties/stem_properties_dialog.h"

namespace dialogs {
namespace {

using SP = StemPropertiesPresenter;

// Checks the stem, arpeggio and trill property dialogs on two stores: the symbol's own bytes,
// written on OK, and the document's default bytes, which factory() sets to their starting values.
// The presenters work on the caller's settings object, so the tests read changed defaults straight
// from it. OK with the future-files choice writes a default, and Reset writes it at once, whatever
// closes the dialog.
platform::EnfDocumentSettings factory() {
    platform::EnfDocumentSettings s;
    for (std::size_t k = 0; k < 4; ++k) s.setU8(SP::kDefaultsOffset + k, SP::kFactoryDefaults[k]);
    s.setU8(ArpeggioPropertiesPresenter::kDefaultOffset, 64);
    s.setU8(TrillPropertiesPresenter::kDefaultOffset, 132);
    return s;
}

TEST(StemPropertiesTest, TabsFollowTheMarksAndOkWritesTheirBytes) {
    platform::EnfDocumentSettings defaults = factory();
    // The stem rows give the beam byte, two mark bytes and the four playback bytes. The beam byte
    // holds the left count in its high half and the right count in its low half. A beam tab
    // appears only when both halves are non-zero and differ: 0x21 shows one, 0x22 and 0x20 do not.
    struct Case {
        const char* name;
        StemProperties stem;
        std::vector<SP::Kind> tabs;
    } const cases[] = {
        {"staccato below and an accent", {0, 0xC4, 0, {60, 30, 50, 40}}, {SP::kStaccato, SP::kAccents}},
        {"tenuto and fermata", {0, 0x10, 0x01, {72, 25, 50, 25}}, {SP::kTenuto, SP::kFermata}},
        {"soft accent only", {0, 0x01, 0, {72, 25, 50, 25}}, {SP::kAccents}},
        {"two beams left, one right", {0x21, 0, 0, {}}, {SP::kBeam}},
        {"equal beams show no tab", {0x22, 0, 0, {}}, {}},
        {"beams on one side only", {0x20, 0, 0, {}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SP p(c.stem, defaults);
        std::vector<SP::Kind> kinds;
        for (const SP::Tab& t : p.tabs()) kinds.push_back(t.kind);
        EXPECT_EQ(kinds, c.tabs);
        // Opening the dialog and pressing OK must not disturb a stem, so decoding and encoding
        // have to be exact inverses, also for stems that show no tab.
        p.accept();
        EXPECT_EQ(p.result().playback, c.stem.playback) << "OK without a change writes the same bytes";
        EXPECT_EQ(p.result().beams, c.stem.beams);
    }
}

TEST(StemPropertiesTest, TenutoBeamsAndApplyToAll) {
    platform::EnfDocumentSettings defaults = factory();
    SP tenuto({0, 0x20, 0, {72, 25, 50, 25}}, defaults);
    ASSERT_EQ(tenuto.tabs().size(), 1u);
    // A tenuto is stored as its distance above 100, so byte 25 is shown as 125, and 140 is written
    // back as 40.
    EXPECT_EQ(tenuto.tab(0).value, 125);
    tenuto.tab(0).value = 140;
    tenuto.accept();
    EXPECT_EQ(tenuto.result().playback[1], 40);
    tenuto.tab(0).dontUse = true;
    tenuto.tab(0).applyToAll = true;
    tenuto.tab(0).forFutureFiles = true;
    tenuto.accept();
    // The top bit marks the value as not used while the rest is kept: 0x80 + 40 = 0xA8. The same
    // byte goes into the default at 105.
    EXPECT_EQ(tenuto.result().playback[1], 0xA8);
    EXPECT_EQ(defaults.u8(105), 0xA8);
    EXPECT_TRUE(tenuto.anyApplyToAll());
    // The target stem has no marks and four distinct playback bytes, so a write to the wrong one
    // would show.
    StemProperties other{0, 0, 0, {1, 2, 3, 4}};
    tenuto.applyToStem(other);
    EXPECT_EQ(other.playback, (std::array<std::uint8_t, 4>{1, 0xA8, 3, 4})) << "only the ticked kind, mark or not";

    SP beams({0x21, 0, 0, {}}, defaults);
    EXPECT_EQ(beams.beamSide, 0);
    beams.beamSide = 1;
    beams.accept();
    // Choosing the other side swaps the halves of the byte, 0x21 to 0x12; the counts themselves
    // stay.
    EXPECT_EQ(beams.result().beams, 0x12);
    SP rightHeavy({0x13, 0, 0, {}}, defaults);
    EXPECT_EQ(rightHeavy.beamSide, 1);
}

TEST(StemPropertiesDialogTest, ResetDefaultsStaysOnCancelAndBackToDefaultShowsIt) {
    platform::EnfDocumentSettings defaults = factory();
    // 0x85 is the not-used bit with a value of 5. It differs from both the stem's 33 and the
    // factory's 50, so each step below shows which source was read.
    defaults.setU8(106, 0x85);  // fermata default: not used
    SP p({0, 0x80, 0x02, {70, 25, 33, 25}}, defaults);
    StemPropertiesDialog dialog(p);
    ASSERT_EQ(dialog.tabBar()->count(), 2);
    EXPECT_EQ(dialog.tabBar()->tabText(1), "Fermata");
    dialog.tabBar()->setCurrentIndex(1);
    EXPECT_EQ(dialog.slider()->value(), 33);
    EXPECT_EQ(dialog.dontUseBox()->text(), "Do not reduce tempo.");
    // Back to default loads the document's default as it is at the time of the click. The first
    // click finds 0x85, so it ticks the box and disables the slider; after Reset the same button
    // finds 50 and enables the slider again.
    QTest::mouseClick(dialog.backToDefaultButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.dontUseBox()->isChecked());
    EXPECT_FALSE(dialog.slider()->isEnabled());
    QTest::mouseClick(dialog.resetDefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(defaults.u8(106), 50);
    QTest::mouseClick(dialog.backToDefaultButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.slider()->value(), 50);
    EXPECT_TRUE(dialog.slider()->isEnabled());
    dialog.reject();
    EXPECT_EQ(defaults.u8(106), 50) << "Reset defaults is not taken back by Cancel";
    EXPECT_EQ(p.result().playback[2], 33) << "Cancel writes nothing";
}

TEST(ArpeggioPropertiesTest, FiveValuesAndTheDefault) {
    const struct {
        int value, position;
    } positions[] = {{0, 0}, {32, 1}, {40, 2}, {64, 2}, {96, 3}, {128, 4}, {255, 2}};
    for (const auto& c : positions) EXPECT_EQ(ArpeggioPropertiesPresenter::SliderFromValue(c.value), c.position) << c.value;
    // Positions past the end are held at the last one, 4 * 32 = 128.
    EXPECT_EQ(ArpeggioPropertiesPresenter::ValueOfPosition(7), 128);

    platform::EnfDocumentSettings defaults = factory();
    ArpeggioPropertiesPresenter forty(40, defaults);
    ArpeggioPropertiesDialog dialog(forty);
    EXPECT_EQ(dialog.slider()->value(), 2);
    // The ticked box makes OK write the new value to byte 109 as well as to the result.
    dialog.futureBox()->setChecked(true);
    dialog.slider()->setValue(4);
    dialog.accept();
    EXPECT_EQ(dialog.value(), 128);
    EXPECT_EQ(defaults.u8(109), 128);

    // Starts with 128 as the default, left there by the dialog above, so the 64 at the end can
    // only come from Reset.
    ArpeggioPropertiesPresenter reset(0, defaults);
    ArpeggioPropertiesDialog cancelled(reset);
    QTest::mouseClick(cancelled.resetDefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled.slider()->value(), 0) << "the slider stays";
    cancelled.reject();
    EXPECT_EQ(defaults.u8(109), 64);
}

TEST(TrillPropertiesTest, ModesFromTheByteAndBack) {
    platform::EnfDocumentSettings defaults = factory();
    // The top two bits hold the mode and the low bits the value: 0x48 is 0x40 + 8. Changing only
    // the mode keeps the 8, which gives 0x80 + 8 = 0x88.
    TrillPropertiesPresenter divisions(0x48, defaults);
    EXPECT_EQ(divisions.mode, TrillPropertiesPresenter::kFixedDivisions);
    EXPECT_EQ(divisions.value, 8);
    TrillPropertiesDialog dialog(divisions);
    QTest::mouseClick(dialog.modeButton(TrillPropertiesPresenter::kVariableDuration), Qt::LeftButton);
    dialog.accept();
    EXPECT_EQ(dialog.value(), 0x88);
    EXPECT_EQ(defaults.u8(98), 132) << "no future box, no new default";

    // Neither mode bit is set in 0x05, and in that mode the slider and its label are disabled
    // until another mode is chosen.
    TrillPropertiesPresenter fixed(0x05, defaults);
    TrillPropertiesDialog fixedDialog(fixed);
    EXPECT_FALSE(fixedDialog.slider()->isEnabled());
    EXPECT_FALSE(fixedDialog.valueLabel()->isEnabled());
    QTest::mouseClick(fixedDialog.modeButton(TrillPropertiesPresenter::kVariableDuration), Qt::LeftButton);
    EXPECT_TRUE(fixedDialog.slider()->isEnabled());
    EXPECT_TRUE(fixedDialog.valueBox()->isEnabled());
    EXPECT_TRUE(fixedDialog.valueLabel()->isEnabled());

    // Mode numbers do not follow the order of the bits: 0x80 is mode 1 and 0x40 is mode 2. So 132,
    // which is 0x84, reads as mode 1 with value 4, and 20 as mode 0 with value 20.
    const struct {
        std::uint8_t stored;
        int mode, value;
    } defaultsCases[] = {{132, 1, 4}, {0x4A, 2, 10}, {20, 0, 20}};
    for (const auto& c : defaultsCases) {
        defaults.setU8(98, c.stored);
        TrillPropertiesPresenter p(0x01, defaults);
        p.backToDefault();
        EXPECT_EQ(p.mode, c.mode) << int(c.stored);
        EXPECT_EQ(p.value, c.value) << int(c.stored);
    }
    // The last row left 20 in byte 98, so 132 shows that Reset really wrote it.
    TrillPropertiesPresenter reset(0x01, defaults);
    reset.resetDefaults();
    EXPECT_EQ(defaults.u8(98), 132);
}

}  // namespace
}  // namespace dialogs
