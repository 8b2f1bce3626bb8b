// The System Manager's state on a real document: the option row, cell commits with their
// refusals, and Apply per scope and aspect, each one undo step that gives the score back byte for
// byte; closing without Apply changes nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/structure/staff_list_box.h"
#include "dialogs/structure/structure_commands.h"
#include "dialogs/structure/structure_dialogs.h"
#include "framework/ui/range_field.h"
#include "dialogs/structure/system_manager.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "document/structure_commands.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/note_entry.h"
#include "store/score_levels.h"
#include "store/signatures.h"
#include "store/record_types.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/new_score_fixture.h"
#include "support/test_paths.h"

namespace dialogs {
namespace {

using document::CEMFDoc;

struct SystemManagerTest : test::NewScoreTest {
    void SetUp() override {
        NewScoreTest::SetUp();
        ASSERT_GE(systemCount(), 3);
    }
    std::string dump() { return dumpWithTables(); }
    // Row 0 on system `n` of the score part, counted across its pages.
    void goToSystem(int n) {
        m().SelectRowPart(0, 0);
        for (int page = 0; m().SelectRowPage(0, page); ++page) {
            const int here = m().GetRowSystemCount(0);
            if (n < here) {
                ASSERT_TRUE(m().SelectRowSystem(0, n));
                return;
            }
            n -= here;
        }
        FAIL() << "no such system";
    }
    int systemCount() {
        m().SelectRowPart(0, 0);
        int n = 0;
        for (int page = 0; m().SelectRowPage(0, page); ++page) n += m().GetRowSystemCount(0);
        return n;
    }
    // The staves (part-staff references), distances and sizes each system shows.
    struct SystemStaves {
        std::vector<int> refs, distances, sizes;
        bool operator==(const SystemStaves&) const = default;
    };
    std::vector<SystemStaves> systems() {
        std::vector<SystemStaves> out;
        const int n = systemCount();
        for (int s = 0; s < n; ++s) {
            goToSystem(s);
            SystemStaves v;
            const model::StaffLayoutTable t = m().GetRowStaffLayout(0);
            for (int i = 0; i < t.size(); ++i) {
                v.refs.push_back(t.entry(i).partStaffRef());
                v.distances.push_back(t.entry(i).distance());
                v.sizes.push_back(m().GetStaffSizeTable().height(t.entry(i).sizeIndex()));
            }
            v.refs.push_back(m().GetRowStaffCount(0));  // staff blocks of the system
            out.push_back(v);
        }
        goToSystem(0);
        return out;
    }
    std::string staffName(int staff) {
        store::ScoreContext& ctx = *m().GetContext();
        return model::GetPartStaffName(staff, ctx.partTable(), store::CurrentScorePartBlock(ctx, 0).staffArea());
    }
};

TEST(SystemManagerOptions, FollowTheControllingSystemAndTheScope) {
    struct Case {
        Controlling c;
        int applyTo;
        bool visibilityBoxes, namesEditable, visibilityAspect, namesAspect;
    };
    const Case cases[] = {
        {Controlling::kActive, apply_to::kSystem, true, false, true, false},
        {Controlling::kActive, apply_to::kSystemPlus, true, false, true, false},
        {Controlling::kActive, apply_to::kScorePart, true, true, true, true},
        {Controlling::kActive, apply_to::kSuperSystem, true, true, true, true},
        {Controlling::kActive, apply_to::kAll, true, true, true, true},
        {Controlling::kSuper, apply_to::kSystem, false, true, false, true},
        {Controlling::kSuper, apply_to::kAll, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applyTo);
        const SystemManagerOptions o = SystemManagerOptionsFor(c.c, c.applyTo);
        EXPECT_EQ(o.visibilityBoxes, c.visibilityBoxes);
        EXPECT_EQ(o.voiceBoxes, c.visibilityBoxes);
        EXPECT_EQ(o.namesEditable, c.namesEditable);
        EXPECT_EQ(o.visibilityAspect, c.visibilityAspect);
        EXPECT_EQ(o.namesAspect, c.namesAspect);
        EXPECT_TRUE(o.instrumentsEditable && o.spacingEditable && o.voicesAspect && o.spacingAspect);
    }
}

TEST(SystemManagerNames, LongNamesGetACutAbbreviation) {
    EXPECT_EQ(SystemManager::DefaultAbbreviation("Twenty characters ab"), "Twenty charact.");
    EXPECT_EQ(SystemManager::DefaultAbbreviation("Fifteen chars!!"), "Fifteen chars!!");
    EXPECT_EQ(SystemManager::DefaultAbbreviation(""), "");
}

TEST_F(SystemManagerTest, SuperDisablesTheVisibilityBoxesAndAspect) {
    SystemManager sm(*doc, true);
    EXPECT_EQ(sm.controlling(), Controlling::kSuper);
    EXPECT_FALSE(sm.SetVisibilityAspect(true));
    EXPECT_FALSE(sm.aspects().visibility);
    EXPECT_FALSE(sm.SetStaffShown(0, false));
    EXPECT_TRUE(sm.rowShown(0));
    // Ticked under "Active", the aspect is cleared when "Super" takes over.
    sm.SetControlling(Controlling::kActive);
    EXPECT_TRUE(sm.SetVisibilityAspect(true));
    sm.SetControlling(Controlling::kSuper);
    EXPECT_FALSE(sm.aspects().visibility);
}

TEST_F(SystemManagerTest, NoShownStaffWithVisibilityShowsMessage167AndWritesNothing) {
    const std::string before = dump();
    SystemManager sm(*doc, false);
    ASSERT_EQ(sm.rowCount(), 2);
    EXPECT_TRUE(sm.SetStaffShown(0, false));
    EXPECT_TRUE(sm.SetStaffShown(1, false));
    EXPECT_TRUE(sm.SetVisibilityAspect(true));
    EXPECT_EQ(sm.Apply(true), ApplyResult::kNothingShown);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text.toStdString(), "At least one staff must be checked to apply visibility.");
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(doc->isModified());
}

TEST_F(SystemManagerTest, SpacingOutsideItsRangeOrWithoutARoomForASizeIsRefused) {
    SystemManager sm(*doc, false);
    for (int bad : {0, -5, 5001, 70000}) {
        EXPECT_EQ(sm.CommitStaffSpacing(0, bad), CellResult::kOutOfRange) << bad;
        EXPECT_EQ(sm.CommitLineSpacing(0, bad), CellResult::kOutOfRange) << bad;
    }
    EXPECT_FALSE(sm.dirty());
    EXPECT_EQ(sm.CommitStaffSpacing(0, 5000), CellResult::kStored);
    EXPECT_EQ(sm.CommitStaffSpacing(0, 5000), CellResult::kUnchanged);
    // Fill the size table: the next new height finds no room and stores nothing.
    const model::StaffSizeTable sizes = sm.staffSizes();
    while (sizes.size() < 16) sizes.AddEntry();
    for (int i = 0; i < 16; ++i) sizes.setEntry(i, 5, std::int16_t(100 + i), 0);
    const std::string rowBefore = sm.RowText(1);
    EXPECT_EQ(sm.CommitLineSpacing(1, 333), CellResult::kNoSizeLeft);
    EXPECT_EQ(sm.RowText(1), rowBefore);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(sm.CommitLineSpacing(1, 105), CellResult::kStored);
}

// Closing without Apply leaves the score, its undo history and its modified flag alone.
TEST_F(SystemManagerTest, CancelChangesNothing) {
    const std::string before = dump();
    {
        SystemManager sm(*doc, false);
        sm.SetStaffShown(1, false);
        // Only a committed cell makes the navigator ask before moving; visibility boxes do not.
        EXPECT_FALSE(sm.dirty());
        EXPECT_TRUE(sm.visibilityChanged());
        sm.CommitStaffSpacing(0, 444);
        EXPECT_TRUE(sm.dirty());
        sm.SetNamesAspect(true);
        sm.CommitPartName(0, "Twenty characters ab");
    }
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(doc->isModified());
    doc->OnEditUndo();  // nothing to take back
    EXPECT_EQ(dump(), before);
}

// Each scope and aspect: the systems it reaches change, the others stay; one undo gives the
// score back byte for byte and redo the applied one.
TEST_F(SystemManagerTest, ApplyPerScopeAndAspectIsOneUndoStep) {
    const std::vector<SystemStaves> original = systems();
    const int last = int(original.size()) - 1;
    struct Case {
        const char* what;
        const char* golden;
        int startSystem;
        int applyTo;
        bool hide;          // hide staff 1 (visibility) or set staff spacing 444 of staff 0
        int from, to;       // the systems that change
        bool super = false;  // edited under "Super"
    };
    const Case cases[] = {
        {"visibility, System", "visibility_system", 1, apply_to::kSystem, true, 1, 1},
        {"visibility, System +", "visibility_system_plus", 1, apply_to::kSystemPlus, true, 1, last},
        {"visibility, System + on the last system", "visibility_last_system_plus", last, apply_to::kSystemPlus, true, last, last},
        {"visibility, All", "visibility_all", 0, apply_to::kAll, true, 0, last},
        {"spacing, System", "spacing_system", 2, apply_to::kSystem, false, 2, 2},
        {"spacing, Score \\ Part", "spacing_score_part", 0, apply_to::kScorePart, false, 0, last},
        {"spacing under Super, All", "spacing_super_all", 3, apply_to::kAll, false, 0, last, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = dump();
        goToSystem(c.startSystem);
        SystemManager sm(*doc, c.super);
        sm.SetApplyTo(c.applyTo);
        if (c.hide) {
            ASSERT_TRUE(sm.SetStaffShown(1, false));
            ASSERT_TRUE(sm.SetVisibilityAspect(true));
        } else {
            ASSERT_EQ(sm.CommitStaffSpacing(0, 444), CellResult::kStored);
        }
        ASSERT_EQ(sm.Apply(false), ApplyResult::kApplied);
        EXPECT_TRUE(doc->isModified());
        const std::vector<SystemStaves> after = systems();
        ASSERT_EQ(after.size(), original.size());
        for (int s = 0; s < int(after.size()); ++s) {
            SCOPED_TRACE(s);
            const bool reached = s >= c.from && s <= c.to;
            if (!reached) {
                EXPECT_EQ(after[std::size_t(s)], original[std::size_t(s)]);
            } else if (c.hide) {
                EXPECT_EQ(after[std::size_t(s)].refs, (std::vector<int>{0, 1}));  // staff 0, one staff block
            } else {
                EXPECT_EQ(after[std::size_t(s)].distances[0], 444);
            }
        }
        testing_support::expectMatchesGolden(store::dump(*m().GetContext()),
                                             QV_TEST_DATA(std::string("goldens/system_manager_") + c.golden + ".txt"));
        const std::string applied = dump();
        doc->OnEditUndo();
        EXPECT_EQ(dump(), before);
        doc->OnEditRedo();
        EXPECT_EQ(dump(), applied);
        doc->OnEditUndo();
        EXPECT_EQ(dump(), before);
    }
}

// A typed part name that matches nothing names the staff and abbreviates it; names are written
// only with their aspect, which "Active" with the scope "System" does not offer.
TEST_F(SystemManagerTest, PartNamesAreWrittenWithTheirAspect) {
    const std::string before = dump();
    {
        SystemManager sm(*doc, false);
        sm.SetApplyTo(apply_to::kSystem);
        EXPECT_EQ(sm.CommitPartName(0, "Twenty characters ab"), CellResult::kNotEditable);
        sm.SetApplyTo(apply_to::kAll);
        ASSERT_EQ(sm.CommitPartName(0, "  Twenty characters ab "), CellResult::kStored);
        EXPECT_TRUE(sm.aspects().names);
        EXPECT_TRUE(sm.aspects().voices);
        EXPECT_EQ(sm.RowText(0).substr(0, 38), "\tTwenty characters ab\tTwenty charact.\t");
        ASSERT_EQ(sm.Apply(true), ApplyResult::kApplied);
    }
    EXPECT_EQ(staffName(0), "Twenty characters ab");
    doc->OnEditUndo();
    EXPECT_EQ(dump(), before);

    // A name of a part template ties the staff to it.
    SystemManager sm(*doc, true);
    ASSERT_EQ(sm.CommitPartName(1, "clarinet (bb)"), CellResult::kStored);
    EXPECT_EQ(sm.area().layout().entry(1).voicePart(0), 28);
    EXPECT_EQ(sm.RowText(1).substr(0, 19), "\tClarinet (Bb)\tCla\t");
}

// "Add New Part...": Cancel in the templates leaves the row and the table alone; OK with a new
// template ties the row to it.
TEST_F(SystemManagerTest, AddNewPartCancelledOrChosen) {
    SystemManager sm(*doc, true);
    const std::string row = sm.RowText(0);
    const model::PartTableBytes parts = [&] {
        model::PartTableBytes b;
        std::memcpy(b.bytes.data(), sm.partTable().data(), b.bytes.size());
        return b;
    }();
    EXPECT_EQ(sm.AddNewPart(0, [](model::PartTableBytes& t, std::string&) {
        t.table().AddEntry();  // edited, then cancelled
        return false;
    }), CellResult::kUnchanged);
    EXPECT_EQ(sm.RowText(0), row);
    EXPECT_EQ(std::memcmp(sm.partTable().data(), parts.bytes.data(), parts.bytes.size()), 0);
    EXPECT_FALSE(sm.dirty());

    EXPECT_EQ(sm.AddNewPart(0, [](model::PartTableBytes& t, std::string& chosen) {
        const int i = t.table().AddEntry();
        t.table().entry(i).setLongName("Theorbo");
        t.table().entry(i).setShortName("Thb");
        chosen = "Theorbo";
        return true;
    }), CellResult::kStored);
    EXPECT_EQ(sm.RowText(0).substr(0, 13), "\tTheorbo\tThb\t");
    model::PartTableBytes before = parts;
    EXPECT_EQ(sm.area().layout().entry(0).voicePart(0), before.table().size());  // the new entry
    EXPECT_TRUE(sm.dirty());
}

// The window: the staff list draws the presenter's rows with the dialog's look; a click on a
// cell opens its editor where the controlling system allows it; a typed spacing out of range is
// refused with the editor left open and marked; the first Escape closes only the editor.
TEST_F(SystemManagerTest, TheWindowEditsCellsOverTheStaffList) {
    SystemManagerDialog d(*doc, false);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    SystemStaffListBox& list = *d.list();
    EXPECT_EQ(list.listStyle(), 0x15);
    EXPECT_EQ(list.markerColumn(), 0);
    EXPECT_EQ(list.gap(), 6);
    ASSERT_EQ(list.count(), d.presenter().rowCount());
    EXPECT_EQ(list.item(1)->text().toStdString(), d.presenter().RowText(1));
    for (int r = 0; r < list.count(); ++r) {
        ASSERT_TRUE(d.visibilityBox(r));
        EXPECT_TRUE(d.visibilityBox(r)->isVisible()) << "a box beside row " << r;
        EXPECT_TRUE(d.visibilityBox(r)->isChecked());
    }

    const auto click = [&](int row, int column) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.CellRect(row, column).center());
    };
    // "Active" with "System": no names, the spacing opens.
    d.applyToBox()->setCurrentIndex(0);
    click(0, SystemManagerDialog::kNameColumn);
    EXPECT_EQ(d.editor(), nullptr);
    click(0, SystemManagerDialog::kStaffColumn);
    ASSERT_TRUE(d.textEditor());
    EXPECT_FALSE(d.applyButton()->isEnabled()) << "Apply waits for the open editor";
    const std::string row0 = d.presenter().RowText(0);
    for (const char* bad : {"0", "5001", "x"}) {
        SCOPED_TRACE(bad);
        d.textEditor()->setText(bad);
        EXPECT_FALSE(d.commitCell());
        EXPECT_TRUE(d.editor()) << "refused: the editor stays open";
        EXPECT_TRUE(d.spacingEditor()->isMarked());
        EXPECT_EQ(d.presenter().RowText(0), row0);
    }
    d.reject();  // Escape: the editor only
    EXPECT_EQ(d.editor(), nullptr);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.presenter().dirty());

    click(0, SystemManagerDialog::kStaffColumn);
    d.textEditor()->setText("777");
    d.accept();  // OK with an open editor commits it and stays open
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.editor(), nullptr);
    EXPECT_TRUE(QString::fromStdString(d.presenter().RowText(0)).endsWith("\t777"));
    EXPECT_TRUE(d.aspectBox(3)->isChecked()) << "the spacing aspect";

    // "All" lets "Active" edit names: twenty characters get fourteen and "." as abbreviation.
    d.applyToBox()->setCurrentIndex(4);
    click(1, SystemManagerDialog::kNameColumn);
    ASSERT_EQ(d.editor(), d.nameEditor());
    EXPECT_EQ(d.nameEditor()->itemText(0), "Add New Part...");
    d.nameEditor()->setEditText("Contrabass Clarinets");
    ASSERT_TRUE(d.commitCell());
    EXPECT_EQ(QString::fromStdString(d.presenter().RowText(1)).section('\t', 1, 2), "Contrabass Clarinets\tContrabass Cla.");

    // A hidden staff under "Active" opens nothing.
    d.visibilityBox(1)->click();
    EXPECT_FALSE(d.presenter().rowShown(1));
    click(1, SystemManagerDialog::kStaffColumn);
    EXPECT_EQ(d.editor(), nullptr);
    d.reject();
    EXPECT_FALSE(d.isVisible());
}

