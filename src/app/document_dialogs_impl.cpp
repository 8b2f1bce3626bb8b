/*
 * Carries out the document's dialog commands with Qt dialogs. Most methods pass the document and
 * the active window to a dialog and answer whether something changed; the table dialogs also
 * compare the bytes, so that OK without a change counts as nothing done. Page Setup does the most
 * work: it browses the live score through a pager, stores the defaults and then applies format and
 * indent in one edit bracket. ScopedDocumentDialogs installs the set and puts the previous one
 * back.
 */
#include "app/document_dialogs_impl.h"

#include <QApplication>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/dialog_hooks_install.h"
#include "app/score_recognition.h"
#include "dialogs/operations/join_voices_dialog.h"
#include "dialogs/page/new_document_dialog.h"
#include "dialogs/page/page_setup_dialog.h"
#include "dialogs/page/score_page_pager.h"
#include "dialogs/structure/arrange_systems.h"
#include "dialogs/structure/structure_commands.h"
#include "dialogs/structure/structure_dialogs.h"
#include "dialogs/unify/unify_dialogs.h"
#include "document/score_document.h"
#include "model/area_selection.h"
#include "model/new_score.h"
#include "model/score_model.h"
#include "platform/text_encoding.h"
#include "platform/app_settings.h"
#include "playback_ui/midi_settings/auto_drum_track_dialog.h"
#include "playback_ui/midi_settings/drum_set_dialog.h"
#include "store/block_layouts.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"
#include "view/page_printer.h"

