// The options dialog: its rules as plain state, and the widget mirroring them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include "conversion/midi_to_score/options_dialog_state.h"
#include "conversion/midi_to_score/ui/midi_to_score_dialog.h"

namespace conversion::midi_to_score {
namespace {

TEST(OptionsDialogState, StartsAsTheDialogOpens) {
    // The remembered voice count lives outside the state objects and carries over between tests in
    // one process, so it is set before the first state is built; 0 gives way to the 2 expected
    // below.
    rememberMaxVoices(0);  // out of range: the default
    const OptionsDialogState multi(false, 10, true, false);
    const MidiToScoreOptions& o = multi.options();
    EXPECT_EQ(o.noteOnGrid, kGridDefault);
    EXPECT_EQ(o.durationGrid, kGridDefault);
    EXPECT_FALSE(o.tuplets);
    EXPECT_EQ(o.endMode, NoteEndMode::NoteOffs);
    EXPECT_EQ(o.lengthAdjust, LengthAdjust::Justify);
    EXPECT_TRUE(o.smoothVoices);
    EXPECT_FALSE(o.divideByBeats);
    EXPECT_EQ(o.maxVoices, 2);
    EXPECT_FALSE(o.byChannel);
    EXPECT_FALSE(multi.byChannelEnabled());
    EXPECT_FALSE(multi.lengthChoiceEnabled());
    EXPECT_EQ(multi.durationLabel(), "NoteOff");

    // The first constructor argument drives the channel split: true both switches it on and
    // enables its control, while false, as above, does neither.
    const OptionsDialogState single(true, 10);
    EXPECT_TRUE(single.options().byChannel);
    EXPECT_TRUE(single.byChannelEnabled());
}

TEST(OptionsDialogState, EnablingFollowsNoneAndTheEndMode) {
    OptionsDialogState s(false, 10);
    s.setEndMode(NoteEndMode::Lengths);
    EXPECT_TRUE(s.lengthChoiceEnabled());
    EXPECT_EQ(s.durationLabel(), "NoteDuration");
    // None outranks the end mode: the length choice closes although Lengths was chosen above.
    s.setNone(true);
    EXPECT_FALSE(s.gridsEnabled());
    EXPECT_FALSE(s.lengthChoiceEnabled());
    EXPECT_EQ(s.options().noteOnGrid, kGridNone);
    s.setNone(false);
    EXPECT_EQ(s.options().noteOnGrid, kGridDefault);
    EXPECT_EQ(s.options().durationGrid, kGridDefault);
    // Setting the note-on grid carries the duration grid along, and a triplet value turns tuplets
    // on without a call of its own.
    s.setNoteOnGrid(5);  // 1/8 triplet over 1/16
    EXPECT_EQ(s.options().durationGrid, 5);
    EXPECT_TRUE(s.options().tuplets);
    // The constructor's second argument caps the systems per page, so 40 is cut to 10.
    s.setSystemsPerPage(40);
    EXPECT_EQ(s.options().systemsPerPage, 10);
    s.setMeasuresPerSystem(9);
    EXPECT_EQ(s.options().measuresPerSystem, kMaxMeasuresPerSystemChoice);
}

TEST(OptionsDialogState, AcceptedVoicesBecomeTheNextDefault) {
    OptionsDialogState s(false, 4);
    s.setMaxVoices(4);
    s.accept();
    EXPECT_EQ(OptionsDialogState(false, 4).options().maxVoices, 4);
    // Puts the count back to 2, because accept() left 4 as the starting value for states built
    // later in this process.
    rememberMaxVoices(2);
}

TEST(MidiToScoreDialog, ControlsMirrorTheState) {
    MidiToScoreDialog dialog(OptionsDialogState(false, 8));
    auto* byChannel = dialog.findChild<QCheckBox*>();
    ASSERT_NE(byChannel, nullptr);
    // findChildren follows the order of the child widgets, so the indices below hold only while
    // the dialog keeps its combo boxes in this order.
    const QList<QComboBox*> combos = dialog.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 5);  // voices, two grids, measures, systems
    QComboBox* noteOn = combos[1];
    QComboBox* duration = combos[2];
    EXPECT_EQ(combos[4]->count(), 9);  // Auto and 1..8

    // A change of index from code emits currentIndexChanged just as a user's choice does, so this
    // drives the dialog's own handling. Index 5 is also the grid value 5 in the state.
    noteOn->setCurrentIndex(5);
    EXPECT_EQ(duration->currentIndex(), 5);
    EXPECT_EQ(dialog.state().options().durationGrid, 5);

    QRadioButton* durations = nullptr;
    QRadioButton* shorten = nullptr;
    // The buttons are found by their full caption, including the "&" of the access key; a reworded
    // caption leaves the pointer null and stops the test at the assertion below.
    for (QRadioButton* r : dialog.findChildren<QRadioButton*>()) {
        if (r->text() == "NoteOn / Note&Duration") durations = r;
        if (r->text() == "S&horten") shorten = r;
    }
    ASSERT_TRUE(durations && shorten);
    EXPECT_FALSE(shorten->isEnabled());
    // setChecked emits toggled but not clicked, so the dialog has to react to the former for the
    // state to follow.
    durations->setChecked(true);
    EXPECT_TRUE(shorten->isEnabled());
    EXPECT_EQ(dialog.state().options().endMode, NoteEndMode::Lengths);
    bool labelShown = false;
    for (QLabel* l : dialog.findChildren<QLabel*>()) labelShown = labelShown || l->text() == "NoteDuration";
    EXPECT_TRUE(labelShown);
    // A label's "&" marks an access letter only when the label has a buddy; otherwise it is printed.
    for (QLabel* l : dialog.findChildren<QLabel*>())
        if (l->text().contains(u'&')) {
            EXPECT_NE(l->buddy(), nullptr) << l->text().toStdString();
        }
}

}  // namespace
}  // namespace conversion::midi_to_score
