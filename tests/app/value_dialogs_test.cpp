// The value dialogs on screen (offscreen): typed numbers out of range are refused and marked, or
// held within range where the dialog clamps; the play range and Go To choices come back as chosen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include "dialogs/navigation/go_to_dialog.h"
#include "dialogs/navigation/score_header_dialog.h"
#include "dialogs/navigation/tempo_dialog.h"
#include <QApplication>
#include <QFontDialog>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include "model/text_styles.h"
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <QLineEdit>
#include "framework/shell.h"
#include "framework/ui/range_field.h"
#include "framework/value_dialogs.h"
#include "midi/player/midi_player.h"
#include "midi/ui/midi_document.h"
#include "midi/ui/midi_view.h"
#include "playback_ui/midi_settings/play_range_dialog.h"
#include "support/fakes.h"
#include "support/scoped_hooks.h"

namespace app {
namespace {

void typeInto(framework::RangeField* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
}

// A strict field refuses what is out of range or no number, says so once with the range, marks
// itself and keeps the caller's value; Up and Down stay within the range.
TEST(RangeFieldTest, StrictRefusesAndMarksClampHolds) {
    testing_support::FakeServices services;
    framework::RangeField strict;
    strict.setRange(1, 12);
    struct Case {
        const char* typed;
        bool taken;
        int value;
    };
    for (const Case c : {Case{"7", true, 7}, Case{"0", false, 5}, Case{"13", false, 5}, Case{"-3", false, 5},
                         Case{"x", false, 5}, Case{"", false, 5}, Case{"12", true, 12}}) {
        SCOPED_TRACE(c.typed);
        typeInto(&strict, c.typed);
        int v = 5;
        EXPECT_EQ(strict.read(v), c.taken);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(strict.isMarked(), !c.taken);
    }
    ASSERT_EQ(services.boxes.shown.size(), 5u);
    EXPECT_EQ(services.boxes.shown[0].text, "Please enter an integer between 1 and 12.");

    framework::RangeField clamp(nullptr, framework::RangeField::Mode::Clamp);
    clamp.setRange(1, 12);
    typeInto(&clamp, "40");
    int v = 3;
    EXPECT_TRUE(clamp.read(v));
    EXPECT_EQ(v, 12);
    EXPECT_EQ(clamp.text(), "12");
    QTest::keyClick(&clamp, Qt::Key_Up);
    EXPECT_EQ(clamp.text(), "12");
    QTest::keyClick(&clamp, Qt::Key_Down);
    EXPECT_EQ(clamp.text(), "11");
    EXPECT_EQ(services.boxes.shown.size(), 5u) << "a clamping field says nothing";
}

// Without a range the dialog opens on Play All over every measure with the range fields off; a
// range whose end lies before its start is refused and the dialog stays open.
TEST(PlayRangeDialogTest, OpensOnTheWholePieceAndRefusesAReversedRange) {
    testing_support::FakeServices services;
    framework::PlayRangeRequest r;
    r.firstMeasure = 1;
    r.lastMeasure = 20;
    r.from = 0;
    r.loop = true;
    playback_ui::PlayRangeDialog dialog(r);
    EXPECT_TRUE(dialog.playAllButton()->isChecked());
    EXPECT_FALSE(dialog.fromField()->isEnabled());
    EXPECT_EQ(dialog.fromField()->text(), "1");
    EXPECT_EQ(dialog.toField()->text(), "20");
    EXPECT_TRUE(dialog.loopBox()->isChecked());

    dialog.playRangeButton()->click();
    EXPECT_TRUE(dialog.fromField()->isEnabled());
    typeInto(dialog.fromField(), "8");
    typeInto(dialog.toField(), "5");
    dialog.accept();
    EXPECT_EQ(dialog.result(), 0) << "still open";
    EXPECT_TRUE(dialog.toField()->isMarked());
    typeInto(dialog.toField(), "9");
    dialog.loopBox()->setChecked(false);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.choice().playAll);
    EXPECT_EQ(dialog.choice().from, 8);
    EXPECT_EQ(dialog.choice().to, 9);
    EXPECT_FALSE(dialog.choice().loop);
}

// Go To holds a typed page within the pages, keeps each kind's value when switching, and opens
// next time on the kind chosen last.
TEST(GoToDialogTest, ClampsAndRemembersTheKind) {
    dialogs::GoToPresenter::keptKind() = 1;
    framework::GoToRequest r;
    r.maximum[1] = 12;
    r.value[1] = 2;
    r.minimum[2] = 1;
    r.maximum[2] = 80;
    r.value[2] = 5;
    r.newViewAllowed = false;
    {
        dialogs::GoToDialog dialog(r);
        EXPECT_TRUE(dialog.pageButton()->isChecked());
        EXPECT_FALSE(dialog.newViewBox()->isEnabled());
        // The range shown stands beside the kind it is of (the pages' stood beside Measure).
        dialog.show();
        const auto besides = [](QWidget* a, QWidget* b) {
            const int y = a->mapToGlobal(a->rect().center()).y();
            return b->mapToGlobal(b->rect().topLeft()).y() <= y && y <= b->mapToGlobal(b->rect().bottomLeft()).y();
        };
        EXPECT_EQ(dialog.rangeLabel()->text(), "1 ... 12");
        EXPECT_TRUE(besides(dialog.rangeLabel(), dialog.pageButton()));
        EXPECT_TRUE(besides(dialog.numberField(), dialog.pageButton()));
        typeInto(dialog.numberField(), "40");
        dialog.measureButton()->click();
        EXPECT_EQ(dialog.numberField()->text(), "5");
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.rangeLabel()->text(), "1 ... 80");
        EXPECT_TRUE(besides(dialog.rangeLabel(), dialog.measureButton()));
        dialog.pageButton()->click();
        EXPECT_EQ(dialog.numberField()->text(), "12") << "40 was held at the last page";
        dialog.measureButton()->click();
        typeInto(dialog.numberField(), "33");
        dialog.accept();
        EXPECT_EQ(dialog.result().kind, 2);
        EXPECT_EQ(dialog.result().value[2], 33);
        EXPECT_FALSE(dialog.result().openInNewView);
    }
    dialogs::GoToDialog again(r);
    EXPECT_TRUE(again.measureButton()->isChecked());
    dialogs::GoToPresenter::keptKind() = 1;
}