namespace app {
namespace {

using document::dialog_cmd::kArrangeSystems;
using document::dialog_cmd::kAutomaticDrumTrack;
using document::dialog_cmd::kDrumSet;
using document::dialog_cmd::kInsertPartAbove;
using document::dialog_cmd::kInsertPartBelow;
using document::dialog_cmd::kInstrumentTemplates;
using document::dialog_cmd::kPageSetup;
using document::dialog_cmd::kSystemManager;
using document::dialog_cmd::kSystemReport;
using document::dialog_cmd::kUnifyAfterRecognition;
using document::dialog_cmd::kUnifySignatures;

constexpr int kMidiProgressText = 256;
// Bits of the score part's flag byte saying its header is placed; a new page format places it again.
constexpr std::uint8_t kHeaderPlacedBits = 0x0C;
constexpr double kIndentStepInches = 0.5;

// Null when no window of the application is active; the dialog then opens without a parent.
QWidget* owner() { return QApplication::activeWindow(); }

// The first-system indent inside the edit bracket: only the first systems' rectangles move. The
// working copy shares its staves with the version before (whose records are saved for undo only
// when the bracket ends), so the reflow ending the bracket carries the offset to the new
// version's staves.
void markFirstSystemIndent(model::ScoreEngine& e, int level, double inches) {
    constexpr int kInches = 1, kDots = 0;
    // Marking moves the edit row through the score, so its position is kept here and selected
    // again at the end.
    const std::uint32_t start = e.GetPackedCursorPosition(store::kEditRow);
    // Works on the part the edit row stands in: its first page, then the first system there. A
    // part lacking either is left as it is.
    const auto markPart = [&] {
        if (!e.SelectRowPage(store::kEditRow, 0) || !e.SelectRowSystem(store::kEditRow, 0)) return;
        const store::PageFormatRef format = e.GetRowPageFormat(store::kEditRow);
        platform::Rect system;
        if (!format || !e.GetSystemRect(store::kEditRow, &system)) return;
        // The left edge is computed from the margin and not from the old edge, so applying the
        // same indent twice does not add up. One inch gives the resolution's worth of dots plus
        // the left margin.
        system.left = int(model::ConvertUnits(inches, kInches, kDots, format.resolution())) + format.leftMargin();
        e.SetSystemRect(store::kEditRow, system);
    };
    // Any level below the whole score marks only the current part. For the whole score the loop
    // ends at the first part that cannot be selected.
    if (level != store::kLevelScore) markPart();
    else
        for (int part = 0; part < store::kMaxScoreParts && e.SelectRowPart(store::kEditRow, part); ++part) markPart();
    e.SelectPackedPosition(start, store::kEditRow);
}

}  // namespace

// Commands not listed here answer false, so a new dialog command needs a case here besides its
// method.
bool QtDocumentDialogs::provides(int command) const {
    switch (command) {
        case kArrangeSystems:
        case kAutomaticDrumTrack:
        case kDrumSet:
        case kInsertPartAbove:
        case kInsertPartBelow:
        case kInstrumentTemplates:
        case kPageSetup:
        case kSystemManager:
        case kSystemReport:
        case kUnifyAfterRecognition:
        case kUnifySignatures:
            return true;
        default:
            return false;
    }
}

bool QtDocumentDialogs::arrangeSystems(document::CEMFDoc& doc) {
    return dialogs::RunArrangeSystemsCommand(doc, owner()) != 0;
}

bool QtDocumentDialogs::automaticDrumTrack(document::CEMFDoc& doc) {
    return playback_ui::RunAutoDrumTrackDialog(doc, owner());
}

bool QtDocumentDialogs::pageSetup(document::CEMFDoc& doc) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext()) return false;
    // Pending controller edits and the selection are settled first, because the pager then moves
    // the edit row while the dialog is open.
    m->CommitControllerEdits(0);
    model::ClearSelection(*m, store::kEditRow, nullptr);
    // Kept for Cancel, which has to undo the browsing.
    const std::uint32_t start = m->GetPackedCursorPosition(store::kEditRow);
    // The pager works on the live score, and its callback redraws the views so that they follow
    // the page being browsed.
    dialogs::ScorePagePager pager(*m, [&doc] { doc.updateAllViews(nullptr, 0, nullptr); });
    dialogs::PageSetupRequest request;
    // Without a current page format there is nothing to edit, and the dialog is not shown.
    if (!pager.currentFormat(request.format)) return false;
    // The scope travels as an index of the dialog's choices and not as a level; it starts at the
    // whole score and is turned back into a level after OK.
    request.scope = model::ScoreEngine::FindLevelIndex(store::kLevelScore);
    request.keepContent = true;
    request.pager = &pager;
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    request.printInBlack = (view.u16(0) & view::PagePrinter::kPrintInBlack) != 0;
    if (!dialogs::RunPageSetupDialog(request, owner())) {
        // Browsing moved row 0; Cancel leaves it where the command found it.
        m->SelectPackedPosition(start, store::kEditRow);
        doc.updateAllViews(nullptr, 0, nullptr);
        return false;
    }
    // The option and the page's size are kept for printing and for the next new document.
    const std::uint16_t options = view.u16(0);
    // Only the print option's bit changes. The same word holds other view options, among them the
    // colour mode that ControlBars::refresh() reads.
    view.setU16(0, std::uint16_t(request.printInBlack ? options | view::PagePrinter::kPrintInBlack
                                                      : options & ~view::PagePrinter::kPrintInBlack));
    dialogs::StorePageSetupDefaults(platform::programSettings().enfDocument, request.format);
    // The format applies from the page shown last, at the chosen scope; format and indent are
    // one undo step.
    const std::uint32_t page = m->GetPackedCursorPosition(store::kEditRow);
    // The clamp keeps the index within the three choices before it is looked up.
    const int level = model::ScoreEngine::GetLevelByIndex(std::clamp(request.scope, 0, 2));
    // The edit runs on an engine of its own, so the page is carried over from the score's cursor
    // as a packed position.
    model::ScoreEngine e(doc.scoreHeader(), nullptr);
    if (!doc.BeginScoreEdit(&e)) return false;
    e.SelectPackedPosition(page, store::kEditRow);
    e.ApplyPageFormat(store::PageFormatRef(request.format.data()), level);
    // The page is selected again after the format is applied, so that the flags below are changed
    // on the part of that page wherever the call left the row.
    e.SelectPackedPosition(page, store::kEditRow);
    const store::ScorePartBlockRef part(e.GetContext()->rows[store::kEditRow].scorePart);
    // Clears the two placement bits and keeps the rest: flags 0x0F become 0x03.
    if (part.data()) part.setFlags(std::uint8_t(part.flags() & ~kHeaderPlacedBits));
    // Indent 0 means no choice and leaves the systems alone. From 1 on it counts half inches
    // starting at none: 1 gives 0, 2 gives 0.5 and 3 gives 1.0 inch. This must stay inside the
    // bracket and after ApplyPageFormat(), because the indent is measured with the resolution and
    // margin of the format in force.
    if (request.indent > 0) markFirstSystemIndent(e, level, (request.indent - 1) * kIndentStepInches);
    e.SelectPackedPosition(page, store::kEditRow);
    // Success needs both a completed bracket and an edit that was not cancelled. The MIDI data and
    // the views are brought up to date in either case.
    const bool done = doc.EndScoreEdit(&e, 1, nullptr) && !doc.editCancelled();
    store::storeHooks().CreateMidiOfScore(*m->GetContext(), 0, kMidiProgressText);
    doc.updateAllViews(nullptr, 0, nullptr);
    return done;
}

