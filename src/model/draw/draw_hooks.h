// The calls score drawing makes into the score view and the dialogs above it: the drawing of
// "text" records, the error marks of the error check and the step-by-step
// drawing of the "Step Drawing" dialog. Until the view installs its own, the null implementation
// draws texts plainly, marks the error staff with a frame and never stops.
#pragma once

#include "model/painter.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

class DrawHooks {
public:
    virtual ~DrawHooks() = default;
    // A "text" record of the row's staff. With `rememberOnly` the record is the one the in-place
    // editor works on and is drawn later by DrawEditedText.
    virtual void DrawScoreText(ScoreModel& model, int row, Painter& painter, int offset, const StaffMetrics& m) = 0;
    // Whether the record is the text the in-place editor works on.
    virtual bool IsEditedText(ScoreModel& /*model*/, int /*row*/, int /*offset*/) { return false; }
    virtual void DrawEditedText(ScoreModel& /*model*/, int /*row*/, Painter& /*painter*/, const StaffMetrics& /*m*/) {}
    // The error marks of a staff whose position the error check holds, over its `lines` lines.
    virtual void DrawErrorMarks(ScoreModel& model, int row, Painter& painter, const StaffMetrics& m, int lines) = 0;
    // Step drawing: whether the document asks for it, and the stop after one record (false when
    // the user cancelled, which ends step drawing for the document).
    virtual bool StepDrawingOn(ScoreModel& /*model*/) { return false; }
    virtual bool StepDrawingStop(ScoreModel& /*model*/, int /*row*/, int /*offset*/) { return true; }
    virtual void EndStepDrawing(ScoreModel& /*model*/) {}
};

class NullDrawHooks : public DrawHooks {
public:
    // The text in its style's font at the box's top-left, one line per stored line.
    void DrawScoreText(ScoreModel& model, int row, Painter& painter, int offset, const StaffMetrics& m) override;
    // A frame in the current-system colour around the staff's lines.
    void DrawErrorMarks(ScoreModel& model, int row, Painter& painter, const StaffMetrics& m, int lines) override;
};

DrawHooks& drawHooks();
// Installs an implementation (not owned; null restores the null one) and answers the previous.
DrawHooks* installDrawHooks(DrawHooks* hooks);

}  // namespace model::draw
