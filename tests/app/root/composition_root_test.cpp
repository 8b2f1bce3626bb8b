// The services the program's composition root wires, seen from the engines that reach them
// through their process-wide hooks, with the root made as main() makes it: the model's layout
// calls out (ties shaped again on re-spacing, a measure's MIDI rebuilt after a tie or glissando
// edit, the view's note insertion with the insert tone).
#include <gtest/gtest.h>

#include <QApplication>
#include <utility>
#include <vector>

#include "../../model/engine_fixture.h"
#include "../../model/staff_builder.h"
#include "app/composition_root.h"
#include "app/single_instance.h"
#include "document/score_document.h"
#include "framework/shell.h"
#include "imaging/raster_image.h"
#include "imaging/ui/image_doc.h"
#include "model/column_cursor.h"
#include "model/layout/entry_points.h"
#include "model/layout/staff_relayout.h"
#include "platform/app_settings.h"
#include "platform/scoped_install.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"
#include "view/click_dispatch.h"
#include "view/page_images.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"
#include "view/score_mouse.h"

namespace app {
namespace {

using model::testing::StaffBuilder;

QApplication& application() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

class RootTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::testing::buildScore(doc, model::testing::newScoreSettings(0, 2, 2), 1);
        model::testing::selectStaff(*doc.model, 0, 0, 0, 0);
    }
    store::StaffBlockRef block() { return doc.model->GetRowStaffBlock(store::kEditRow); }
    // A quarter with one note on `step` at x; the stem's offset and the note's in `note`.
    int quarter(int x, int step, int* note) {
        StaffBuilder b(*doc.model, store::kEditRow);
        const int stem = b.columnWithStem(x, 0x08);
        b.record(stem)[18] = 0x18;
        *note = b.note(stem, step);
        return stem;
    }

    InstanceChannel channel;
    CompositionRoot root{application(), channel};
    model::testing::Document doc;
};

// A tie whose curve was never shaped (read from a file that kept no shape) is shaped between its
// notes' new places when the staff is re-spaced.
TEST_F(RootTest, ATieIsShapedBetweenItsNotesWhenItsStaffIsRespaced) {
    StaffBuilder b(*doc.model, store::kEditRow);
    int n1 = 0, n2 = 0;
    const int firstStem = quarter(400, 130, &n1);
    const int secondStem = quarter(800, 130, &n2);
    const int tieEnd = b.after(n2, store::kTypeTieCont) + store::CurveRec::kLength;
    const int tie = b.after(n1, store::kTypeTie);
    store::CurveRec(b.record(tie)).setLinkId(7);
    store::CurveRec(b.record(tieEnd)).setLinkId(7);
    model::SqueezeStaff(doc.ctx, 200);
    const store::CurveRec shaped(block().record(tie));
    const int from = store::RecordView(block().record(firstStem)).box().left;
    const int to = store::RecordView(block().record(secondStem + store::CurveRec::kLength)).box().left;
    platform::Rect staff;
    doc.model->GetStaffRect(store::kEditRow, &staff);
    const int space = staff.height() / 4;
    // From beside the first head to beside the second, over most of the way between them.
    EXPECT_GT(shaped.pointX(0), from);
    EXPECT_LT(shaped.pointX(3), to + space);
    EXPECT_GT(shaped.pointX(3) - shaped.pointX(0), (to - from) / 2);
    EXPECT_NE(shaped.pointY(0), 0) << "the curve stands at its notes' height";
}

// The measures whose MIDI is asked for, by record offset (negated: a record just removed).
class MeasureRequests final : public store::NullStoreHooks {
public:
    int CreateMidiOfMeasure(store::ScoreContext&, int, int offset) override {
        offsets.push_back(offset);
        return 1;
    }
    std::vector<int> offsets;
};

