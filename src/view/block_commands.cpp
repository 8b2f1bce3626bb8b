#include "view/block_commands.h"

#include <cstdint>

#include "document/block_paste.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "model/score_clipboard_qt.h"
#include "model/score_model.h"
#include "platform/services.h"
#include "store/selection_edits.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"
#include "view/score_view.h"

namespace view {
namespace {

using namespace edit_mode;

// The mode the paste modes came from; they go back to it after a paste or on the same command.
std::uint32_t g_modeBeforePaste = kInsert;

bool hasSelection(CEMFView& view) {
    model::ScoreModel* m = view.Model();
    store::ScoreContext* ctx = m ? m->GetContext() : nullptr;
    platform::Point start;
    return ctx && store::FindSelectionStart(*ctx, start) != 0;
}

document::CEMFDoc* documentOf(CEMFView& view) { return dynamic_cast<document::CEMFDoc*>(view.document()); }

// What the views show after a block operation: records redrawn, systems or a part laid out
// again; nothing when nothing changed.
void showResult(document::CEMFDoc& doc, int result) {
    if (result != document::kBlocksRecords && result != document::kBlocksSystems &&
        result != document::kBlocksScorePart)
        return;
    doc.setModifiedFlag(true);
    doc.updateAllViews(nullptr, result == document::kBlocksRecords ? 1 : 0, nullptr);
}

void leavePasteMode(PaletteManager& palette) {
    palette.SetEditMode(kModeMask, g_modeBeforePaste);
    palette.RefreshModeCursor(0);
}

// Paste and Paste Replace: with a selection Paste places the content there at once; otherwise
// the command switches its paste mode on, or off again when it is on.
void pasteCommand(CEMFView& view, bool replace) {
    document::CEMFDoc* doc = documentOf(view);
    model::ScoreModel* m = view.Model();
    if (!doc || !m || !model::IsScoreOnClipboard()) return;
    if (!replace && m->m_nSelectedCount != 0) {
        showResult(*doc, document::PasteBlocks(*doc, false));
        return;
    }
    PaletteManager& palette = paletteManager();
    const std::uint32_t bit = replace ? kPasteReplace : kPaste;
    if (palette.EditMode() & bit) {
        leavePasteMode(palette);
        return;
    }
    // From the other paste mode the mode before both is kept.
    if (!(palette.EditMode() & (kPaste | kPasteReplace))) g_modeBeforePaste = palette.EditMode() & kModeMask;
    palette.SetEditMode(kModeMask, bit);
    palette.RefreshModeCursor(0);
}

}  // namespace

bool PasteAtClick(CEMFView& view, platform::Point pagePoint) {
    PaletteManager& palette = paletteManager();
    const std::uint32_t mode = palette.EditMode();
    if (!(mode & (kPaste | kPasteReplace))) return false;
    if (document::CEMFDoc* doc = documentOf(view))
        showResult(*doc, document::PasteBlocks(*doc, (mode & kPasteReplace) != 0, pagePoint));
    leavePasteMode(palette);
    return true;
}

void InstallBlockCommands(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    const auto doc = [v] { return documentOf(*v); };
    const auto withSelection = [v, doc](framework::CommandUpdate& u) { u.enable(doc() && hasSelection(*v)); };
    const auto withClipboard = [v, doc](std::uint32_t modeBit) {
        return [v, doc, modeBit](framework::CommandUpdate& u) {
            u.enable(doc() && v->Model() && model::IsScoreOnClipboard());
            u.setCheck((paletteManager().EditMode() & modeBit) != 0);
        };
    };
    commands.on(kCmdBlockCopy, [doc] {
        if (document::CEMFDoc* d = doc(); d && document::CopyBlocks(*d) <= 0) platform::beeper().beep(platform::BeepKind::Error);
    }, withSelection);
    commands.on(kCmdBlockCut, [doc] {
        if (document::CEMFDoc* d = doc()) document::CutBlocks(*d);
    }, withSelection);
    commands.on(kCmdBlockDelete, [doc] {
        if (document::CEMFDoc* d = doc()) document::DeleteSelectedBlocks(*d);
    }, withSelection);
    commands.on(kCmdBlockPaste, [v] { pasteCommand(*v, false); }, withClipboard(kPaste));
    commands.on(kCmdBlockPasteReplace, [v] { pasteCommand(*v, true); }, withClipboard(kPasteReplace));
    // The score part of the view's page with all its pages and systems.
    commands.on(kCmdSelectAll, [v] {
        model::ScoreModel* m = v->Model();
        if (!m) return;
        // A view that has not shown a page yet has no score part on its row: the editing row's.
        const int row = m->GetRowPartIndex(v->cursorRow()) >= 0 ? v->cursorRow() : 0;
        if (!m->MarkPartSelected(row, true)) return;
        v->update();
    });
}

}  // namespace view