// A click in the status bar's page (0x200) or position (0x300) pane opens Go To on that field,
// once: the bits are cleared and the kind chosen last holds again.
TEST(GoToDialogTest, StatusPaneBitsNameTheStartingField) {
    dialogs::GoToPresenter::keptKind() = 1;
    framework::GoToRequest r;
    r.maximum[1] = 12;
    r.maximum[2] = 80;
    const std::uint32_t saved = framework::AppStateFlags();
    framework::AppStateFlags() = 0x300 | 0x1;
    EXPECT_EQ(dialogs::GoToPresenter(r).kind(), 2);
    EXPECT_EQ(framework::AppStateFlags(), 0x1u);
    dialogs::GoToPresenter::keptKind() = 2;
    framework::AppStateFlags() = 0x200;
    EXPECT_EQ(dialogs::GoToPresenter(r).kind(), 1);
    EXPECT_EQ(framework::AppStateFlags(), 0u);
    EXPECT_EQ(dialogs::GoToPresenter(r).kind(), 2);
    dialogs::GoToPresenter::keptKind() = 1;
    framework::AppStateFlags() = saved;
}

// The MIDI window's play range in measures: a start inside a measure counts from the next one, an
// end names the measure that ends there; the answer becomes ticks, and Play All opens both ends.
TEST(MidiPlayRangeTest, MeasuresBecomeTicksBothWays) {
    struct Scripted : framework::ValueDialogs {
        bool askPlayRange(framework::PlayRangeRequest& r) override {
            offered = r;
            r = answer;
            return true;
        }
        bool askGoTo(framework::GoToRequest&) override { return false; }
        bool askStartingMeasure(int&) override { return false; }
        framework::PlayRangeRequest offered, answer;
    } dialogs;
    test::ScopedHooks hooksGuard(framework::installValueDialogs, &dialogs);
    midi::MidiDocument doc;
    ASSERT_TRUE(doc.onNewDocument());
    midi::CMidDoc& d = doc.midi();
    d.GetMeasureMap().ExtendToCount(8);
    const midi::CMeasureMap& map = d.GetMeasureMap();
    ASSERT_GE(map.GetCount(), 8);
    midi::MidiView view(doc);
    d.SetPlayRange(map.GetMeasureStart(2) + 1, map.GetMeasureEnd(4));
    dialogs.answer.from = 2;
    dialogs.answer.to = 3;
    dialogs.answer.loop = true;
    ASSERT_TRUE(view.onCommand(32881));
    EXPECT_EQ(dialogs.offered.firstMeasure, 1);
    EXPECT_EQ(dialogs.offered.from, 4);
    EXPECT_EQ(dialogs.offered.to, 5);
    EXPECT_EQ(d.GetPlayRangeStart(), map.GetMeasureStart(1));
    EXPECT_EQ(d.GetPlayRangeEnd(), map.GetMeasureEnd(2));
    EXPECT_TRUE(d.GetPlayer().GetLoop());

    dialogs.answer.playAll = true;
    ASSERT_TRUE(view.onCommand(32881));
    EXPECT_EQ(dialogs.offered.from, 2);
    EXPECT_EQ(d.GetPlayRangeStart(), midi::kNoTime);
    EXPECT_EQ(d.GetPlayRangeEnd(), midi::kNoTime);
    ASSERT_TRUE(view.onCommand(32881));
    EXPECT_LT(dialogs.offered.from, dialogs.offered.firstMeasure) << "no range: the whole piece";
}

