// The structure commands through their windows, answered by a script: OK applies one undo step
// that Undo takes back byte for byte; Cancel and Escape leave the score, its history and its
// modified flag alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/structure/structure_commands.h"
#include "dialogs/structure/structure_dialogs.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/new_score_fixture.h"

namespace dialogs {
namespace {

using test::script;

struct StructureCommandsTest : test::NewScoreTest {
    void SetUp() override {
        platform::programSettings().application.setOption(platform::option_bits::kAskCloseDocuments, false);
        NewScoreTest::SetUp();
    }
    std::string dump() { return dumpWithTables(); }
    int lastDistance() {
        const model::StaffLayoutTable t = doc->scoreModel()->GetPartStaffLayout(store::kEditRow);
        return t.entry(t.size() - 1).distance();
    }
    void expectOneUndoStepBack(const std::string& before) {
        EXPECT_TRUE(doc->isModified());
        EXPECT_NE(dump(), before);
        doc->OnEditUndo();
        EXPECT_EQ(dump(), before);
    }
};

TEST_F(StructureCommandsTest, ArrangeSystemsRefusesOutOfRangeThenSetsTheSpacing) {
    const std::string before = dump();
    script<ArrangeSystemsDialog>([](ArrangeSystemsDialog& d) {
        EXPECT_FALSE(d.systemsEdit()->isEnabled());
        d.spacingEdit()->setText("10001");
        d.accept();
        EXPECT_TRUE(d.isVisible());
        d.countButton()->click();
        EXPECT_FALSE(d.spacingEdit()->isEnabled());
        d.systemsEdit()->setText("21");
        d.accept();
        EXPECT_TRUE(d.isVisible());
        d.systemsEdit()->setText("3");
        d.spacingEdit()->setText("10000");
        d.spacingButton()->click();
        d.accept();
    });
    EXPECT_EQ(RunArrangeSystemsCommand(*doc, nullptr), ArrangeSystems::kFixedSpacing);
    EXPECT_EQ(services.boxes.shown.size(), 2u);
    EXPECT_EQ(lastDistance(), 10000);
    expectOneUndoStepBack(before);

    script<ArrangeSystemsDialog>([](ArrangeSystemsDialog& d) { d.reject(); });
    EXPECT_EQ(RunArrangeSystemsCommand(*doc, nullptr), 0);
    EXPECT_EQ(dump(), before);
}

// A fixed number of systems per page: each group of that many systems fills the room between the
// margins with the space below its systems (the part's table takes the last share); a count whose
// systems cannot fit shows the message and leaves the score as it was, not half arranged.
TEST_F(StructureCommandsTest, ArrangeSystemsByCountFillsEachPageOrChangesNothing) {
    model::ScoreModel& m = *doc->scoreModel();
    struct System {
        int room, own, below;  // page room, height without the space below, the space below
    };
    const auto systems = [&] {
        std::vector<System> out;
        const store::StaffSizeTableRef sizes = m.GetContext()->staffSizes();
        m.SelectRowPart(0, 0);
        for (int page = 0; m.SelectRowPage(0, page); ++page)
            for (int s = 0; m.SelectRowSystem(0, s); ++s) {
                const store::PageFormatRef f = m.GetRowPageFormat(0);
                const model::StaffLayoutTable t = m.GetRowStaffLayout(0);
                out.push_back({f.pageHeight() - f.topMargin() - f.bottomMargin(),
                               t.size() + 2 + t.GetTotalHeight(sizes, true), t.entry(t.size() - 1).distance()});
            }
        m.SelectRowPart(0, 0);
        return out;
    };
    ASSERT_GE(systems().size(), 2u);
    for (int perPage : {1, 2}) {
        SCOPED_TRACE(perPage);
        m.SelectRowPart(0, 0);
        ASSERT_EQ(ArrangeSystemsPerPage(m, perPage), 1);
        const std::vector<System> after = systems();
        // The first group: its systems and their spaces take the room, short of a dot per system.
        int filled = 0;
        for (int i = 0; i < perPage; ++i) filled += after[std::size_t(i)].own + after[std::size_t(i)].below;
        EXPECT_LE(filled, after[0].room);
        EXPECT_GE(filled, after[0].room - 2 * perPage);
        EXPECT_EQ(after[0].below, after[std::size_t(perPage - 1)].below);
    }

    // Through the command: one undo step.
    std::string before = dump();
    script<ArrangeSystemsDialog>([](ArrangeSystemsDialog& d) {
        d.countButton()->click();
        d.systemsEdit()->setText("1");
        d.accept();
    });
    EXPECT_EQ(RunArrangeSystemsCommand(*doc, nullptr), ArrangeSystems::kFixedCount);
    EXPECT_TRUE(doc->isModified());
    doc->OnEditUndo();
    EXPECT_EQ(dump(), before);

    // A page too short for one system.
    m.SelectRowPart(0, 0);
    m.SelectRowPage(0, 0);
    const store::PageFormatRef f = m.GetRowPageFormat(0);
    f.setWord(7, std::int16_t(f.topMargin() + f.bottomMargin() + 20));
    doc->setModifiedFlag(false);
    before = dump();
    const std::size_t boxes = services.boxes.shown.size();
    script<ArrangeSystemsDialog>([](ArrangeSystemsDialog& d) {
        d.countButton()->click();
        d.systemsEdit()->setText("1");
        d.accept();
    });
    EXPECT_EQ(RunArrangeSystemsCommand(*doc, nullptr), 0);
    EXPECT_EQ(services.boxes.shown.size(), boxes + 1);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(doc->isModified());
}

TEST_F(StructureCommandsTest, StaveTemplatesEscapeTwiceChangesNothingAndOkWritesTheClampedHeight) {
    const std::string before = dump();
    script<StaveTemplatesDialog>([](StaveTemplatesDialog& d) {
        d.openCell(0, StaveTemplates::kHeightColumn);
        ASSERT_TRUE(d.editor()->isVisible());
        d.editor()->setText("250");
        d.reject();  // the first Escape closes only the editor
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    EXPECT_FALSE(RunStaveTemplatesCommand(*doc, nullptr));
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(services.beeper.beeps.size(), 1u);

    script<StaveTemplatesDialog>([](StaveTemplatesDialog& d) {
        d.openCell(0, StaveTemplates::kHeightColumn);
        d.editor()->setText("500");
        d.accept();  // commits the cell, stays open
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.list()->item(0, 1)->text(), "300");
        d.accept();
    });
    EXPECT_TRUE(RunStaveTemplatesCommand(*doc, nullptr));
    EXPECT_EQ(doc->scoreModel()->GetStaffSizeTable().height(0), 300);
    expectOneUndoStepBack(before);
}

TEST_F(StructureCommandsTest, SystemManagerHidesAStaffOnOkAndCancelLeavesAllAlone) {
    const std::string before = dump();
    script<SystemManagerDialog>([](SystemManagerDialog& d) {
        d.visibilityBox(1)->click();
        ASSERT_TRUE(d.openCell(0, SystemManagerDialog::kStaffColumn));
        d.textEditor()->setText("777");
        ASSERT_TRUE(d.commitCell());
        d.reject();
    });
    EXPECT_EQ(RunSystemManagerCommand(*doc, nullptr), 2);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(doc->isModified());

    script<SystemManagerDialog>([](SystemManagerDialog& d) {
        EXPECT_FALSE(d.okButton()->isEnabled());
        d.applyToBox()->setCurrentIndex(0);  // System
        EXPECT_FALSE(d.aspectBox(1)->isEnabled());  // no part names for one system under Active
        d.visibilityBox(1)->click();
        d.aspectBox(0)->click();
        EXPECT_TRUE(d.okButton()->isEnabled());
        d.okButton()->click();
    });
    EXPECT_EQ(RunSystemManagerCommand(*doc, nullptr), 1);
    model::ScoreModel& m = *doc->scoreModel();
    m.SelectRowPart(0, 0);
    m.SelectRowPage(0, 0);
    m.SelectRowSystem(0, 0);
    EXPECT_EQ(m.GetRowStaffLayout(store::kEditRow).size(), 1);
    m.SelectRowSystem(0, 1);
    EXPECT_EQ(m.GetRowStaffLayout(store::kEditRow).size(), 2);
    expectOneUndoStepBack(before);

    // The navigator moves without asking while nothing was committed, and the list follows.
    script<SystemManagerDialog>([this](SystemManagerDialog& d) {
        EXPECT_FALSE(d.navigatorButton(2)->isEnabled());  // << Prev System on the first system
        d.visibilityBox(1)->click();
        ASSERT_TRUE(d.navigatorButton(3)->isEnabled());
        d.navigatorButton(3)->click();
        EXPECT_EQ(doc->scoreModel()->GetRowSystemIndex(store::kEditRow), 1);
        EXPECT_TRUE(d.visibilityBox(1)->isChecked());  // the new system shows both
        EXPECT_TRUE(d.navigatorButton(2)->isEnabled());
        d.reject();
    });
    EXPECT_EQ(RunSystemManagerCommand(*doc, nullptr), 2);
    EXPECT_EQ(dump(), before);

    // "Super" disables the visibility boxes and the Visibility aspect.
    script<SystemManagerDialog>([](SystemManagerDialog& d) {
        EXPECT_FALSE(d.aspectBox(0)->isEnabled());
        EXPECT_FALSE(d.visibilityBox(0)->isEnabled());
        EXPECT_TRUE(d.openCell(0, SystemManagerDialog::kNameColumn)) << "names are edited under Super";
        d.reject();  // closes the editor only
        d.reject();
    });
    EXPECT_EQ(RunSystemManagerCommand(*doc, nullptr, true), 2);
}

}  // namespace
}  // namespace dialogs
