#include "view/block_commands.h"

#include "document/block_paste.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "model/score_clipboard_qt.h"
#include "model/score_model.h"
#include "platform/services.h"
#include "store/selection_edits.h"
#include "view/score_view.h"

namespace view {
namespace {

bool hasSelection(CEMFView& view) {
    model::ScoreModel* m = view.Model();
    store::ScoreContext* ctx = m ? m->GetContext() : nullptr;
    platform::Point start;
    return ctx && store::FindSelectionStart(*ctx, start) != 0;
}

}  // namespace

void InstallBlockCommands(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    const auto doc = [v] { return dynamic_cast<document::CEMFDoc*>(v->document()); };
    const auto withSelection = [v, doc](framework::CommandUpdate& u) { u.enable(doc() && hasSelection(*v)); };
    const auto withClipboard = [v, doc](framework::CommandUpdate& u) {
        u.enable(doc() && v->Model() && model::IsScoreOnClipboard());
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
    commands.on(kCmdBlockPaste, [doc] {
        if (document::CEMFDoc* d = doc()) document::PasteBlocks(*d, false);
    }, withClipboard);
    commands.on(kCmdBlockPasteReplace, [doc] {
        if (document::CEMFDoc* d = doc()) document::PasteBlocks(*d, true);
    }, withClipboard);
}

}  // namespace view
