// The conversion as the "Convert MIDI to ENF" command runs it: the options dialog, the
// conversion, and the program's messages for what went wrong. A layout of more than 64 pages
// asks whether to choose another density: OK shows the dialog again with the options just
// chosen, Cancel ends. The dialog is passed in, so the sequence runs without a display.
#pragma once

#include <functional>
#include <string>

#include "conversion/midi_to_score/midi_to_score.h"
#include "conversion/midi_to_score/options_dialog_state.h"

namespace conversion::midi_to_score {

// Shows the options; false when the user cancelled.
using OptionsAsker = std::function<bool(OptionsDialogState&)>;

// Converts the document into the engine's empty score. On any result but Converted the caller
// discards the score; every failure but a cancel has been told to the user, and so have notes
// of the file the score could not hold.
ConversionResult convertMidiDocument(midi::CMidDoc& doc, model::ScoreModel& engine, const std::string& title,
                                     const OptionsAsker& askOptions, ConversionProgress* progress = nullptr);

}  // namespace conversion::midi_to_score