// A voice that is not kept loses its notes over the scope when visibility is written: its own
// undo step after the bracket's; undoing both gives the score back.
TEST_F(SystemManagerTest, VoicesNotKeptLoseTheirNotes) {
    model::ScoreModel& sm0 = m();
    goToSystem(0);
    ASSERT_TRUE(sm0.SelectRowStaff(0, 0));
    platform::Rect r;
    sm0.GetStaffRect(0, &r);
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(store::InsertNoteAtPoint(*sm0.GetContext(), {r.left + 400 + 150 * i, r.top + r.height() / 2}, 4, 0, 0x08, 1, 0, -1, 0), 0);
    doc->setModifiedFlag(false);
    const std::string before = dump();
    ASSERT_NE(before.find("not~"), std::string::npos);
    goToSystem(0);
    SystemManager sm(*doc, false);
    sm.SetApplyTo(apply_to::kSystem);
    for (int v = 0; v < 4; ++v) sm.SetVoiceKept(0, v, false);
    ASSERT_TRUE(sm.SetVisibilityAspect(true));
    ASSERT_EQ(sm.Apply(false), ApplyResult::kApplied);
    EXPECT_EQ(dump().find("not~"), std::string::npos);
    doc->OnEditUndo();
    EXPECT_NE(dump().find("not~"), std::string::npos);
    doc->OnEditUndo();
    EXPECT_EQ(dump(), before);
}

