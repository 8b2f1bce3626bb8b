// Entry functions of the score document's structure commands, one per command; the command table
// calls them by id. Each runs its dialog modally and applies an OK inside one edit bracket, so
// one Undo takes the change back; Cancel changes nothing.
#pragma once

#include <functional>

class QWidget;

namespace document {
class CEMFDoc;
}
namespace model {
class ScoreEngine;
class ScoreModel;
}

namespace dialogs {

class SystemManager;

// Command ids of the menu entries these functions serve.
namespace structure_cmd {
inline constexpr int kInstrumentTemplates = 32816;  // Ctrl+F
inline constexpr int kSystemManager = 32819;        // Ctrl+M; with Shift the Stave Templates
inline constexpr int kArrangeSystems = 63001;
}  // namespace structure_cmd

// Edit > Instrument Templates on the document's parts, the row of the staff under cursor row 0
// selected. OK writes the table in one edit bracket (references past its end wrap around) and
// remakes the score's MIDI. True when the score changed.
bool RunInstrumentTemplatesCommand(document::CEMFDoc& doc, QWidget* parent);
// Edit > System Manager on the system of cursor row 0; "Super" first when asked (after
// recognition). Answers the dialog's result: 1 OK, 2 Cancel, 6 Apply to New, after which
// `applyToNew` gets the dialog's presenter (its working copies) before the dialog goes.
int RunSystemManagerCommand(document::CEMFDoc& doc, QWidget* parent, bool startInSuper = false,
                            const std::function<void(SystemManager&)>& applyToNew = {});
// The score of `source` read into the score model `target` (its score and undo history replaced)
// through an ENF file in the private temporary folder, removed again. True when copied.
bool CopyScoreThroughEnf(model::ScoreModel& source, model::ScoreModel& target);
// Shift+Ctrl+M: the score's staff sizes, written back on OK. True when the score changed.
bool RunStaveTemplatesCommand(document::CEMFDoc& doc, QWidget* parent);
// Edit > Arrange Systems: the spacing below every system of the current score part, or the room
// of each page shared out so that it holds a fixed number of systems. Answers 1193 or 1194 when
// the score changed, 0 for Cancel or when the systems do not fit (message 61494).
int RunArrangeSystemsCommand(document::CEMFDoc& doc, QWidget* parent);
// The fixed number of systems per page on row 0's score part of an engine inside an edit: the
// space below each system is set so that every `perPage` systems fill the room between the page
// margins. -1 (message 61494 shown) when a group does not fit; what was set before then stays in
// the working copy for the caller to abandon. 1 when arranged, 0 for a count below 1.
int ArrangeSystemsPerPage(model::ScoreEngine& engine, int perPage);

}  // namespace dialogs