// The first character typed into an empty text ticks its box; clearing it leaves the box ticked.
TEST(ScoreHeaderDialogTest, TypingIntoAnEmptyTextTicksItsBox) {
    framework::ScoreHeaderRequest r;
    r.title = "Sonata";
    dialogs::ScoreHeaderDialog dialog(r);
    EXPECT_FALSE(dialog.composerBox()->isChecked());
    QTest::keyClicks(dialog.composerEdit(), "B");
    EXPECT_TRUE(dialog.composerBox()->isChecked());
    dialog.composerEdit()->clear();
    QTest::keyClick(dialog.composerEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(dialog.composerBox()->isChecked());
    dialog.titleBox()->setChecked(false);
    QTest::keyClicks(dialog.titleEdit(), "s");
    EXPECT_FALSE(dialog.titleBox()->isChecked()) << "only an empty text's first character ticks";
    QTest::keyClicks(dialog.composerEdit(), "Bach");
    dialog.accept();
    EXPECT_EQ(dialog.result().composer, "Bach");
    EXPECT_EQ(dialog.result().title, "Sonatas");
    EXPECT_TRUE(dialog.result().showComposer);
}

// "Set Font..." chooses the style's font and its colour together: OK keeps both in the style,
// Cancel keeps neither, and a cancelled colour choice keeps the colour.
TEST(ScoreHeaderDialogTest, SetFontChoosesTheFontAndItsColour) {
    struct Colours : framework::ValueDialogs {
        bool askPlayRange(framework::PlayRangeRequest&) override { return false; }
        bool askGoTo(framework::GoToRequest&) override { return false; }
        bool askStartingMeasure(int&) override { return false; }
        bool askColour(std::uint32_t& colour) override {
            offered.push_back(colour);
            if (answers.empty()) return false;
            colour = answers.front();
            answers.erase(answers.begin());
            return true;
        }
        std::vector<std::uint32_t> offered, answers;
    } colours;
    framework::ValueDialogs* previous = framework::installValueDialogs(&colours);
    framework::ScoreHeaderRequest r;
    model::TextStyle title{std::span<const std::uint8_t, 132>(r.titleStyle)};
    title.setFaceName("Liberation Sans");
    title.setHeight(-32);
    title.setColour(0x102030);
    std::memcpy(r.titleStyle.data(), title.bytes().data(), r.titleStyle.size());
    dialogs::ScoreHeaderDialog dialog(r);
    QPushButton* titleFont = dialog.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).value(0);
    ASSERT_NE(titleFont, nullptr);
    ASSERT_EQ(titleFont->text(), QStringLiteral("Set Font..."));

    struct Case {
        bool ok;
        std::vector<std::uint32_t> answers;  // none: the colour dialog is cancelled
        std::uint32_t colour;
        int height;
    } const cases[] = {{false, {0x0000FF}, 0x102030, -32}, {true, {}, 0x102030, -40}, {true, {0x00FF00, 0x0000FF}, 0x0000FF, -40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ok << " " << c.answers.size());
        colours.answers = c.answers;
        colours.offered.clear();
        QTimer::singleShot(0, [&] {
            auto* d = dynamic_cast<dialogs::FontAndColourDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            QFont f = d->chosenFont();
            f.setPointSize(30);
            d->fontChooser()->setCurrentFont(f);
            for (std::size_t i = 0; i < std::max<std::size_t>(1, c.answers.size()); ++i) d->colourButton()->click();
            if (c.ok) d->accept();
            else d->reject();
        });
        titleFont->click();
        ASSERT_FALSE(colours.offered.empty());
        EXPECT_EQ(colours.offered.front(), 0x102030u) << "the dialog opens on the stored colour";
        const model::TextStyle now{std::span<const std::uint8_t, 132>(dialog.result().titleStyle)};
        EXPECT_EQ(now.colour(), c.colour);
        EXPECT_EQ(now.height(), c.height);
        EXPECT_EQ(now.faceName(), "Liberation Sans");
    }
    framework::installValueDialogs(previous);
}

// Tempo: a new beat unit keeps the speed; typed values are held within 30-200 and move the slider.
TEST(TempoDialogTest, UnitChangesKeepTheSpeed) {
    dialogs::TempoDialog dialog({4, 120, 1});
    EXPECT_EQ(dialog.unitBox()->currentIndex(), 1);
    EXPECT_EQ(dialog.slider()->value(), 12);
    dialog.unitBox()->setCurrentIndex(2);
    Q_EMIT dialog.unitBox()->activated(2);
    EXPECT_EQ(dialog.presenter().request().unitWord, 260);
    EXPECT_EQ(dialog.bpmBox()->value(), 80) << "quarter 120 is dotted quarter 80";
    dialog.bpmBox()->setValue(250);
    EXPECT_EQ(dialog.presenter().request().bpm, 200);
    EXPECT_EQ(dialog.slider()->value(), 20);
    dialog.slider()->setValue(5);
    EXPECT_EQ(dialog.presenter().request().bpm, 50);

    dialogs::TempoDialog fixedOn({0, 0, -1});
    EXPECT_EQ(fixedOn.presenter().request().unitWord, 4);
    EXPECT_EQ(fixedOn.presenter().request().bpm, 120);
    EXPECT_FALSE(fixedOn.visibleBox()->isEnabled());
}

}  // namespace
}  // namespace app