// A staff shown again in a system gets the opening signatures of its shown neighbour; hidden in
// every system with "All", it leaves the score part, and one Undo brings it back.
TEST_F(SystemManagerTest, StavesShownAgainGetSignaturesAndStavesShownNowhereLeaveThePart) {
    const auto opening = [&](int system, int staff) {
        goToSystem(system);
        EXPECT_TRUE(m().SelectRowStaff(0, staff));
        store::ScoreContext& ctx = *m().GetContext();  // each applied edit is a new version
        return std::pair<int, int>{store::OpeningClefCode(ctx, 0), store::SeekStaffStartSignatures(ctx, 0)};
    };
    goToSystem(1);
    ASSERT_TRUE(m().SelectRowStaff(0, 0));
    ASSERT_EQ(document::InsertDefaultClef(m(), 2), 1);  // the staff above opens with a bass clef
    ASSERT_GT(opening(1, 0).second, 0);
    {
        goToSystem(1);
        SystemManager sm(*doc, false);
        sm.SetApplyTo(apply_to::kSystem);
        ASSERT_TRUE(sm.SetStaffShown(1, false));
        ASSERT_TRUE(sm.SetVisibilityAspect(true));
        ASSERT_EQ(sm.Apply(false), ApplyResult::kApplied);
    }
    ASSERT_EQ(m().GetRowStaffCount(0), 1);
    {
        goToSystem(1);
        SystemManager sm(*doc, false);
        sm.SetApplyTo(apply_to::kSystem);
        ASSERT_TRUE(sm.SetStaffShown(1, true));
        ASSERT_TRUE(sm.SetVisibilityAspect(true));
        ASSERT_EQ(sm.Apply(false), ApplyResult::kApplied);
    }
    goToSystem(1);
    ASSERT_EQ(m().GetRowStaffCount(0), 2);
    // A treble clef and the neighbour's key and time signatures.
    const std::pair<int, int> shown = opening(1, 1);
    EXPECT_EQ(shown.first, 1);
    EXPECT_GT(shown.second, 0);

    doc->setModifiedFlag(false);
    const std::string before = dump();
    {
        goToSystem(0);
        SystemManager sm(*doc, false);
        sm.SetApplyTo(apply_to::kAll);
        ASSERT_TRUE(sm.SetStaffShown(0, false));
        ASSERT_TRUE(sm.SetVisibilityAspect(true));
        ASSERT_EQ(sm.Apply(false), ApplyResult::kApplied);
        EXPECT_EQ(sm.rowCount(), 1);
    }
    const model::StaffLayoutTable part = m().GetPartStaffLayout(0);
    ASSERT_EQ(part.size(), 1);
    EXPECT_EQ(part.entry(0).partStaffRef(), 0);
    for (const SystemStaves& system : systems()) EXPECT_EQ(system.refs, (std::vector<int>{0, 1}));
    doc->OnEditUndo();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(m().GetPartStaffLayout(0).size(), 2);
}

