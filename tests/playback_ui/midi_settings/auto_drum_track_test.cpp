// The Automatic Drum Track dialog: its sections edited through the presenter, the state of its
// controls, the document's stored sections, and the Qt dialog driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>

#include "document/score_document.h"
#include "midi/objects/drum_style.h"
#include "platform/temp_files.h"
#include "playback_ui/midi_settings/auto_drum_track_dialog.h"
#include "support/golden.h"

namespace playback_ui {
namespace {

// Styles A, B and C (C with 12 beats, so numeric and text order differ) in a folder of their own.
class AutoDrumTrack : public ::testing::Test {
protected:
    // Saves the styles as B, A, C, so the sorted order the tests expect cannot come from the order
    // of creation. Genre and beats differ too: A is 3 beats and genre 5, B is 4 and 2, C is 12 and
    // 1.
    void SetUp() override {
        const std::filesystem::path folder(dir.path().toStdString());
        midi::SetStyleFolders({folder});
        for (auto [name, beats, genre] : {std::tuple{"B", 4u, 2}, std::tuple{"A", 3u, 5}, std::tuple{"C", 12u, 1}}) {
            midi::DrumStyle s;
            s.beatsPerMeasure = beats;
            s.genre = std::uint8_t(genre);
            // One hit is enough for hasHits() to tell a style that was loaded from its file from
            // one that merely carries a name.
            s.hits = {{0, 0, 0, 36, 500, 100}};
            ASSERT_TRUE(midi::SaveDrumStyle(s, folder / (std::string(name) + ".qvd")));
        }
    }
    // The folder list is shared by the whole process, so it is emptied here, before the fixture's
    // members go and QTemporaryDir deletes the folder.
    void TearDown() override { midi::SetStyleFolders({}); }

    // Puts " | " between lines so that a whole section list compares as one string. The separator
    // depends on the text gathered so far being non-empty, which holds because a formatted line
    // starts with its measures, even for silence.
    static std::string joined(const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines) s += (s.empty() ? "" : " | ") + l;
        return s;
    }
    // Rows move when the list is sorted, so tests look a style up by name. An unknown name gives
    // -1, and so does the "" that stands for silence in the steps below.
    static int rowOf(const AutoDrumTrackModel& m, const std::string& name) {
        for (std::size_t i = 0; i < m.styles().size(); ++i)
            if (m.styles()[i].name == name) return int(i);
        return -1;
    }

