#include "model/score_clipboard.h"

#include "model/score_model.h"

namespace model {

std::optional<ValidatedClipboard> ValidateScoreClipboard(std::span<const std::uint8_t>, ClipboardProblem* problem) {
    if (problem) *problem = {0, "not built yet"};
    return std::nullopt;
}

std::vector<std::uint8_t> CopySelectionToBytes(ScoreEngine&) { return {}; }

void ReadClipboardStyles(ScoreEngine*, const ValidatedClipboard&) {}

PasteOutcome PasteStaffRecordsForm(ScoreModel&, const ValidatedClipboard&, const PasteRequest&) { return {}; }

PasteOutcome PasteSystemsForm(ScoreEngine&, const ValidatedClipboard&, const PasteRequest&) { return {}; }

bool SelectStaffAtPoint(store::ScoreContext&, platform::Point) { return false; }

}  // namespace model
