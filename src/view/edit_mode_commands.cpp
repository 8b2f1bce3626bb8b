/*
 * Turns command ids from menus, toolbar and keys into changes of the palette's mode bits and
 * chosen command. RunEditModeCommand is the central switch. Mode changes that can enter or leave
 * Edit Shape go on to SyncEditShapeState, which compares the mode bit with the model's
 * m_bEditShape flag and brings the two into step. InstallEditModeCommands binds the ids to a view
 * through a short-lived ViewHost. The palette and the two remembered values below are shared by
 * all windows, while m_bEditShape belongs to one model.
 */
#include "view/edit_mode_commands.h"

#include "framework/command_target.h"
#include "framework/document.h"
#include "model/score_model.h"
#include "platform/services.h"
#include "view/palette_manager.h"
#include "view/score_view.h"

namespace view {
namespace {

using namespace edit_mode;

// The mode Zoom and Edit Shape return to when switched off again.
std::uint32_t g_modeBeforeToggle = kInsert;
// The beam the beam key brings back.
int g_savedBeam = 0;

constexpr int kRedrawAll = 1;

PaletteManager& palette() { return paletteManager(); }

void refreshCursor() { palette().RefreshModeCursor(0); }

// The mode has to be written before the sync, because SyncEditShapeState reads it back from the
// palette to decide whether shape editing starts or ends.
void setMode(EditModeHost& host, std::uint32_t bits) {
    palette().SetEditMode(kModeMask, bits);
    refreshCursor();
    SyncEditShapeState(host);
}

// Insert mode from a key: the cursor is refreshed on both sides of the shape-state sync.
void setInsertFromKey(EditModeHost& host) {
    palette().SetEditMode(kModeMask, kInsert);
    refreshCursor();
    SyncEditShapeState(host);
    refreshCursor();
}

// Zoom and Edit Shape: on remembers the mode in force, off returns to it (Insert when that was
// the same toggle).
void toggleMode(EditModeHost& host, std::uint32_t bit) {
    PaletteManager& p = palette();
    if (p.EditMode() & bit) {
        // Only one earlier mode is remembered. From Change, Zoom on saves Change, then Edit Shape
        // on saves Zoom. Edit Shape off returns to Zoom, and Zoom off now finds Zoom itself saved,
        // so it falls back to Insert rather than Change.
        std::uint32_t back = g_modeBeforeToggle & kModeMask;
        if (back & bit || back == 0) back = kInsert;
        p.SetEditMode(kModeMask, back);
    } else {
        g_modeBeforeToggle = p.EditMode() & kModeMask;
        p.SetEditMode(kModeMask, bit);
    }
    refreshCursor();
    SyncEditShapeState(host);
}

// Also true for the multi-measure rest. These are the commands that the Insert/Change key replaces
// with the last note or rest.
bool isTieOrDot(int command) {
    return command == kTie || command == kMultipleTie || command == kMultiMeasureRest || command == kDot ||
           command == kDoubleDot;
}

// The beam keys act only while a note value in the range from 1/8 to 1/128 is pressed.
bool noteOfBeamsPressed() { return palette().FindPressedCommand(kNote1_8, kNote1_128) != 0; }

// Dot and Multiple Tie keys: on their own command Insert and Delete by Group swap; otherwise the
// command is chosen in Insert mode.
void toggleCommandKey(EditModeHost& host, int command) {
    PaletteManager& p = palette();
    if (p.GetCurrentCommand() == command) {
        if (p.EditMode() & (kInsert | kDeleteByGroup)) {
            // Inverting the mode and masking it with the pair gives the other one: with Insert
            // set, only the Delete by Group bit survives, and the reverse.
            p.SetEditMode(kInsert | kDeleteByGroup, ~p.EditMode() & (kInsert | kDeleteByGroup));
            refreshCursor();
        } else {
            setInsertFromKey(host);
        }
        return;
    }
    p.ReleaseButtons(true);
    p.SelectCommand(command);
    setInsertFromKey(host);
}

}  // namespace

// Acts only when the model's flag disagrees with the palette, or when a command is chosen during
// shape editing, so repeated calls are harmless. The flag is set before the redraw so that the
// views paint in the new state. Without a model nothing happens.
void SyncEditShapeState(EditModeHost& host) {
    model::ScoreModel* m = host.Model();
    if (!m) return;
    PaletteManager& p = palette();
    const bool shapeBit = (p.EditMode() & kEditShape) != 0;
    if (!m->m_bEditShape && shapeBit) {
        p.ReleaseButtons(true);
        p.RefreshButtonStyles();
        m->m_bEditShape = 1;
        host.Redraw(kRedrawAll);
    } else if (m->m_bEditShape && (p.GetCurrentCommand() != 0 || !shapeBit)) {
        // A chosen command ends shape editing and forces Insert. When the bit was merely cleared,
        // the caller has already put another mode in place, and that one is kept.
        if (p.GetCurrentCommand() != 0) p.SetEditMode(kModeMask, kInsert);
        m->m_bEditShape = 0;
        host.Redraw(kRedrawAll);
    }
}

// True means the id belongs to this group, even if the command found nothing to do, as with the
// beam keys when no beamable note is pressed.
bool RunEditModeCommand(EditModeHost& host, int id, bool shiftCtrlBeep) {
    PaletteManager& p = palette();
    switch (id) {
        case kCmdInsertMode: setMode(host, kInsert); return true;
        case kCmdChangeMode: setMode(host, kChange); return true;
        case kCmdDeleteByGroupMode: setMode(host, kDeleteByGroup); return true;
        case kCmdDeleteAnyMode: setMode(host, kDeleteAny); return true;
        case kCmdZoomMode:
            // With the flag set, the command only repaints everything and the mode stays as it is.
            if (shiftCtrlBeep) {
                host.Redraw(kRedrawAll);
                return true;
            }
            toggleMode(host, kZoom);
            return true;
        case kCmdEditShapeMode: toggleMode(host, kEditShape); return true;
        case kCmdEscape:
            // Edit Shape is toggled off first because that path syncs the model's flag, which the
            // direct write below does not do. The mode it returns to is replaced at once by
            // kProperties.
            if (p.EditMode() & kEditShape) toggleMode(host, kEditShape);
            p.SetEditMode(kModeMask, kProperties);
            p.ReleaseButtons(true);
            p.RefreshButtonStyles();
            refreshCursor();
            return true;
        case kCmdInsertChangeKey:
            if (p.EditMode() & (kInsert | kChange)) {
                // On a tie, dot or multi-measure rest the key goes back to the last note or rest
                // in Insert mode instead of swapping Insert and Change. The remembered command is
                // read before the buttons are released, so the release cannot affect it.
                if (isTieOrDot(p.GetCurrentCommand()) && p.LastNoteOrRest() != 0) {
                    const int remembered = p.LastNoteOrRest();
                    p.ReleaseButtons(true);
                    p.SelectCommand(remembered);
                    setMode(host, kInsert);
                } else {
                    p.SetEditMode(kInsert | kChange, ~p.EditMode() & (kInsert | kChange));
                }
                refreshCursor();
            } else {
                setInsertFromKey(host);
            }
            return true;
        case kCmdDeleteModeKey:
            // From either delete mode the key swaps to the other one; from any other mode it
            // enters Delete by Group.
            if (p.EditMode() & (kDeleteByGroup | kDeleteAny))
                p.SetEditMode(kDeleteByGroup | kDeleteAny, ~p.EditMode() & (kDeleteByGroup | kDeleteAny));
            else p.SetEditMode(kModeMask, kDeleteByGroup);
            refreshCursor();
            return true;
        case kCmdDotKey: toggleCommandKey(host, kDot); return true;
        case kCmdMultipleTieKey: toggleCommandKey(host, kMultipleTie); return true;
        case kCmdClusterKey:
            // Cluster pressed again gives way to the last note or rest, so the key works as a
            // switch between the two.
            if (p.FindPressedCommand(kNote2_1, kCluster) && p.IsCommandPressedAndEnabled(kCluster))
                p.SelectCommand(p.LastNoteOrRest());
            else p.SelectCommand(kCluster);
            return true;
        case kCmdBeamCycleKey:
            if (!noteOfBeamsPressed()) return true;
            // The cycle runs right, middle, left and back to right; with no beam pressed it starts
            // at right.
            if (p.IsCommandPressedAndEnabled(kRightBeam)) p.SelectCommand(kMiddleBeam);
            else if (p.IsCommandPressedAndEnabled(kMiddleBeam)) p.SelectCommand(kLeftBeam);
            else p.SelectCommand(kRightBeam);
            return true;
        case kCmdBeamKey:
            if (!noteOfBeamsPressed()) return true;
            // A pressed beam is remembered and then released, and the next press chooses it again:
            // with the left beam down, one press removes it and a second restores it. Until a beam
            // has been remembered, the right beam is used.
            if (const int beam = p.FindPressedCommand(kRightBeam, kLeftBeam)) {
                p.SnapshotState();
                g_savedBeam = beam;
                p.SelectCommand(beam);  // a pressed beam chosen again is released
            } else {
                if (g_savedBeam == 0) g_savedBeam = kRightBeam;
                p.SelectCommand(g_savedBeam);
            }
            return true;
        default: return false;
    }
}

namespace {

class ViewHost : public EditModeHost {
public:
    explicit ViewHost(CEMFView& view) : m_view(view) {}
    model::ScoreModel* Model() override { return m_view.Model(); }
    void Redraw(int hint) override {
        // Going through the document reaches every view of the score; a view without a document is
        // updated directly.
        if (framework::Document* doc = m_view.document()) doc->updateAllViews(nullptr, hint, nullptr);
        else m_view.onDocumentUpdate(nullptr, hint, nullptr);
    }

private:
    CEMFView& m_view;
};

// The beep is last in the chain, so it sounds only with both keys down, and the result also
// depends on what the beeper answers.
bool shiftCtrlBeep() {
    const platform::KeyboardState& k = platform::keyboard();
    return k.isDown(platform::ModifierKey::Shift) && k.isDown(platform::ModifierKey::Control) &&
           platform::beeper().beep(platform::BeepKind::Ok);
}

}  // namespace

void InstallEditModeCommands(CEMFView& view, framework::CommandMap& commands) {
    // The handlers keep this raw pointer, so the view must outlive the registered commands.
    CEMFView* v = &view;
    const auto run = [v](int id) {
        ViewHost host(*v);
        // The id is tested first so that no other command can set off the beep.
        RunEditModeCommand(host, id, id == kCmdZoomMode && shiftCtrlBeep());
    };
    struct Radio {
        int id;
        std::uint32_t bit;
    };
    for (const Radio r : {Radio{kCmdInsertMode, kInsert}, Radio{kCmdChangeMode, kChange},
                          Radio{kCmdDeleteByGroupMode, kDeleteByGroup}, Radio{kCmdDeleteAnyMode, kDeleteAny},
                          Radio{kCmdZoomMode, kZoom}, Radio{kCmdEditShapeMode, kEditShape}}) {
        // The id and bit are captured by value because the loop variable is gone by the time the
        // handlers run.
        commands.on(r.id, [run, id = r.id] { run(id); }, [bit = r.bit](framework::CommandUpdate& u) {
            u.enable();
            u.setRadio(paletteManager().EditMode() & bit);
        });
    }
    for (const int id : {int(kCmdEscape), int(kCmdInsertChangeKey), int(kCmdDotKey), int(kCmdMultipleTieKey),
                         int(kCmdBeamCycleKey), int(kCmdDeleteModeKey), int(kCmdClusterKey), int(kCmdBeamKey)})
        commands.on(id, [run, id] { run(id); });
}

}  // namespace view
