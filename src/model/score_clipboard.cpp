#include "model/score_clipboard.h"

#include "model/score_model.h"

namespace model {

PasteOutcome PasteStaffRecordsForm(ScoreModel&, const ValidatedClipboard&, const PasteRequest&) { return {}; }



}  // namespace model