// The time signatures of a staff on row 0's system, in stream order, as numerator * 100 +
// denominator; `remove` deletes them first (outside any undo step, to set a score up).
std::vector<int> timeSignatures(model::ScoreModel& m, int staff, bool remove = false) {
    store::ScoreContext& ctx = *m.GetContext();
    std::vector<int> out;
    if (!m.SelectRowStaff(0, staff)) return out;
    for (bool again = true; again;) {
        again = false;
        out.clear();
        const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, 0);
        for (int off = store::streams::nextTopLevel(b, 0); off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off)) {
            if (store::RecordTypeIndex(b.record(off)) != store::kTypeTimeSig) continue;
            if (remove) {
                again = store::DeleteRecordOfTypeAt(ctx, store::kTypeTimeSig, {0xFFFF, off}) >= 0;
                break;
            }
            out.push_back(b.record(off)[18] * 100 + b.record(off)[19]);
        }
    }
    m.ReleaseCursorToLevel(0, store::kLevelSystem);
    return out;
}

// A spacing change unifies the time signatures where the staves of a system disagree, as an undo
// step of its own; a part without time signatures gets none, and staves that agree keep theirs.
TEST_F(SystemManagerTest, ApplyUnifiesTimeSignaturesOnlyWhereTheStavesDisagree) {
    const int systems = systemCount();
    for (int s = 0; s < systems; ++s) {
        goToSystem(s);
        timeSignatures(m(), 0, true);
        timeSignatures(m(), 1, true);
    }
    for (int staff = 0; staff < 2; ++staff) {  // opening clefs for the signatures to follow
        goToSystem(0);
        ASSERT_TRUE(m().SelectRowStaff(0, staff));
        ASSERT_EQ(document::InsertDefaultClef(m(), 1), 1);
    }
    const auto respace = [&](int distance) {
        goToSystem(0);
        SystemManager sm(*doc, false);
        sm.SetApplyTo(apply_to::kAll);
        ASSERT_EQ(sm.CommitStaffSpacing(0, distance), CellResult::kStored);
        ASSERT_EQ(sm.Apply(false), ApplyResult::kApplied);
    };
    const auto allTimes = [&] {
        std::vector<std::vector<int>> out;
        for (int s = 0; s < systems; ++s) {
            goToSystem(s);
            out.push_back(timeSignatures(m(), 0));
            out.push_back(timeSignatures(m(), 1));
        }
        return out;
    };
    const auto undoGivesBack = [&](const std::string& before, int steps) {
        for (int i = 0; i < steps; ++i) doc->OnEditUndo();
        EXPECT_EQ(dump(), before);
    };

    // No time signature anywhere: none comes in.
    std::string before = dump();
    respace(333);
    EXPECT_EQ(allTimes(), std::vector<std::vector<int>>(std::size_t(2 * systems)));
    undoGivesBack(before, 1);

    // 3/4 on both staves of system 0: they agree and stay as they are.
    goToSystem(0);
    ASSERT_TRUE(m().SelectRowStaff(0, 0));
    {
        store::ScoreContext& ctx = *m().GetContext();
        const store::ShortRect staff = store::CurrentStaffRect(ctx, 0).get();
        ASSERT_GE(store::InsertTimeSignatureAllStaves(ctx, {staff.left + 60, (staff.top + staff.bottom) / 2}, 3, 4, 0), 0);
    }
    before = dump();
    const std::vector<std::vector<int>> agreeing = allTimes();
    respace(333);
    EXPECT_EQ(allTimes(), agreeing);
    undoGivesBack(before, 1);

    // Staff 1 loses its 3/4: the staves disagree and Apply gives it the first staff's.
    goToSystem(0);
    timeSignatures(m(), 1, true);
    before = dump();
    respace(444);
    goToSystem(0);
    EXPECT_EQ(timeSignatures(m(), 1), std::vector<int>{304});
    EXPECT_EQ(timeSignatures(m(), 0), std::vector<int>{304});
    undoGivesBack(before, 2);  // the unify, then the spacing
}