bool QtDocumentDialogs::unifySignatures(document::CEMFDoc& doc) {
    document::UnifyChoice choice;
    // Cancel stops here, since the score is changed only when the dialog answers true.
    return dialogs::RunUnifyScoreDialog(choice, owner()) && document::UnifySignatures(doc, choice);
}

bool QtDocumentDialogs::askInstrumentTemplates(document::CEMFDoc& doc, std::span<std::uint8_t> partTable,
                                               int partStaffRef) {
    // The table is read and written as one block of kSize bytes, so a shorter buffer is refused
    // before the dialog opens.
    if (partTable.size() < std::size_t(store::PartTableRef::kSize)) return false;
    dialogs::InstrumentTemplatesDialog dialog(store::PartTableRef(partTable.data()), doc.scoreModel(), partStaffRef,
                                              false, owner());
    if (dialog.exec() != QDialog::Accepted) return false;
    // The edited table is the presenter's own, and the caller's bytes are overwritten only after
    // OK and only when they differ.
    const model::PartTable edited = dialog.presenter().table();
    if (std::memcmp(edited.data(), partTable.data(), store::PartTableRef::kSize) == 0) return false;
    std::memcpy(partTable.data(), edited.data(), store::PartTableRef::kSize);
    return true;
}

bool QtDocumentDialogs::askStaveTemplates(document::CEMFDoc&, std::span<std::uint8_t> staffSizes) {
    if (staffSizes.size() < std::size_t(store::StaffSizeTableRef::kSize)) return false;
    // The old sizes are copied first, because the dialog edits the caller's buffer in place and
    // nothing else would be left to compare with.
    const std::vector<std::uint8_t> before(staffSizes.begin(), staffSizes.end());
    // The dialog writes the edited sizes into the table on OK.
    dialogs::StaveTemplatesDialog dialog(store::StaffSizeTableRef(staffSizes.data()), owner());
    if (dialog.exec() != QDialog::Accepted) return false;
    return !std::equal(before.begin(), before.end(), staffSizes.begin());
}

bool QtDocumentDialogs::unifyAfterRecognition(document::CEMFDoc& doc) { return dialogs::OnUnifyAfterRecognition(doc); }

void QtDocumentDialogs::systemReport(document::CEMFDoc& doc) { OnScoreStatistics(doc); }

int QtDocumentDialogs::runSystemManager(document::CEMFDoc& doc) {
    // Left for from the System Report, the System Manager starts once on the part's own table.
    const bool super = doc.systemReportFlag();
    // Cleared before the dialog runs, so that the next start of the System Manager is an ordinary
    // one.
    doc.setSystemReportFlag(false);
    // The callback keeps a reference to doc, so it must not be called after this command has
    // returned.
    return dialogs::RunSystemManagerCommand(doc, owner(), super,
                                            [&doc](dialogs::SystemManager& m) { OpenSystemManagerCopy(doc, m); });
}

bool QtDocumentDialogs::askInsertPart(document::CEMFDoc& doc, model::NewScoreSettings& settings, bool& insertClefs,
                                      bool) {
    const model::ScoreModel* m = doc.scoreModel();
    // The score is needed for the title and composer shown in the dialog; without one the command
    // is refused.
    if (!m) return false;
    return dialogs::RunNewPartDialog(settings, platform::cp1252ToQString(m->GetTitle()),
                                     platform::cp1252ToQString(m->GetComposer()), owner(), &insertClefs);
}

bool QtDocumentDialogs::askDrumSet() {
    std::span<std::uint8_t> stored = platform::programSettings().drumSet.bytes();
    // The dialog works on a copy of the stored map. Cancel therefore leaves the program settings
    // untouched, while OK writes the whole map back.
    midi::DrumKeyMap set{};
    std::copy_n(stored.begin(), set.size(), set.begin());
    playback_ui::DrumSetDialog dialog(set, owner());
    if (dialog.exec() != QDialog::Accepted) return false;
    playback_ui::CopyDrumKeyMap(*dialog.mapWidget(), set);
    std::copy(set.begin(), set.end(), stored.begin());
    return true;
}

bool QtDocumentDialogs::askJoinVoicesDistance(int& distance) { return dialogs::RunJoinVoicesDialog(distance, owner()); }

// Installing answers the set that was active before, which the destructor puts back. Several of
// these objects must therefore end in the reverse order of their creation.
ScopedDocumentDialogs::ScopedDocumentDialogs() : m_previous(document::installDocumentDialogs(&m_dialogs)) {}

ScopedDocumentDialogs::~ScopedDocumentDialogs() { document::installDocumentDialogs(m_previous); }

}  // namespace app
