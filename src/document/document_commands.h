// The score window's commands beside the structure commands and the option switches: Format
// Score, Refresh MIDI, Bracketing, the tempo controller's reset and normalisation, part insertion
// and the commands that open a dialog (document_dialogs.h).
#pragma once

namespace framework {
class CommandMap;
}

namespace document {

class CEMFDoc;

inline constexpr int kCmdRefreshMidi = 32937;
inline constexpr int kCmdFormatScore = 32947;
inline constexpr int kCmdResetTempo = 32992;
inline constexpr int kCmdNormalizeTempoFirst = 33144;  // 20%, 40%, 60%, 80%
inline constexpr int kCmdNormalizeTempoLast = 33147;
inline constexpr int kCmdJoinVoices = 32856;
inline constexpr int kCmdResetVelocity = 32991;
inline constexpr int kCmdNormalizeVelocityFirst = 33140;  // 20%, 40%, 60%, 80%
inline constexpr int kCmdNormalizeVelocityLast = 33143;
// View > Step Drawing: the drawing of a page stops at each record until switched off (or until
// the user cancels a stop).
inline constexpr int kCmdStepDrawing = 33211;

// Every command answers true when the score changed.
// The whole score laid out again, one undo step.
bool FormatScore(CEMFDoc& doc);
// Edit > Bracketing: None, Brace or Grand Staff over all staves of the current score part (the
// grouping there before is cleared first); the same command again does nothing.
bool ApplyBracketing(CEMFDoc& doc, int command);
// The linked MIDI made again with the cursor rows kept.
bool RefreshMidi(CEMFDoc& doc);
bool ResetTempoController(CEMFDoc& doc);
// Commands 33144..33147 scale the tempo controller by 0.2, 0.4, 0.6, 0.8.
bool NormalizeTempoController(CEMFDoc& doc, int command);
// Every note played at the entry velocity, one undo step; pending controller edits are written
// into the score first.
bool ResetVelocity(CEMFDoc& doc);
// Commands 33140..33143 pull the played velocities towards their middle by 0.2, 0.4, 0.6, 0.8.
bool NormalizeVelocity(CEMFDoc& doc, int command);
// A new score part above or below the current one, from the New Document settings its dialog
// gives.
bool InsertPart(CEMFDoc& doc, bool above);
bool EditInstrumentTemplates(CEMFDoc& doc);
// The System Manager, or with staveTemplates the Stave Templates of the staff sizes.
bool OpenSystemManager(CEMFDoc& doc, bool staveTemplates);
// Edit > Join Voices: offset one-stem columns closer than `distance` are joined into chords over
// the whole score, one undo step. -1 asks the dialog for the distance (the remembered one when no
// dialog is installed); any other distance becomes the remembered one.
bool JoinVoices(CEMFDoc& doc, int distance);
// The distance Join Voices remembers for the whole program.
int& rememberedJoinDistance();

void InstallDocumentCommands(CEMFDoc& doc, framework::CommandMap& commands);

}  // namespace document
