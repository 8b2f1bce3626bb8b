// The view's own print preview: the window maximised, the pages side by side at 16 % under the
// print-preview bar layout, the Hand to move along them, until Return to Main View gives the view
// back its zoom, scrolling mode, active staff and image pane.
#pragma once

#include <optional>

namespace framework {
class CommandMap;
}

namespace view {

class CEMFView;

enum : int { kCmdReturnToMainView = 33199 };
inline constexpr int kPreviewZoomIndex = 4;  // 16 %

class PreviewMode {
public:
    explicit PreviewMode(CEMFView& view) : m_view(view) {}

    bool IsOn() const { return m_state.has_value(); }
    // In the image pane of a paired window the preview runs in the score pane.
    void Begin();
    // The bars return to the score layout even when no preview runs.
    void End();

private:
    struct State {
        int imagePaneHeight = 0;  // 0: the window showed no image pane
        int zoomIndex = 0;
        int trueScrolling = 0;
        bool showActiveStaff = false;
    };
    CEMFView& m_view;
    std::optional<State> m_state;
};

void InstallPreviewModeCommands(CEMFView& view, framework::CommandMap& commands);

}  // namespace view
