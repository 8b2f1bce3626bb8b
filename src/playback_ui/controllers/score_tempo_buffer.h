// The tempo controller as the score engine sees it (model::TempoBuffer): the engine's score's
// tempo points, their values changed in place and written back into the score, and the model
// hooks that give every engine one.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "model/model_hooks.h"
#include "playback_ui/controllers/tempo_buffer.h"
#include "playback_ui/controllers/tempo_staff_walk.h"

namespace document {
class CEMFDoc;
}

namespace playback_ui {

class ScoreTempoBuffer final : public model::TempoBuffer {
public:
    explicit ScoreTempoBuffer(model::ScoreEngine& engine);

    // Takes the score's tempo block; with `rederive` the points of every staff's tempo words,
    // metronome marks and ritardando/accelerando lines join the working list.
    void AttachToScore(model::ScoreEngine* engine, bool rederive) override;
    std::span<std::int32_t> Values() override;
    void WriteToScore() override;
    void DropEntries() override;
    void SetOption(std::uint32_t option) override { m_active = option != 0; }
    // "CGrCtTempoBuffer:", the block's handle and pointer, the engine, then the bound staff: the
    // buffer binds a staff only while it builds or commits one staff's curve, so none is shown
    // (null staff, position FFFFFFFF, bar lines -1); then the entries.
    std::string DumpText() const override;
    bool Active() const { return m_active; }
    CGrCtTempoBuffer& Buffer() { return m_buffer; }

    // The row's staff as the walks take it: its width and bar range (first measure -1 without
    // bar lines).
    TempoStaff StaffAt(int row);
    // Derives the row's staff's points of measures [first, end) again (its whole bar range when a
    // ritardando or accelerando begins on it), replacing those derived before with the same
    // part-staff reference and caller flag.
    void RefreshStaffTempoPoints(int row, int first, int end, bool callerFlag);
    // The display curve of the row's staff, its derived points made afresh; 0 when the staff has no measures to show.
    int PrepareStaffCurve(int row, CGrCtCurve& curve);
    // The curve's user points under the row's staff replace that staff's entries and go into
    // the score's tempo block. 1 when committed; 0 (the score unchanged) without measures or
    // when the block cannot take them.
    int CommitStaffCurve(int row, const CGrCtCurve& curve);

private:
    model::ScoreEngine* m_engine = nullptr;
    CGrCtTempoBuffer m_buffer;
    std::vector<std::int32_t> m_values;
    bool m_active = true;
};

// Another window's curve committed along, under the staff at a packed position.
struct PendingTempoCurve {
    std::uint32_t position = 0;
    const CGrCtCurve* curve = nullptr;
};

// Commits a curve drawn under the row's staff of the document's score in the edit bracket, so
// that one Undo takes the new points back, together with the other windows' curves in `others`
// (one the block cannot take is left out). 1 when committed.
int CommitTempoCurve(document::CEMFDoc& doc, int row, const CGrCtCurve& curve,
                     std::span<const PendingTempoCurve> others = {});

// Gives every engine a tempo controller and a controller pane; the rest answers as the null
// hooks until a subclass (the score view's) answers it.
class ControllerModelHooks : public model::NullModelHooks {
public:
    std::unique_ptr<model::TempoBuffer> CreateTempoBuffer(model::ScoreEngine& engine) override;
    std::unique_ptr<model::ControllerPane> CreateControllerPane() override;
};

}  // namespace playback_ui