    QTemporaryDir dir;
};

TEST_F(AutoDrumTrack, InsertingAndEditingGiveTheSections) {
    using M = AutoDrumTrackModel;
    struct Step {
        std::string style;  // "" inserts silence; "X", "Del", "<", ">" press those buttons
        // Insert steps count from 1 as the dialog does, but the button steps use this as a
        // zero-based line: {"X", 2} clears the third line.
        int measure;        // from measure (1-based), or a line to select first
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string lines;
    };
    // In the expected text "..." marks a section that runs to the end, and nothing after the tab
    // means silence. For {"A", 1}, {"B", 5}, A first runs to the end, then B cuts it to 1 - 4 and
    // takes over the open end itself.
    const Case cases[] = {
        {"one style runs to the end", {{"A", 1}}, "  1 - ...\tA"},
        {"a later style cuts the first", {{"A", 1}, {"B", 5}}, "  1 - 4  \tA |   5 - ...\tB"},
        {"the same style again merges", {{"A", 1}, {"A", 5}}, "  1 - ...\tA"},
        {"silence cuts the style before it", {{"A", 1}, {"B", 5}, {"", 9}},
         "  1 - 4  \tA |   5 - 8  \tB |   9 - ...\t"},
        {"X on the trailing silence lets B run on", {{"A", 1}, {"B", 5}, {"", 9}, {"X", 2}},
         "  1 - 4  \tA |   5 - ...\tB"},
        {"a style after a gap leaves silence first", {{"B", 3}}, "  1 - 2  \t |   3 - ...\tB"},
        {"X on a style leaves silence", {{"A", 1}, {"B", 5}, {"X", 0}}, "  1 - 4  \t |   5 - ...\tB"},
        {"Delete all", {{"A", 1}, {"B", 5}, {"Del", 0}}, "  1 - ...\t"},
        {"swap with next exchanges the measures", {{"A", 1}, {"B", 5}, {">", 0}},
         "  1 - 4  \tB |   5 - ...\tA"},
        {"from measure 0 counts as 1", {{"A", 0}}, "  1 - ...\tA"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh model, so neither sections nor the selection carry over from the
        // case before.
        M m{midi::DrumSectionList{}};
        for (const Step& s : c.steps) {
            if (s.style == "X" || s.style == "Del" || s.style == "<" || s.style == ">") {
                // The buttons act on the current section, so the line has to be selected before
                // the press.
                m.selectLine(s.measure);
                if (s.style == "X") m.clearCurrent();
                if (s.style == "Del") m.deleteAll();
                if (s.style == "<") m.swapWithPrev();
                if (s.style == ">") m.swapWithNext();
                continue;
            }
            // For silence the row is -1, which leaves no style selected; insertSilence() needs the
            // measure alone.
            m.selectStyle(rowOf(m, s.style));
            m.setFromMeasure(s.measure);
            if (s.style.empty()) m.insertSilence();
            else m.insertStyle();
        }
        EXPECT_EQ(joined(m.lines()), c.lines) << c.what;
    }
}

TEST_F(AutoDrumTrack, TheControlsFollowTheSelectedSection) {
    AutoDrumTrackModel m{midi::DrumSectionList{}};
    m.selectStyle(rowOf(m, "A"));
    // No measure was set, so this also relies on a new model starting from measure 1.
    m.insertStyle();
    m.selectStyle(rowOf(m, "B"));
    m.setFromMeasure(5);
    m.insertStyle();
    m.setFromMeasure(9);
    m.insertSilence();  // A 1-4, B 5-8, silence 9-

    m.selectLine(0);
    EXPECT_TRUE(m.begin().shown);
    EXPECT_EQ(m.begin().minimum, 1);
    // B covers 5 to 8, so a begin of 7 for A still leaves measure 8 to B.
    EXPECT_EQ(m.begin().maximum, 7);  // up to the measure before B's last
    EXPECT_EQ(m.begin().value, 1);
    EXPECT_EQ(m.end().value, 4);
    EXPECT_FALSE(m.canSwapWithPrev());
    EXPECT_TRUE(m.canSwapWithNext());

    m.selectLine(2);  // silence: nothing to edit
    // The four flags are joined by "or" inside one EXPECT_FALSE, so a single field left shown or
    // enabled fails the check.
    EXPECT_FALSE(m.begin().enabled || m.begin().shown || m.end().enabled || m.end().shown);
    EXPECT_TRUE(m.canSwapWithPrev());
    EXPECT_FALSE(m.canSwapWithNext());

    // Growing B's end moves the silence on; moving B's begin keeps it selected.
    m.selectLine(1);
    // A starts at 1, so 2 is the earliest begin for B that leaves A a measure.
    EXPECT_EQ(m.begin().minimum, 2);  // after A's first measure
    // B grows from 5 - 8 to 5 - 12, and the silence gives way, starting at 13 instead of 9.
    m.setEnd(12);
    EXPECT_EQ(joined(m.lines()), "  1 - 4  \tA |   5 - 12 \tB |  13 - ...\t");
    // The section before gives way in the same manner: A shrinks from 1 - 4 to 1 - 2 while B's end
    // stays at 12.
    m.setBegin(3);
    EXPECT_EQ(joined(m.lines()), "  1 - 2  \tA |   3 - 12 \tB |  13 - ...\t");
    EXPECT_EQ(m.selectedLine(), 1);
    EXPECT_EQ(m.begin().value, 3);

    // A section to the end has no End field.
    m.selectLine(0);
    m.clearCurrent();
    m.selectLine(1);
    m.clearCurrent();
    EXPECT_EQ(joined(m.lines()), "  1 - ...\t");
}

TEST_F(AutoDrumTrack, TheStylesSortByTheClickedColumn) {
    AutoDrumTrackModel m{midi::DrumSectionList{}};
    auto names = [&] {
        std::string s;
        for (const auto& r : m.styles()) s += r.name;
        return s;
    };
    EXPECT_EQ(names(), "ABC");
    // C is selected before the sorting so that the last check can see whether the selection
    // follows the style or stays on the row number.
    m.selectStyle(rowOf(m, "C"));
    m.sortStyles(AutoDrumTrackModel::kBeats);
    // Sorted as text, 12 would come before 3 and 4 and the result would be "CAB".
    EXPECT_EQ(names(), "ABC");  // 3, 4, 12: numeric, not text order
    m.sortStyles(AutoDrumTrackModel::kGenre);
    // By genre number the order would be C, B, A (1, 2, 5). "ACB" shows that the genre names are
    // compared, so the names are printed on failure.
    EXPECT_EQ(names(), "ACB") << midi::GenreName(5) << " " << midi::GenreName(1) << " " << midi::GenreName(2);
    EXPECT_EQ(m.selectedStyle(), 1);  // the selection stays on C
}

TEST_F(AutoDrumTrack, TheDocumentKeepsStyledSectionsOnly) {
    using document::enf::DrumSection;
    // Stored measures count from 0 with an inclusive end, so {0, 3} is shown as 1 - 4, and INT_MAX
    // stands for an open end. The rejected entries start before 0, end before they begin, or have
    // a path separator in the name.
    const std::vector<DrumSection> stored = {
        {0, 3, "A"}, {4, INT_MAX, "B"},
        // Not sections: left out.
        {-2, 5, "A"}, {7, 6, "A"}, {8, 9, "../x"}, {8, 9, "a/b"},
    };
    const midi::DrumSectionList list = DrumSectionsFromDocument(stored);
    std::vector<std::string> lines;
    for (const midi::DrumStyle& s : list.sections()) lines.push_back(midi::DrumSectionList::formatSection(s));
    EXPECT_EQ(joined(lines), "  1 - 4  \tA |   5 - ...\tB");
    // The document stores a name and a range, so the hits must have been read from the style's
    // file during the conversion.
    EXPECT_TRUE(list.sections().front().hasHits());
    const std::vector<DrumSection> back = DrumSectionsForDocument(list);
    EXPECT_EQ(back, (std::vector<DrumSection>{{0, 3, "A"}, {4, INT_MAX, "B"}}));

    AutoDrumTrackModel gaps{DrumSectionsFromDocument({{2, 3, "A"}})};
    EXPECT_EQ(joined(gaps.lines()), "  1 - 2  \t |   3 - 4  \tA |   5 - ...\t");  // gaps are silence
    // The silences the model added around 3 - 4 are dropped on the way back, so the document gets
    // the same single entry again.
    EXPECT_EQ(DrumSectionsForDocument(gaps.sections()), (std::vector<DrumSection>{{2, 3, "A"}}));
}

TEST_F(AutoDrumTrack, TheDialogIsDrivenThroughItsControls) {
    AutoDrumTrackDialog dialog{midi::DrumSectionList{}};
    QTreeWidget* table = dialog.styleTable();
    // The count is asserted because the lines below use the items without checking for null.
    ASSERT_EQ(table->topLevelItemCount(), 3);
    EXPECT_EQ(table->topLevelItem(2)->text(0), "C");
    EXPECT_EQ(table->topLevelItem(2)->text(2), "12");
    table->setCurrentItem(table->topLevelItem(1));  // B
    dialog.fromMeasure()->setValue(5);
    dialog.insertButton()->click();
    dialog.fromMeasure()->setValue(9);
    dialog.insertSilentsButton()->click();
    QListWidget* list = dialog.sectionList();
    ASSERT_EQ(list->count(), 3);
    // simplified() folds the padding and the tab into single spaces, so "  5 - 8  \tB" becomes "5
    // - 8 B".
    EXPECT_EQ(list->item(1)->text().simplified(), "5 - 8 B");
    EXPECT_EQ(list->currentRow(), 0);
    // The dialog is never shown here, so isVisible() would be false for its children in any case;
    // isHidden() reports whether the field itself was hidden.
    EXPECT_TRUE(dialog.beginMeasure()->isHidden());  // the silence before B

    list->setCurrentRow(1);
    EXPECT_FALSE(dialog.beginMeasure()->isHidden());
    EXPECT_EQ(dialog.beginMeasure()->value(), 5);
    EXPECT_EQ(dialog.endMeasure()->value(), 8);
    dialog.endMeasure()->setValue(10);
    EXPECT_EQ(list->item(1)->text().simplified(), "5 - 10 B");
    EXPECT_EQ(list->item(2)->text().simplified(), "11 - ...");
    dialog.swapPrevButton()->click();
    // B changes places with the silence before it and the selection goes with it, which leaves
    // nothing to swap with in front.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_FALSE(dialog.swapPrevButton()->isEnabled());

    // A header click sorts by that column.
    table->header()->sectionClicked(1);
    // Column 1 holds the genre, so the order is A, C, B and C moves up from the third row.
    EXPECT_EQ(table->topLevelItem(1)->text(0), "C");
    dialog.deleteAllButton()->click();
    EXPECT_EQ(list->count(), 1);
}

TEST_F(AutoDrumTrack, OkStoresTheSectionsInTheDocumentAndCancelKeepsThem) {
    const std::filesystem::path temp = testing_support::testTempDir();
    platform::setPrivateTempDir(temp);
    auto score = std::make_unique<document::CEMFDoc>();
    ASSERT_TRUE(score->onNewDocument());
    score->drumSections() = {{0, INT_MAX, "A"}};
    // Cleared after the setup, so that a modified flag seen later can come from the dialog alone.
    score->setModifiedFlag(false);

    // Must be called before the dialog is run: the modal call blocks, and the zero timer fires
    // inside its event loop. The lambda copies its captures because answer() has returned by then.
    auto answer = [](bool ok, const std::function<void(AutoDrumTrackDialog&)>& edit) {
        QTimer::singleShot(0, [ok, edit] {
            auto* d = dynamic_cast<AutoDrumTrackDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            edit(*d);
            ok ? d->accept() : d->reject();
        });
    };
    auto insertC = [](AutoDrumTrackDialog& d) {
        // Row 2 is C in the initial name order.
        d.styleTable()->setCurrentItem(d.styleTable()->topLevelItem(2));
        d.fromMeasure()->setValue(3);
        d.insertButton()->click();
    };
    answer(false, insertC);
    EXPECT_FALSE(RunAutoDrumTrackDialog(*score, nullptr));
    EXPECT_EQ(score->drumSections(), (std::vector<document::enf::DrumSection>{{0, INT_MAX, "A"}}));
    EXPECT_FALSE(score->isModified());

    answer(true, insertC);
    EXPECT_TRUE(RunAutoDrumTrackDialog(*score, nullptr));
    // C from measure 3 cuts A to measures 1 - 2, stored from zero as {0, 1}, and C takes the open
    // end from index 2.
    EXPECT_EQ(score->drumSections(), (std::vector<document::enf::DrumSection>{{0, 1, "A"}, {2, INT_MAX, "C"}}));
    EXPECT_TRUE(score->isModified());
}

}  // namespace
}  // namespace playback_ui
