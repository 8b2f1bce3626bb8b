#include "model/score_clipboard.h"

#include "model/score_model.h"

namespace model {

PasteOutcome PasteStaffRecordsForm(ScoreModel&, const ValidatedClipboard&, const PasteRequest&) { return {}; }

PasteOutcome PasteSystemsForm(ScoreEngine&, const ValidatedClipboard&, const PasteRequest&) { return {}; }

bool SelectStaffAtPoint(store::ScoreContext&, platform::Point) { return false; }

}  // namespace model
