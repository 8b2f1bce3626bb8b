// The brackets every click handler works in: one undo step that is kept only when the handler
// changed something, the immediate MIDI updates held off while a handler makes several store
// calls (the dispatch rebuilds the staff's MIDI once afterwards), and the mark of a note edit.
#pragma once

#include <cstdint>
#include <optional>

#include "framework/shell.h"
#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "store/midi_sync.h"
#include "store/score_levels.h"
#include "store/tie_reach.h"
#include "view/click_dispatch.h"

namespace view {

// Undo levels of the click handlers: the staff block, the staff and the next system, the system,
// the score part.
inline constexpr int kUndoStaffBlock = 512, kUndoStaffAndNext = 256, kUndoSystem = 128, kUndoScorePart = 32;

// A bar line placed or moved changes the measures of its system; when a glissando of the system
// runs on into the next system or page, its partner there is recorded too, with the whole score.
inline int BarlineUndoLevel(model::ScoreModel& m) {
    const int partner = m.MinGlissandoPartnerInSystem(store::kEditRow);
    return partner >= 1 && partner <= 255 ? kUndoScorePart : kUndoSystem;
}

// The staff of row 0 in the previous system (the same part staff), when there is one.
inline std::optional<std::uint32_t> StaffInPreviousSystem(model::ScoreModel& m) {
    std::uint32_t found = 0;
    if (m.FindStaffInPreviousSystem(m.GetPackedCursorPosition(store::kEditRow), &found, true, -1) != 1) return {};
    return found;
}

// The step a deletion needs by its reach (tie_reach.h). A reach into the previous system takes
// that system and row 0's: the step is opened and closed at the staff `at` there.
struct UndoReach {
    int level = kUndoStaffBlock;
    std::optional<std::uint32_t> at;
};
inline UndoReach UndoReachOf(model::ScoreModel& m, int reach) {
    switch (reach) {
        case store::kReachPreviousSystem:
            if (const auto at = StaffInPreviousSystem(m)) return {kUndoStaffAndNext, at};
            return {kUndoScorePart, {}};
        case store::kReachNextSystem: return {kUndoStaffAndNext, {}};
        case store::kReachBothWays: return {kUndoScorePart, {}};
        case store::kReachSelection: return {kUndoSystem, {}};
        default: return {kUndoStaffBlock, {}};
    }
}

class UndoStep {
public:
    UndoStep(model::ScoreModel& m, int level, std::optional<std::uint32_t> at = {}) : m_model(m), m_at(at) {
        m_open = atAnchor([&] { return m.BeginUndoStep(level); }) != 0;
    }
    explicit UndoStep(model::ScoreModel& m, const UndoReach& reach) : UndoStep(m, reach.level, reach.at) {}
    ~UndoStep() {
        if (m_open) m_model.EndUndoStep(0);
    }
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;
    ClickResult close(ClickResult result) {
        if (m_open) {
            // The passes after the edit belong to the edited staff, wherever the step is closed.
            if (result > 0) m_model.RunCommitPass();
            atAnchor([&] { return m_model.EndUndoStep(result > 0 ? 1 : 0); });
        }
        m_open = false;
        return result;
    }

private:
    template <class F>
    int atAnchor(F f) {
        if (!m_at) return f();
        const model::ScorePositionMark back(&m_model, store::kEditRow, true);
        m_model.SelectPackedPosition(*m_at, store::kEditRow);
        return f();
    }

    model::ScoreModel& m_model;
    std::optional<std::uint32_t> m_at;
    bool m_open = false;
};

class MidiSyncOff {
public:
    MidiSyncOff() : m_wasOn(store::EnableMidiSync(0)) {}
    ~MidiSyncOff() {
        if (m_wasOn) store::EnableMidiSync(1);
    }
    MidiSyncOff(const MidiSyncOff&) = delete;
    MidiSyncOff& operator=(const MidiSyncOff&) = delete;

private:
    int m_wasOn;
};

// A note or chord edit runs: the notes it enters are sounded when the "Sound tone when inserting
// notes" option is on (the bit is the application's, which the model's layout services read).
class NoteEditRunning {
public:
    NoteEditRunning() : m_was(framework::AppStateFlags() & framework::state::kNoteEditRunning) {
        framework::AppStateFlags() |= framework::state::kNoteEditRunning;
    }
    ~NoteEditRunning() {
        if (!m_was) framework::AppStateFlags() &= ~framework::state::kNoteEditRunning;
    }
    NoteEditRunning(const NoteEditRunning&) = delete;
    NoteEditRunning& operator=(const NoteEditRunning&) = delete;

private:
    std::uint32_t m_was;
};

}  // namespace view