// Removing a tie and joining two notes by a glissando rebuild their measures' MIDI, so that a
// tie end or glissando partner in another measure does not keep the MIDI it had.
TEST_F(RootTest, TieAndGlissandoEditsRebuildTheirMeasuresMidi) {
    StaffBuilder b(*doc.model, store::kEditRow);
    int n1 = 0, n2 = 0;
    const int first = quarter(400, 130, &n1);
    b.barLine(600, 1);
    quarter(800, 130, &n2);
    const int tieEnd = b.after(n2, store::kTypeTieCont) + store::CurveRec::kLength;
    const int tie = b.after(n1, store::kTypeTie);
    store::CurveRec(b.record(tie)).setLinkId(9);
    store::CurveRec(b.record(tieEnd)).setLinkId(9);
    store::NoteRec(b.record(n1)).setTieBits(0xC0);
    store::NoteRec(b.record(n2 + store::CurveRec::kLength)).setTieBits(0x0C);

    MeasureRequests requests;
    const platform::ScopedHooks installed(store::installStoreHooks, &requests);
    EXPECT_EQ(model::RemoveTieRecords(doc.ctx, store::kEditRow, 9), 3);
    EXPECT_EQ(requests.offsets, (std::vector<int>{-n1, -n2}));

    requests.offsets.clear();
    ASSERT_NE(model::CStemCursor(doc.model.get(), store::kEditRow, first).AddGlissando(), 0);
    EXPECT_EQ(requests.offsets, std::vector<int>{-first});
}

// With "Sound tone when inserting notes" on, a note the view enters is marked to sound at once;
// off, or entered by anything else than the view's note edit, it is not.
TEST_F(RootTest, TheViewsNoteInsertionSoundsItsNoteWithTheOption) {
    model::ScoreModel& m = *doc.model;
    platform::EnfDocumentSettings& settings = platform::programSettings().enfDocument;
    const std::uint8_t kept = settings.u8(38);
    view::PaletteManager palette;
    palette.SetEditMode(view::edit_mode::kModeMask, view::edit_mode::kInsert);
    palette.SelectCommand(view::kNote1_4);
    platform::Rect staff;
    m.GetStaffRect(store::kEditRow, &staff);
    for (const auto& [option, across] : {std::pair{true, 3}, {false, 5}}) {
        settings.setU8(38, std::uint8_t(option ? kept | 0x80 : kept & ~0x80));
        const platform::Point p{staff.left + staff.width() * across / 8, staff.bottom - staff.height() / 4};
        view::ScoreMouseController(m, palette).ActivateStaffAtPoint(1, p);
        platform::Rect r{p.x, p.y, p.x, p.y};
        ASSERT_GT(view::ClickDispatch(m, palette).DispatchEditClick(palette.GetCurrentCommand(), r, {1, 1}), 0);
        EXPECT_EQ(framework::AppStateFlags() & framework::state::kNoteEditRunning, 0u);
        ASSERT_GT(m.GetCursorStem(store::kEditRow), 0);
        const int note = m.SelectNote(store::kEditRow, 0);
        ASSERT_GT(note, 0);
        EXPECT_EQ(store::NoteRec(block().record(note)).toneByte() & 1, option ? 1 : 0) << option;
        // Outside the view's note edit no note sounds.
        EXPECT_FALSE(model::IsInsertToneEnabled(&m));
    }
    settings.setU8(38, kept);
}

// The score view's Image Information reaches the image document's Image Info dialog.
TEST_F(RootTest, TheScoreViewsImageInformationIsTheImageDocumentsDialog) {
    struct Dialogs final : imaging::ui::NullImageDocUi {
        void showImageInfo(const imaging::RasterImage& page, int bitCount, const QString& path, int pageNumber) override {
            shown = {page.GetWidth(), bitCount, pageNumber};
            shownPath = path;
        }
        std::vector<int> shown;
        QString shownPath;
    } dialogs;
    const platform::ScopedHooks installed(imaging::ui::installImageDocUi, &dialogs);
    ASSERT_NE(view::pageImageInfoUi(), nullptr);
    const imaging::RasterImage page = imaging::NewBilevelImage(20, 30);
    view::pageImageInfoUi()->showImageInfo(page, 1, QStringLiteral("scan.tif"), 2);
    EXPECT_EQ(dialogs.shown, (std::vector<int>{30, 1, 2}));
    EXPECT_EQ(dialogs.shownPath, QStringLiteral("scan.tif"));
}

}  // namespace
}  // namespace app
