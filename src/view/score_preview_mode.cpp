/*
 * Switches a score view to a page-preview layout and back. Begin records the image pane's height,
 * the zoom, the scrolling mode and the active-staff option in m_state before changing them, and
 * End takes that record out and applies it again. Whether m_state holds a value is also the on/off
 * flag that enables the Print Preview command.
 */
#include "view/score_preview_mode.h"

#include <QMdiSubWindow>

#include "document/ui/score_frame.h"
#include "framework/command_target.h"
#include "framework/document.h"
#include "framework/shell.h"
#include "platform/app_settings.h"
#include "view/palette_manager.h"
#include "view/score_print_commands.h"
#include "view/score_view.h"
#include "view/score_view_commands.h"

namespace view {
namespace {

constexpr int kScoreBarContext = 1;
constexpr int kPreviewBarContext = 4;

document::CEMFSplitter* splitterOf(CEMFView& view) {
    return qobject_cast<document::CEMFSplitter*>(view.parentWidget());
}

void setShowActiveStaff(CEMFView& view, bool on) {
    auto& options = platform::programSettings().enfView;
    const std::uint16_t word = options.u16(0);
    // The option is one bit of a shared 16-bit word, so the word is read, changed in that bit and
    // written back whole.
    options.setU16(0, on ? std::uint16_t(word | view_settings::kShowActiveStaff)
                         : std::uint16_t(word & ~view_settings::kShowActiveStaff));
    // Hint 1 asks the views to redraw without reading the page sizes again; a view without a
    // document has to tell itself.
    if (framework::Document* doc = view.document()) doc->updateAllViews(nullptr, 1, nullptr);
    else view.onDocumentUpdate(nullptr, 1, nullptr);
}

}  // namespace

void PreviewMode::Begin() {
    document::CEMFSplitter* splitter = splitterOf(m_view);
    if (m_view.IsImagePane()) {
        if (auto* score = splitter ? dynamic_cast<CEMFView*>(splitter->paneView(1)) : nullptr) score->Preview().Begin();
        return;
    }
    // A second Begin would save the preview's own zoom and scrolling as the values to return to.
    if (m_state) return;
    State state;
    // The page image pane gives its room to the pages; its height comes back with it.
    if (splitter && splitter->rowCount() == 2) {
        // Kept at 1 or more, because End reads 0 as a window that had no image pane.
        state.imagePaneHeight = std::max(1, splitter->sizes().value(0));
        splitter->DeleteView(0);
    }
    state.zoomIndex = m_view.ZoomIndex();
    state.trueScrolling = m_view.TrueScrolling();
    m_state = state;
    framework::shell().switchBarContext(kPreviewBarContext, false);
    m_view.SetTrueScrolling(kHorizontal);
    for (QWidget* w = m_view.parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
            frame->showMaximized();
            break;
        }
    m_view.SetZoomIndex(kPreviewZoomIndex);
    // The page as it prints: no active staff.
    if (platform::programSettings().enfView.u16(0) & view_settings::kShowActiveStaff) {
        m_state->showActiveStaff = true;
        setShowActiveStaff(m_view, false);
    }
    paletteManager().SetEditMode(edit_mode::kModeMask, edit_mode::kHand);
    paletteManager().RefreshModeCursor(0);
}

void PreviewMode::End() {
    framework::shell().switchBarContext(kScoreBarContext, true);
    if (!m_state) return;
    const State state = *m_state;
    // The state is cleared before the view is restored, so IsOn already answers false while the
    // calls below redraw.
    m_state.reset();
    if (state.imagePaneHeight > 0)
        if (document::CEMFSplitter* splitter = splitterOf(m_view)) splitter->SplitRow(state.imagePaneHeight);
    // SetZoomIndex hands the zoom on to the document's other views, so an image pane split off
    // just above receives it too.
    m_view.SetZoomIndex(state.zoomIndex);
    m_view.SetTrueScrolling(state.trueScrolling);
    if (state.showActiveStaff) setShowActiveStaff(m_view, true);
}

void InstallPreviewModeCommands(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    commands.on(kCmdFilePrintPreview, [v] { v->Preview().Begin(); },
                [v](framework::CommandUpdate& u) { u.enable(!v->Preview().IsOn()); });
    commands.on(kCmdReturnToMainView, [v] { v->Preview().End(); });
}

}  // namespace view
