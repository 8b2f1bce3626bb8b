/*
 * Answers layout requests by forwarding them to the store's MIDI rebuild, the model's curve shaper
 * and the program's state flags, holding no state of its own.
 */
#include "app/layout_services.h"

#include "framework/shell.h"
#include "model/tie_insertion.h"
#include "store/midi_sync.h"

namespace app {

void ProgramLayoutServices::CreateMidiOfMeasure(store::ScoreContext& context, int row, int negatedOffset) {
    store::RebuildMeasureMidi(context, row, negatedOffset);
}

int ProgramLayoutServices::ShapeCurveRecord(model::ScoreModel& model, int offset, int position, int a, int b, int c,
                                            int, int e) {
    // The unnamed int is d, and any nonzero e counts as true.
    return model::ShapeTieCurve(model, offset, position, a, b, c, e != 0);
}

bool ProgramLayoutServices::NoteInsertionInProgress(model::ScoreModel&) {
    return (framework::AppStateFlags() & framework::state::kNoteEditRunning) != 0;
}

}  // namespace app
