// The edit-mode commands of the score window: Insert, Change, Delete by Group, Delete Any, Zoom and
// Edit Shape from the menu and the mode toolbar, Escape, and the single keys of the view that
// switch modes or cycle palette commands (Insert/Change, Delete, Dot, Multiple Tie, Cluster, the
// beam keys). They change the one palette state of the program, so every score window agrees.
#pragma once

namespace framework {
class CommandMap;
}
namespace model {
class ScoreModel;
}

namespace view {

class CEMFView;

enum : int {
    kCmdEscape = 2,
    kCmdZoomMode = 101,
    kCmdInsertMode = 32834, kCmdChangeMode = 32835, kCmdDeleteByGroupMode = 32836, kCmdDeleteAnyMode = 32854,
    kCmdEditShapeMode = 32957,
    kCmdInsertChangeKey = 32845, kCmdDotKey = 32848, kCmdMultipleTieKey = 32849, kCmdBeamCycleKey = 32850,
    kCmdDeleteModeKey = 32878, kCmdClusterKey = 32879, kCmdBeamKey = 32880,
};

// What the commands need of the window beyond the palette state: the score model of the active
// document (null without one) and a redraw of its views with a hint.
class EditModeHost {
public:
    virtual ~EditModeHost() = default;
    virtual model::ScoreModel* Model() = 0;
    virtual void Redraw(int hint) = 0;
};

// Runs one of the commands above; false for any other id.
bool RunEditModeCommand(EditModeHost& host, int id, bool shiftCtrlBeep = false);
// Shape editing of the model follows the Edit Shape bit: switched on, every palette button is
// released; switched off (or left by choosing a palette command), Insert comes back.
void SyncEditShapeState(EditModeHost& host);

void InstallEditModeCommands(CEMFView& view, framework::CommandMap& commands);

}  // namespace view
