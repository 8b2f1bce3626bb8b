// What the model's layout asks of the program (model/layout/layout_hooks.h), answered by the
// subsystems above it: a measure's linked MIDI is rebuilt through the store's MIDI calls, ties
// are shaped by the model's curve shaper, and a note insertion is in progress while the score
// view runs a note or chord edit. The rest answers as the model does on its own.
#pragma once

#include "model/layout/layout_hooks.h"

namespace app {

class ProgramLayoutServices final : public model::NullLayoutServices {
public:
    // Nothing while MIDI sync is off or the score has no linked MIDI document.
    void CreateMidiOfMeasure(store::ScoreContext& context, int row, int negatedOffset) override;
    // The tie or slur at `offset` (else at `position`) shaped from page point (a, b) to x = c,
    // below the notes when `e` is set; d does not enter the shape.
    int ShapeCurveRecord(model::ScoreModel& model, int offset, int position, int a, int b, int c, int d,
                         int e) override;
    bool NoteInsertionInProgress(model::ScoreModel& model) override;
};

}  // namespace app
