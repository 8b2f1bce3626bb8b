// The Drum Set dialog: the map's layout and default set, drags in both directions, drops without a
// target, unlinking, the incompleteness question and the drums sounded with Shift.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <vector>

#include "midi/objects/drum_key_map.h"
#include "midi/timer/timer_library.h"
#include "playback_ui/midi_settings/drum_set_dialog.h"
#include "platform/services.h"
#include "support/fakes.h"
#include "support/recording_timer_library.h"

namespace playback_ui {
namespace {

// Serves both as the starting set and as the expected value, so the tests compare with the
// library's own default instead of a copied table.
midi::DrumKeyMap defaultSet() {
    midi::DrumKeyMap set{};
    midi::InitDefaultDrumKeys(set);
    return set;
}

QPoint centreOf(const DrumMapItem& item) { return item.rect.center(); }
// The result of nameOfKey() is dereferenced unchecked, so the key must be one of the 47 named
// keys, 35 to 81.
QPoint nameAt(const DrumMap& map, int key) { return centreOf(*map.nameOfKey(key)); }
QPoint positionAt(const DrumMap& map, int i) { return centreOf(map.positions().at(std::size_t(i))); }

TEST(DrumMap, LaysOutTheNamesAndPositionsOfTheDefaultSet) {
    const DrumMap map(defaultSet());
    EXPECT_EQ(DrumMap::pictureRect(), QRect(162, 12, 135, 376));
    // The sizes are asserted since the checks below index up to position 24.
    ASSERT_EQ(map.names().size(), 47u);
    ASSERT_EQ(map.positions().size(), 25u);
    EXPECT_EQ(map.positions()[0].key, 36);
    EXPECT_EQ(map.positions()[24].key, 81);
    EXPECT_EQ(map.nameText(36 - DrumMap::kFirstKey), "Bass Drum 1");
    EXPECT_EQ(map.nameText(81 - DrumMap::kFirstKey), "Open Triangle");
    struct Case {
        // A reference into the map's own items, so the map must outlive the cases.
        const DrumMapItem& item;
        QRect rect;  // left, top, right, bottom exclusive
        // A position has two anchors, at its left edge and one pixel past its right edge, such as
        // 208 and 291. A name has one, on the side facing the picture: 358 for a name on the
        // right, 102 for one on the left. (-1, -1) means no second anchor.
        QPoint anchorA, anchorB;
    } cases[] = {
        {*map.nameOfKey(35), QRect(QPoint(358, 373), QPoint(457, 385)), {358, 379}, {-1, -1}},
        {*map.nameOfKey(59), QRect(QPoint(358, 13), QPoint(457, 25)), {358, 19}, {-1, -1}},
        {*map.nameOfKey(60), QRect(QPoint(2, 351), QPoint(101, 363)), {102, 357}, {-1, -1}},
        {map.positions()[0], QRect(QPoint(208, 373), QPoint(290, 386)), {208, 380}, {291, 380}},
        {map.positions()[8], QRect(QPoint(168, 253), QPoint(290, 266)), {168, 260}, {291, 260}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.key);
        // Rows are 15 pixels apart: from key 35 at 373 up to key 59 at 13 is 24 rows, and from
        // position 0 at 373 to position 8 at 253 is 8 rows.
        EXPECT_EQ(c.item.rect, c.rect);
        EXPECT_EQ(c.item.anchorA, c.anchorA);
        EXPECT_EQ(c.item.anchorB, c.anchorB);
    }
    // A link to a name on the right ends at the position's right anchor.
    EXPECT_EQ(map.positions()[0].closestAnchors(*map.nameOfKey(36)), std::make_pair(QPoint(291, 380), QPoint(358, 364)));
    EXPECT_EQ(map.hitTest(QPoint(0, 0)), nullptr);
}

TEST(DrumMap, DragsLinkInBothDirectionsAndADropWithoutTargetChangesNothing) {
    DrumMap map(defaultSet());
    // Position 3 to "Crash Cymbal 1".
    map.beginDrag(positionAt(map, 3));
    // trackDrag() returns true when the drop target changes. One pixel further the pointer is
    // still on the same name, so the next call returns false.
    EXPECT_TRUE(map.trackDrag(nameAt(map, 49)));
    EXPECT_FALSE(map.trackDrag(nameAt(map, 49) + QPoint(1, 0)));
    EXPECT_TRUE(map.drop());
    EXPECT_EQ(map.set()[3], 49);
    // The set and the laid-out item both hold the key, and a drop has to update both.
    EXPECT_EQ(map.positions()[3].key, 49);
    EXPECT_FALSE(map.dragging());

    // "Cowbell" to position 10.
    map.beginDrag(nameAt(map, 56));
    map.trackDrag(positionAt(map, 10));
    EXPECT_TRUE(map.drop());
    // The set is indexed by position, so a drag that starts at a name still writes the key into
    // the position's entry.
    EXPECT_EQ(map.set()[10], 56);

    // From a name over a position onto another name: the target is cleared, nothing changes.
    const midi::DrumKeyMap before = map.set();
    map.beginDrag(nameAt(map, 40));
    EXPECT_TRUE(map.trackDrag(positionAt(map, 12)));
    EXPECT_NE(map.dropTarget(), nullptr);
    // Two names cannot be linked, but losing the target is a change too, so this returns true.
    EXPECT_TRUE(map.trackDrag(nameAt(map, 41)));
    EXPECT_EQ(map.dropTarget(), nullptr);
    EXPECT_FALSE(map.drop());
    EXPECT_EQ(map.set(), before);

    // Right click cancels a drag first, then unlinks a position; elsewhere it does nothing.
    map.beginDrag(positionAt(map, 5));
    EXPECT_TRUE(map.rightClick(positionAt(map, 5)));
    EXPECT_FALSE(map.dragging());
    // The first right click used itself up on cancelling the drag, so the link to 37 is still
    // there.
    EXPECT_EQ(map.set()[5], 37);
    EXPECT_TRUE(map.rightClick(positionAt(map, 5)));
    // 0 marks a position without a drum, and one such entry is enough to make the set incomplete.
    EXPECT_EQ(map.set()[5], 0);
    EXPECT_FALSE(map.rightClick(nameAt(map, 40)));
    EXPECT_FALSE(map.isComplete());
    map.resetToDefault();
    EXPECT_EQ(map.set(), defaultSet());
    // Position 3 was linked to 49 above; its default 63 shows that the items are refreshed along
    // with the set.
    EXPECT_EQ(map.positions()[3].key, 63);
}

TEST(DrumMap, ShiftPlaysEachNewDrumOnceOnChannelTen) {
    testing_support::RecordingTimerLibrary log;
    // The override is a plain pointer to a local, so it is taken back below before the log goes
    // out of scope.
    midi::setTimerLibraryOverride(&log);
    DrumMap map(defaultSet());
    map.soundAt(nameAt(map, 38));
    // Still on the same name, so no new note is sounded.
    map.soundAt(nameAt(map, 38) + QPoint(2, 0));
    map.soundAt(nameAt(map, 42));
    // Leaving the names ends the note of 42; the second call finds nothing sounding and adds
    // nothing.
    map.soundAt(QPoint(0, 0));
    map.soundAt(QPoint(0, 0));
    midi::setTimerLibraryOverride(nullptr);
    // The log writes the end of a note as a negative key with velocity 0. Channels count from 0,
    // so 9 is channel ten.
    const std::vector<testing_support::RecordingTimerLibrary::Note> expected{{38, 85, 9}, {-38, 0, 9}, {42, 85, 9}, {-42, 0, 9}};
    EXPECT_EQ(log.notes, expected);
    EXPECT_EQ(map.soundingKey(), 0);
}

// Delivers the event directly and returns once it is handled. Qt tells the button that caused an
// event from the buttons held: a move has no causing button but the left one held, a release names
// the left button with none held any more.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

TEST(DrumSetDialog, MouseDragsRelinkAndAnIncompleteSetIsQuestionedOnOk) {
    testing_support::ScriptedMessageBoxes boxes;
    // Message boxes are answered from the script while this object lives, so no real box can block
    // the test.
    platform::ScopedMessageBoxes scoped(boxes);
    DrumSetDialog dialog(defaultSet());
    dialog.show();
    DrumMapWidget* w = dialog.mapWidget();
    const DrumMap& map = w->map();
    send(w, QEvent::MouseButtonPress, positionAt(map, 2), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, nameAt(map, 70), Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, nameAt(map, 70), Qt::LeftButton, Qt::NoButton);
    // Unlinks position 5, which is what makes the set incomplete for the question below.
    send(w, QEvent::MouseButtonPress, positionAt(map, 5), Qt::RightButton, Qt::RightButton);
    midi::DrumKeyMap copied{};
    CopyDrumKeyMap(*w, copied);
    EXPECT_EQ(copied[2], 70);
    EXPECT_EQ(copied[5], 0);

    // The answers are used in order: No keeps the dialog open on the first accept, Yes lets the
    // second one close it.
    boxes.answers = {platform::kIdNo, platform::kIdYes};
    dialog.accept();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Drum set is not completed.\nDo you want to finish assignment anyway?");
    EXPECT_EQ(boxes.shown[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_TRUE(dialog.isVisible());
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Default then OK: complete, no question.
    DrumSetDialog again(copied);
    again.show();
    again.defaultButton()->click();
    again.accept();
    // Still the two questions from the first dialog.
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(again.result(), QDialog::Accepted);
    CopyDrumKeyMap(*again.mapWidget(), copied);
    EXPECT_EQ(copied, defaultSet());
}

}  // namespace
}  // namespace playback_ui