// Apply to New: a copy of the score takes the choices (the staves ticked in this system become
// every system's, the others leave its part); the score the dialog opened on stays as it was.
TEST_F(SystemManagerTest, ApplyToNewChangesACopyOnly) {
    const std::string before = dump();
    goToSystem(1);
    SystemManager sm(*doc, false);
    sm.SetApplyTo(apply_to::kAll);
    ASSERT_TRUE(sm.SetStaffShown(1, false));
    ASSERT_EQ(sm.CommitLineSpacing(0, 120), CellResult::kStored);
    ASSERT_TRUE(sm.applyToNewEnabled());

    CEMFDoc copy;
    ASSERT_TRUE(copy.onNewDocument());
    ASSERT_TRUE(CopyScoreThroughEnf(m(), *copy.scoreModel()));
    EXPECT_EQ(sm.ApplyToNew(copy), ApplyResult::kApplied);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(sm.rowCount(), 2) << "the dialog still shows its own score";

    model::ScoreModel& c = *copy.scoreModel();
    ASSERT_EQ(c.GetPartStaffLayout(0).size(), 1);
    c.SelectRowPart(0, 0);
    int systems = 0;
    for (int page = 0; c.SelectRowPage(0, page); ++page)
        for (int s = 0; c.SelectRowSystem(0, s); ++s, ++systems) {
            const model::StaffLayoutTable t = c.GetRowStaffLayout(0);
            ASSERT_EQ(t.size(), 1);
            EXPECT_EQ(t.entry(0).partStaffRef(), 0);
            EXPECT_EQ(c.GetStaffSizeTable().height(t.entry(0).sizeIndex()), 120);
        }
    EXPECT_EQ(systems, systemCount());
}

// With the question about lost notes switched on, OK after hiding a staff asks first; "Cancel"
// keeps the dialog open with nothing written, the check box switches the question off.
TEST_F(SystemManagerTest, HidingAStaffAsksBeforeOk) {
    platform::ApplicationSettings& s = platform::programSettings().application;
    s.setOption(platform::option_bits::kAskCloseDocuments, true);
    const std::string before = dump();
    SystemManager sm(*doc, false);
    sm.SetApplyTo(apply_to::kSystem);
    sm.SetStaffShown(1, false);
    sm.SetVisibilityAspect(true);
    int asked = 0;
    EXPECT_EQ(sm.Apply(true, [&](bool&) { ++asked; return 2; }), ApplyResult::kStayOpen);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(sm.Apply(true, [&](bool& dontAsk) { ++asked; dontAsk = true; return 0; }), ApplyResult::kNewDocument);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(s.option(platform::option_bits::kAskCloseDocuments));
    EXPECT_EQ(sm.Apply(true, [&](bool&) { ++asked; return 2; }), ApplyResult::kApplied);
    EXPECT_EQ(asked, 2);
    s.setOption(platform::option_bits::kAskCloseDocuments, true);
}

}  // namespace
}  // namespace dialogs
